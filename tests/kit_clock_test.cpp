// The date, the time and random numbers a door gets from the kit, and the
// small helpers for its words.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

TEST(KitClock, TheDateAndTimeComeFromThePcsClockInTheCountrysWay) {
  // Static, so that the lambda can fill them without capturing anything and they can be checked
  // after the run.
  static kit::DateTime now;
  static std::string texts[3];
  ScriptedCall call;
  // The fields are year, month, day and weekday, where 1 gives Monday. Date and time are set
  // before Run because the door reads them during it.
  call.Machine().date = {2027, 1, 4, 1};
  call.Machine().SetTimeOfDay(18, 53, 34);
  call.Run([] {
    OpenDoor("CLOCK");
    now = kit::Now();
    texts[0] = kit::DateText(now);
    texts[1] = kit::TimeText(now);
    texts[2] = kit::WeekdayName(now);
  });
  EXPECT_EQ(now, (kit::DateTime{2027, 1, 4, 1, 18, 53, 34, 0}));
  EXPECT_EQ(texts[0], "01-04-2027");
  EXPECT_EQ(texts[1], "06:53pm");
  EXPECT_EQ(texts[2], "Monday");

  struct Case {
    uint8_t date_order, time_format;
    char date_separator;
    const char* date;
    const char* time;
  };
  // Date order 1 puts the day first, 2 the year and 0 the month. Time format 1 counts 24 hours;
  // with 0, hour 0 must be written as 12am, so five past midnight is 12:05am.
  const Case countries[] = {{1, 1, '.', "04.01.2027", "00:05"}, {2, 1, '-', "2027-01-04", "00:05"},
                            {0, 0, '/', "01/04/2027", "12:05am"}};
  for (const Case& c : countries) {
    // The same moment gives different texts after these assignments, so DateText and TimeText look
    // at Door's settings each time they are called.
    Door.DateOrder = c.date_order;
    Door.TimeFormat = c.time_format;
    Door.DateSeparator = static_cast<uint8_t>(c.date_separator);
    const kit::DateTime past_midnight{2027, 1, 4, 1, 0, 5, 0, 0};
    EXPECT_EQ(kit::DateText(past_midnight), c.date);
    EXPECT_EQ(kit::TimeText(past_midnight), c.time);
  }
}

TEST(KitClock, RandomNumbersStayWithinTheirBoundsAndASeedRepeatsThem) {
  // A fixed seed makes the 200 draws the same on each run, so the check that both ends turn up
  // among the six possible values cannot fail by chance.
  SeedRandom(7);
  bool seen_low = false, seen_high = false;
  std::vector<long> first;
  for (int i = 0; i < 200; ++i) {
    const long n = kit::RandomBetween(-2, 3);
    ASSERT_GE(n, -2);
    ASSERT_LE(n, 3);
    seen_low |= n == -2;
    seen_high |= n == 3;
    if (i < 5) first.push_back(n);
  }
  EXPECT_TRUE(seen_low && seen_high);
  SeedRandom(7);
  // Replays the first five draws. The bounds must match those of the loop above for the numbers to
  // be comparable.
  for (const long n : first) EXPECT_EQ(kit::RandomBetween(-2, 3), n);
  EXPECT_EQ(kit::RandomBetween(5, 5), 5);
  // With the bounds reversed the first one comes back.
  EXPECT_EQ(kit::RandomBetween(9, 1), 9);
  const long any = kit::RandomBetween(LONG_MIN, LONG_MAX);  // the widest span does not overflow
  EXPECT_TRUE(any >= LONG_MIN && any <= LONG_MAX);
}

TEST(KitText, KeysNamesAndNumbers) {
  EXPECT_EQ(kit::KeyText('7'), "7");
  EXPECT_EQ(kit::KeyText('q'), "q");
  EXPECT_EQ(kit::KeyText(0x82), "\x82");  // code page 437's e acute, as it stands
  EXPECT_EQ(kit::KeyText(13), "Enter");
  EXPECT_EQ(kit::KeyText(27), "Esc");
  // A control code is named by the letter 64 places above it: 24 + 64 = 88, which is X. Enter and
  // Esc are control codes too, but go by their own names.
  EXPECT_EQ(kit::KeyText(24), "Ctrl-X");
  EXPECT_EQ(kit::KeyText(0), "");

  // Case, trailing spaces and the number of spaces between words do not matter, but whether there
  // is a space does.
  EXPECT_TRUE(kit::SameName("jane  CALLER ", "Jane Caller"));
  EXPECT_TRUE(kit::SameName("\x82lise", "\x90LISE"));  // accented letters cased as the library cases them
  EXPECT_FALSE(kit::SameName("Jane Caller", "JaneCaller"));
  EXPECT_FALSE(kit::SameName("Jane", "Janet"));

  struct Case {
    const char* text;
    std::optional<long> value;
  };
  // The whole text must be one number: spaces around it and a single sign are accepted, while a
  // gap, a second sign or a trailing letter is not. Twenty nines exceed even a 64-bit long, and
  // give no value rather than a clipped one.
  const Case numbers[] = {{"42", 42}, {" -7 ", -7}, {"+3", 3}, {"", std::nullopt}, {"4 2", std::nullopt},
                          {"+-3", std::nullopt}, {"12x", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const Case& c : numbers) EXPECT_EQ(kit::ParseNumber(c.text), c.value) << c.text;
}

}  // namespace
