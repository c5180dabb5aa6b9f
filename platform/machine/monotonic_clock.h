// The monotonic clock the PC's devices time their waits by.
#pragma once

#include <cstdint>
#include <ctime>

namespace quipstack::pc {

// Nanoseconds of the monotonic clock; a vDSO call, no system call.
inline int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace quipstack::pc
