// The local date and time, as DOS and the log give them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace quipstack::pc {

struct LocalTime {
  int year = 1980;    // e.g. 2027
  int month = 1;      // 1 to 12
  int day = 1;        // 1 to 31
  int weekday = 0;    // 0 Sunday to 6 Saturday
  int hour = 0;       // 0 to 23
  int minute = 0;     // 0 to 59
  int second = 0;     // 0 to 59
  int micros = 0;     // 0 to 999999
};

LocalTime LocalTimeNow();
// A C library broken-down time (from localtime_r or localtime_s) as one.
LocalTime FromTm(const std::tm& local, int micros);
// The local time of a moment in seconds since 1970 (UTC).
LocalTime LocalTimeOf(int64_t unix_seconds);
// "2027-01-04 19:52:44", for the log's stamps.
std::string FormatLocalTime(const LocalTime& t);

}  // namespace quipstack::pc
