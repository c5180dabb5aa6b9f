/// @file
/// The door library's own version, apart from the door program's: the
/// major number changes only when a door written for an earlier release no
/// longer builds or behaves the same. The package, its pkg-config files and
/// its CMake package read the number from here.
#pragma once

/// The major version of the door library.
#define QUIPSTACK_DOOR_VERSION_MAJOR 2
/// The minor version of the door library.
#define QUIPSTACK_DOOR_VERSION_MINOR 0
/// The version of the door library as text.
#define QUIPSTACK_DOOR_VERSION "2.0"
/// The version as one number (major * 100 + minor) for `#if`:
/// `#if QUIPSTACK_DOOR_VERSION_NUMBER >= 200`.
#define QUIPSTACK_DOOR_VERSION_NUMBER (QUIPSTACK_DOOR_VERSION_MAJOR * 100 + QUIPSTACK_DOOR_VERSION_MINOR)
