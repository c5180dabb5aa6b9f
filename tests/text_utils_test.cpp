// Case mapping, names, the clock and the time stamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_fixture.h"

namespace {

std::string Str(const Text& t) { return std::string(t.view()); }

// The accented letters the library knows, lower case and upper, as code page
// 437 bytes, written out here independently of the library's own tables.
struct LetterPair {
  uint8_t lower, upper;
};
const std::vector<LetterPair> kAccented = {
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'},  {0x84, 0x8E}, {0x85, 'A'},  {0x86, 0x8F},
    {0x88, 'E'},  {0x89, 'E'},  {0x8A, 'E'},  {0x8B, 'I'},  {0x8C, 'I'},  {0x8D, 'I'},  {0x91, 0x92},
    {0x93, 'O'},  {0x94, 0x99}, {0x95, 'O'},  {0x96, 'U'},  {0x97, 'U'},  {0x98, 'Y'},  {0xA0, 'A'},
    {0xA1, 'I'},  {0xA2, 'O'},  {0xA3, 'U'},  {0xA4, 0xA5}, {0xA6, 'A'},  {0xA7, 'O'},
};

TEST(CaseMapping, UpCaseCharCoversEveryKnownLetter) {
  for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(UpCaseChar(static_cast<uint8_t>(c)), c - 32) << c;
  for (const LetterPair& p : kAccented) EXPECT_EQ(UpCaseChar(p.lower), p.upper) << int(p.lower);
}

TEST(CaseMapping, LowCaseCharTakesTheFirstLowerForm) {
  for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(LowCaseChar(static_cast<uint8_t>(c)), c + 32) << c;
  // The accented capitals have their own lower form; the plain vowels that
  // stand in for accented ones go back to the plain letter.
  for (const LetterPair& p : kAccented) {
    if (p.upper >= 0x80) {
      EXPECT_EQ(LowCaseChar(p.upper), p.lower) << int(p.upper);
    }
  }
}

TEST(CaseMapping, Examples) {
  struct Case {
    uint8_t in, up, low;
  };
  const std::vector<Case> cases = {
      {0x83, 'A', 0x83},   // â upper-cases to plain A and is no capital itself
      {'A', 'A', 'a'},     // A goes down to a, not â
      {0x87, 0x80, 0x87},  // ç and Ç map to each other
      {0x80, 0x80, 0x87},
      {0xE1, 0xE1, 0xE1},  // ß is in neither table
      {'7', '7', '7'},
      {' ', ' ', ' '},
      {'@', '@', '@'},  // just below A
      {'[', '[', '['},  // just above Z
      {'`', '`', '`'},  // just below a
      {'{', '{', '{'},  // just above z
      {0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0xFF},
      {0xDB, 0xDB, 0xDB},  // a block graphic
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpCaseChar(c.in), c.up) << int(c.in);
    EXPECT_EQ(LowCaseChar(c.in), c.low) << int(c.in);
  }
}

TEST(CaseMapping, BytesOutsideTheTablesPassThrough) {
  std::vector<bool> known(256, false);
  for (int c = 'a'; c <= 'z'; ++c) known[c] = known[c - 32] = true;
  for (const LetterPair& p : kAccented) known[p.lower] = known[p.upper] = true;
  for (int c = 0; c < 256; ++c) {
    if (known[c]) continue;
    EXPECT_EQ(UpCaseChar(static_cast<uint8_t>(c)), c) << c;
    EXPECT_EQ(LowCaseChar(static_cast<uint8_t>(c)), c) << c;
  }
}

TEST(ProperNameTest, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"JOHN SMITH", "John Smith"},
      {"john smith", "John Smith"},
      {"MCDONALD", "McDonald"},
      {"MACDONALD", "MacDonald"},
      {"MACK", "MacK"},
      {"MACHINE", "MacHine"},
      {"O'BRIEN", "O'brien"},
      {"SMITH-JONES", "Smith-Jones"},
      {"J.R. EWING", "J.R. Ewing"},
      {"1ST AVENUE", "1St Avenue"},
      {"R2D2", "R2d2"},
      {"JOHN_DOE", "John_Doe"},
      {"", ""},
      {"  john", "  John"},                // leading blanks keep the word start
      {"MAAACDO", "MaaacDo"},              // any number of a
      {"MARY", "Mary"},                    // M and a, but no c
      {"mcm", "McM"},
      {"AMC", "Amc"},                      // M not at the word start
      {"\x87" "EDRIC", "\x80" "edric"},    // ç capitalised, the rest lowered
      {"GRO\xE1" "E", "Gro\xE1" "E"},      // ß lies outside the tables: it ends the word
      {"\x90" "LAN", "\x90" "lan"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(ProperName(Text(c.in))), c.out) << c.in;
}

TEST(ProperNameTest, KeepsTheLengthOfLongTexts) {
  const std::string long_name(255, 'x');
  const Text result = ProperName(Text(long_name));
  ASSERT_EQ(result.size(), 255u);
  EXPECT_EQ(result[0], 'X');
  EXPECT_EQ(result[254], 'x');
}

TEST(UpperTitleTest, Table) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"one_liners", "ONE LINERS"},
      {"", ""},
      {"__", "  "},
      {"caf\x82 2", "CAF\x90 2"},
      {"MiXeD_Case", "MIXED CASE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(UpperTitle(Text(c.in))), c.out) << c.in;
}

TEST(RepeatCharTest, Counts) {
  EXPECT_EQ(Str(RepeatChar(0xF9, 77)), std::string(77, '\xF9'));
  EXPECT_EQ(Str(RepeatChar('x', 0)), "");
  EXPECT_EQ(Str(RepeatChar('-', 1)), "-");
  EXPECT_EQ(Str(RepeatChar(0, 255)), std::string(255, '\0'));
}

