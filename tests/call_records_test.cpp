// The records the door hands the PC for the sysop's log and consoles: what
// goes in comes out whole, and a record that does not fit its length is
// refused rather than read past.
#include "platform/call_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CallRecordsTest, AStartRecordComesBackAsItWasGiven) {
  const std::vector<pc::CallStart> cases = {
      {0, 60, "Ann Lee", "2400", "DOOR.SYS"},
      {255, 0, "", "", ""},
      {12, 30, "Ann, speed 9600, time limit 5 min", "local", "none"},  // the old text's separators
      {3, 1, std::string("a\0b\xFF", 4), "38400", std::string(300, 'x')},
  };
  for (const pc::CallStart& c : cases) {
    SCOPED_TRACE(c.caller);
    pc::Registers r;
    std::string record;
    pc::EncodeCallStart(c, r, record);
    EXPECT_EQ(r.AH(), pc::kCallRecordService);
    EXPECT_EQ(r.AL(), pc::kCallStarted);
    pc::CallStart back;
    ASSERT_TRUE(pc::DecodeCallStart(r, back));
    EXPECT_EQ(back.node, c.node);
    EXPECT_EQ(back.time_limit_minutes, c.time_limit_minutes);
    EXPECT_EQ(back.caller, c.caller);
    EXPECT_EQ(back.speed, c.speed);
    EXPECT_EQ(back.drop_file, c.drop_file);
  }
}

TEST(CallRecordsTest, ARecordThatDoesNotFitItsLengthIsRefused) {
  pc::Registers r;
  std::string record;
  pc::EncodeCallStart({1, 60, "Ann", "2400", "none"}, r, record);
  pc::CallStart back;
  for (uint16_t length = 0; length < r.dx; ++length) {
    pc::Registers cut = r;
    cut.dx = length;
    EXPECT_FALSE(pc::DecodeCallStart(cut, back)) << "cut at " << length;
  }
  record += 'x';
  pc::Registers longer = r;
  longer.buffer = record.data();
  longer.dx = static_cast<uint16_t>(record.size());
  EXPECT_FALSE(pc::DecodeCallStart(longer, back)) << "a byte beyond the texts";
  pc::Registers none = r;
  none.buffer = nullptr;
  EXPECT_FALSE(pc::DecodeCallStart(none, back));
}

}  // namespace
