// For the library's own tests, not installed: the clocks the sysop's log
// reads, so that a test can say when a call started and ended.
#pragma once

#include <cstdint>
#include <ctime>

namespace quipstack::pc {

// One reading of both clocks: the date and time for the stamp, the
// monotonic clock for the call's length.
struct LogMoment {
  timespec wall{};
  int64_t monotonic_ns = 0;
};

// The log's "now"; the real clocks unless a test sets it.
extern LogMoment (*DoorLogNow)();

}  // namespace quipstack::pc
