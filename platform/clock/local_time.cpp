/*
 * Turns a C library time into a LocalTime, and a LocalTime into a stamp that leaves out the
 * microseconds.
 */
#include "platform/clock/local_time.h"

#include <cstdio>

namespace quipstack::pc {

LocalTime FromTm(const std::tm& local, int micros) {
  LocalTime t;
  // tm counts years from 1900 and months from 0: 127 and 0 become 2027 and 1.
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.weekday = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.micros = micros;
  return t;
}

std::string FormatLocalTime(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace quipstack::pc
