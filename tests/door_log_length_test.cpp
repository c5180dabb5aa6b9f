// The length of the call in the sysop's log, with the log's clocks set by
// the test: whole seconds of the call, never more than its stamps show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/call_records.h"
#include "platform/sysop/door_log.h"
#include "platform/sysop/door_log_hooks.h"
#include "tests/support/environment.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace {

// The moment the log reads next: a time of day in hundredths (the wall
// clock, on 4 January 2027 in the local zone) and, apart from it, the
// monotonic clock in milliseconds.
pc::LogMoment g_now;

pc::LogMoment Now() { return g_now; }

void SetNow(int hour, int minute, int second, int hundredths, int64_t monotonic_ms) {
  std::tm day{};
  day.tm_year = 127;
  day.tm_mon = 0;
  day.tm_mday = 4;
  day.tm_hour = hour;
  day.tm_min = minute;
  day.tm_sec = second;
  day.tm_isdst = -1;
  g_now.wall.tv_sec = std::mktime(&day);
  g_now.wall.tv_nsec = hundredths * 10000000L;
  g_now.monotonic_ns = monotonic_ms * 1000000LL;
}

TEST(DoorLogLength, TheLengthIsTheCallsWholeSecondsAndAgreesWithItsStamps) {
  ScratchDir scratch("qs-log-length");
  const std::string log = (scratch.Path() / "door.log").string();
  SetEnvironment("QS_LOG", log);
  pc::DoorLogNow = Now;
  pc::StartCallLog(false);
  pc::CallersLineKnown();
  struct Case {
    int start_second, start_hundredths;
    int end_second, end_hundredths;
    const char* length;
  };
  const Case cases[] = {
      {34, 19, 35, 0, "0:00"},  // 0.81 seconds over a turn of the second
      {34, 29, 37, 0, "0:02"},  // 2.71 seconds
      {34, 90, 35, 95, "0:01"}, // stamped 18:53:34 to 18:53:35
      {34, 0, 34 + 59, 99, "0:59"},
      {34, 0, 34 + 60, 0, "1:00"},
      {34, 50, 34 + 3725, 49, "62:04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SetNow(18, 53, c.start_second, c.start_hundredths, 500000 + c.start_second * 1000 + c.start_hundredths * 10);
    pc::LogCallStart(pc::CallStart{1, 60, "Jane Caller", "38400", "none"});
    SetNow(18, 53, c.end_second, c.end_hundredths, 500000 + c.end_second * 1000 + c.end_hundredths * 10);
    pc::EndCallLog(0);
    const std::string text = ReadWholeFile(log);
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_NE(last.find("call ended: exit code 0, after " + std::string(c.length) + "\n"), std::string::npos) << last;
  }
  const std::string text = ReadWholeFile(log);
  // The start's stamp is the moment the length counts from.
  EXPECT_NE(text.find("2027-01-04 18:53:34 "), std::string::npos) << text;
  EXPECT_NE(text.find("2027-01-04 18:53:35 "), std::string::npos) << text;
}

}  // namespace
