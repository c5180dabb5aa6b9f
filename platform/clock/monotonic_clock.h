// The PC's clocks.
//
// This room holds the clocks every other room times itself by: the monotonic
// clock the devices time their waits by (this file) and the local date and
// time the DOS services and the log read (local_time.h). Each machine reads
// them its own way (posix/, windows/).
#pragma once

#include <cstdint>

namespace quipstack::pc {

// Nanoseconds of the monotonic clock.
int64_t MonotonicNs();

}  // namespace quipstack::pc
