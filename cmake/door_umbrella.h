/// @file
/// The one header a door includes: the door library and the door author's
/// layer under their own names, quipstack:: for the library's procedures
/// (Door, WriteLine, GetKey) and quipstack::kit:: for the layer. Nothing of
/// them comes into the global namespace, so a door's own Bell(), Text or pc
/// never clashes with them. (The header names of 1.1, "door/door.h" and the
/// others, still bring the library's names into the global namespace for
/// the doors written for them, unless this header came first.)
///
///     #include <quipstack/door.h>
///     namespace kit = quipstack::kit;
#pragma once

/// Keeps the library's names out of the global namespace even where a 1.1
/// header name ("door/door.h") is included after this header.
#ifndef QUIPSTACK_NO_GLOBAL_NAMES
#define QUIPSTACK_NO_GLOBAL_NAMES 1
#endif

#include "quipstack/door/door.h"
#include "quipstack/kit/kit.h"

/// @namespace quipstack
/// The door library: the door's state (Door), its start-up (OpenDoor), the
/// output path (WriteLine, GotoXY, SetColour), the caller's and the sysop's
/// keys (GetKey, InputLine, SysopKey), the screen model, the status bar and
/// the sysop's log, over the PC that quipstack::pc stands for.

/// @namespace quipstack::pc
/// The PC under the library: the register block and the software
/// interrupts of the seam (Intr), the end-of-program chain, the command
/// line, the door's files, and the scripted PC a door's tests run on.

/// @namespace quipstack::kit
/// The door author's layer over the library: formatted output with colour
/// codes, menus, keys and line input with the sysop's keys and the chat
/// inside, files shown a page at a time, data files shared between nodes,
/// and the call as a whole (kit::Main, kit::End).

/// @namespace quipstack::kit::testing
/// A whole scripted call for a door's tests: the caller's keys and the
/// clock as steps, the caller's and the local screen and the log read back.
