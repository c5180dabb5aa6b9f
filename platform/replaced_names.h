/// @file
/// Marks a name that a door written for 1.1 may still use but that the door
/// author's layer has since replaced: such a door builds as before and is
/// told what to use instead. The library's own build, which keeps these
/// names working for it, is not warned.
#pragma once

#if defined(QUIPSTACK_BUILDING_LIBRARY)
#define QUIPSTACK_REPLACED(what)
#else
/// Deprecates a replaced name, saying what replaces it.
#define QUIPSTACK_REPLACED(what) [[deprecated(what)]]
#endif
