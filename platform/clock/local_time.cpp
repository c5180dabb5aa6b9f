#include "platform/clock/local_time.h"

#include <cstdio>

namespace quipstack::pc {

void FormatLocalTime(const LocalTime& t, char (&text)[20]) {
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
}

}  // namespace quipstack::pc
