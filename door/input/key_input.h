// Every key from either side, with the time limit, the idle limit and the
// carrier watched while the door waits.
#pragma once

#include <cstdint>

namespace quipstack {

inline constexpr int32_t IdleWarning = 6000;  ///< hundredths of a second
inline constexpr int32_t IdleLimit = 12000;

bool KeyWaiting();
void TickTime();
uint8_t GetKey();

}  // namespace quipstack

#include "door/global_names.h"
