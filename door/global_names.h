// The library's names are in namespace quipstack. A door written for 1.1
// calls them without it (Door, WriteLine, GetKey), so every header of the
// library brings them into the global namespace too, unless the door says
// it does without: define QUIPSTACK_NO_GLOBAL_NAMES before the first
// include (<quipstack/door.h> does), and call them as quipstack::WriteLine
// or through the door author's layer.
#pragma once

#ifndef QUIPSTACK_NO_GLOBAL_NAMES
namespace quipstack {}
using namespace quipstack;
#endif