TEST(UnscrambleTextTest, ComplementsEachByteAndMixesInItsPosition) {
  EXPECT_EQ(Str(UnscrambleText(Text(Bytes({0x00, 0xFF, 0x41})))), Bytes({0xFE, 0x02, 0xBD}));
  EXPECT_EQ(Str(UnscrambleText(Text(""))), "");

  // The routine is its own inverse, over every byte and every position.
  std::string all;
  for (int i = 0; i < 255; ++i) all.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  const Text scrambled = UnscrambleText(Text(all));
  ASSERT_EQ(scrambled.size(), 255u);
  EXPECT_EQ(static_cast<uint8_t>(scrambled[254]), static_cast<uint8_t>(~all[254] ^ 255));
  EXPECT_EQ(Str(UnscrambleText(scrambled)), all);
}

using ClockTest = DoorTest;

TEST_F(ClockTest, DayHundredthsFromTheTickCount) {
  struct Case {
    uint32_t ticks;
    int32_t hundredths;
  };
  const std::vector<Case> cases = {
      {0, 0},
      {1, 5},
      {18200, 100000},
      {65535, 360082},
      {65536, 360087},   // the high word counts
      {1573039, 8643071},  // the last tick before midnight
  };
  for (const Case& c : cases) {
    pc_.ticks = c.ticks;
    pc_.peeks.clear();
    EXPECT_EQ(DayHundredths(), c.hundredths) << c.ticks;
    const std::vector<uint16_t> peeks = {pc::kBiosTicksLow, pc::kBiosTicksHigh};
    EXPECT_EQ(pc_.peeks, peeks);
  }
}

TEST_F(ClockTest, DayHundredthsFallsBackAtMidnight) {
  pc_.SetTimeOfDay(23, 59, 59);
  const int32_t before = DayHundredths();
  EXPECT_GT(before, 8639000);
  pc_.AdvanceSeconds(2);
  const int32_t after = DayHundredths();
  EXPECT_LT(after, 200);
  EXPECT_GE(after, 0);
}

TEST_F(ClockTest, TimeStampTable) {
  struct Case {
    int hour, minute;
    uint8_t time_format, time_sep, date_sep, date_order;
    uint16_t year;
    uint8_t month, day, weekday;
    const char* text;
  };
  const std::vector<Case> cases = {
      {21, 5, 0, ':', '-', 0, 1995, 3, 14, 2, "09:05pm on Tuesday 03-14-95"},
      {21, 5, 1, ':', '.', 1, 1995, 3, 14, 2, "21:05 on Tuesday 14.03.95"},
      {21, 5, 1, '.', '/', 2, 1995, 3, 14, 2, "21.05 on Tuesday 95/03/14"},
      {0, 0, 0, ':', '-', 0, 1995, 3, 14, 2, "12:00am on Tuesday 03-14-95"},
      {12, 0, 0, ':', '-', 0, 1995, 3, 14, 2, "12:00pm on Tuesday 03-14-95"},
      {13, 5, 0, ':', '-', 0, 1995, 3, 14, 2, "01:05pm on Tuesday 03-14-95"},
      {23, 59, 0, ':', '-', 0, 1995, 3, 14, 2, "11:59pm on Tuesday 03-14-95"},
      {11, 59, 0, ':', '-', 0, 1995, 3, 14, 2, "11:59am on Tuesday 03-14-95"},
      {0, 0, 1, ':', '-', 0, 1995, 3, 14, 2, "00:00 on Tuesday 03-14-95"},
      {12, 0, 1, ':', '-', 0, 1995, 3, 14, 2, "12:00 on Tuesday 03-14-95"},
      {23, 59, 1, ':', '-', 0, 1995, 3, 14, 2, "23:59 on Tuesday 03-14-95"},
      {7, 30, 2, ':', '-', 0, 1995, 3, 14, 2, "07:30am on Tuesday 03-14-95"},  // only 1 is 24-hour
      {9, 0, 1, ':', '/', 2, 2001, 1, 5, 5, "09:00 on Friday 01/01/05"},
      {9, 0, 1, ':', '-', 3, 2001, 1, 5, 5, "09:00 on Friday "},
      {9, 0, 1, ':', '-', 255, 2001, 1, 5, 5, "09:00 on Friday "},
      {9, 0, 1, ':', '-', 1, 2000, 12, 31, 0, "09:00 on Sunday 31-12-00"},
      {9, 0, 1, ':', '-', 0, 1999, 10, 2, 6, "09:00 on Saturday 10-02-99"},
      {9, 0, 1, ':', '-', 0, 2026, 2, 4, 3, "09:00 on Wednesday 02-04-26"},
      {9, 0, 1, ':', '-', 0, 2026, 2, 5, 4, "09:00 on Thursday 02-05-26"},
      {9, 0, 1, ':', '-', 0, 2026, 2, 2, 1, "09:00 on Monday 02-02-26"},
  };
  for (const Case& c : cases) {
    pc_.SetTimeOfDay(c.hour, c.minute, 0);
    pc_.date = {c.year, c.month, c.day, c.weekday};
    Door.TimeFormat = c.time_format;
    Door.TimeSeparator = c.time_sep;
    Door.DateSeparator = c.date_sep;
    Door.DateOrder = c.date_order;
    EXPECT_EQ(Str(TimeStamp()), c.text);
  }
}

TEST_F(ClockTest, TimeStampShowsNothingOnTheScreenOrTheLine) {
  OpenForCaller();
  (void)TimeStamp();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(pc_.CountCalls(0x10), 0u);
  EXPECT_EQ(pc_.CountCalls(0x14), 0u);
}

}  // namespace
