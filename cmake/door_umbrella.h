/// @file
/// The door library and the door author's layer under their own names:
/// quipstack:: for the library's procedures (Door, WriteLine, GetKey),
/// quipstack::kit:: for the layer. Nothing of them comes into the global
/// namespace, so a door's own Bell() or Text never clashes with them. (The
/// headers of 1.1, "door/door.h" and the others, still bring the library's
/// names into the global namespace for the doors written for them, unless
/// this header came first.) Installed as <quipstack/door.h>.
#pragma once

#ifndef QUIPSTACK_NO_GLOBAL_NAMES
#define QUIPSTACK_NO_GLOBAL_NAMES 1
#endif

#include "quipstack/door/door.h"
#include "quipstack/kit/kit.h"
