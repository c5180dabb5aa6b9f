// Every key from either side, with the time limit, the idle limit and the
// carrier watched while the door waits.
#pragma once

#include <cstdint>

namespace quipstack {

inline constexpr int32_t IdleWarning = 6000;  ///< hundredths of a second
inline constexpr int32_t IdleLimit = 12000;  ///< hundredths of a second without a key before the call ends

/// Whether a key waits on either side; may clear Online (no carrier, the time
/// or the idle limit reached).
bool KeyWaiting();
/// Counts the time since the last tick off SecondsLeft and refreshes the time
/// on the status bar or, when there is nothing to count, gives the processor
/// back to the multitasker.
void TickTime();
/// Waits for the next key from the local keyboard or the caller and gives its
/// character; 0 when no character results (a local extended key, whose scan
/// code is then in LocalScanCode, the caller's redraw request, or the call
/// ending). While it waits it counts the time, rings after a minute without a
/// key, ends an idle call after two, ends the call when the time is up and
/// notices a lost carrier.
uint8_t GetKey();

}  // namespace quipstack

#include "door/global_names.h"
