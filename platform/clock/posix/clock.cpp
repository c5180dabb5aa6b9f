// The clocks of a POSIX machine: clock_gettime, a vDSO call with no system
// call, and the local time of the process's zone.
#include <sys/time.h>
#include <time.h>

#include <ctime>

#include "platform/clock/local_time.h"
#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

LocalTime LocalTimeOf(int64_t unix_seconds) {
  std::tm local{};
  const time_t secs = static_cast<time_t>(unix_seconds);
  localtime_r(&secs, &local);
  return FromTm(local, 0);
}

LocalTime LocalTimeNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  const time_t secs = tv.tv_sec;
  localtime_r(&secs, &local);
  return FromTm(local, static_cast<int>(tv.tv_usec));
}

}  // namespace quipstack::pc
