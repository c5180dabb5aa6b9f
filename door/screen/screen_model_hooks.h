// For the library's own tests, not installed: makes the screen model's
// allocation fail where a test wants it to.
#pragma once

namespace quipstack {

// When set, the n-th line allocation (counted from 1) of the next
// AllocScreenModel fails, as if memory ran out. 0 means none fails.
extern int FailScreenLineAllocationAt;

}  // namespace quipstack

#include "door/global_names.h"
