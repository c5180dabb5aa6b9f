// The clocks of a Windows machine: the performance counter, and the local
// time of the machine's zone.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <ctime>

#include "platform/clock/local_time.h"
#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc {

int64_t MonotonicNs() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Whole seconds and the rest apart, so that the product cannot overflow.
  const int64_t seconds = now.QuadPart / frequency;
  const int64_t rest = now.QuadPart % frequency;
  return seconds * 1000000000LL + rest * 1000000000LL / frequency;
}

LocalTime LocalTimeOf(int64_t unix_seconds) {
  const time_t secs = static_cast<time_t>(unix_seconds);
  std::tm local{};
  localtime_s(&local, &secs);
  return FromTm(local, 0);
}

LocalTime LocalTimeNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.weekday = st.wDayOfWeek;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.micros = st.wMilliseconds * 1000;
  return t;
}

}  // namespace quipstack::pc
