// Reading a key from either side while the time limit, the idle limit and
// the carrier are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/setup/door_internals.h"
#include "tests/support/door_fixture.h"

namespace {

constexpr int kHundredthsPerDay = 8640000;

class KeyInputTest : public DoorTest {
 protected:
  // A remote ANSI caller at noon with the whole hour left.
  void SetUp() override {
    DoorTest::SetUp();
    OpenForCaller();
    StartClockAt(12, 0, 0);
  }

  void StartClockAt(int hour, int minute, int second) {
    pc_.SetTimeOfDay(hour, minute, second);
    Internals.LastSecond = DayHundredths() / 100;
  }

  // Lets a fixed slice of time pass at every keyboard poll and keeps the
  // seconds waited, so a test can say when something happened.
  void PassTimeAtEachPoll(double seconds_per_poll) {
    const int64_t start = ClockHundredths();
    pc_.on_key_poll = [this, seconds_per_poll, start](pc::ScriptedPC& pc) {
      // No time passes between a bell and the next poll.
      if (first_bell_at_ < 0 && Bells() > 0) first_bell_at_ = waited_;
      pc.AdvanceSeconds(seconds_per_poll);
      int64_t since = ClockHundredths() - start;
      if (since < 0) since += kHundredthsPerDay;
      waited_ = static_cast<double>(since) / 100.0;
      if (key_at_ >= 0 && waited_ >= key_at_ && !key_sent_) {
        pc.CallerTypes("k");
        key_sent_ = true;
      }
    };
  }

  // The scripted clock as the door reads it, without logging a peek.
  int64_t ClockHundredths() const { return static_cast<int64_t>(pc_.ticks) * 1000 / 182; }

  long Bells() const { return std::count(pc_.line_out.begin(), pc_.line_out.end(), '\x07'); }
  size_t Occurrences(const std::string& text) const {
    size_t n = 0;
    for (size_t at = Sent().find(text); at != std::string::npos; at = Sent().find(text, at + 1)) ++n;
    return n;
  }

  double waited_ = 0;
  double first_bell_at_ = -1;
  double key_at_ = -1;  // the caller types "k" once this many seconds have passed
  bool key_sent_ = false;
};

TEST_F(KeyInputTest, IdleCallerIsWarnedOnceAfterAMinuteAndDroppedAfterTwo) {
  PassTimeAtEachPoll(0.5);

  EXPECT_EQ(GetKey(), 0);

  EXPECT_EQ(Bells(), 1);
  EXPECT_GT(first_bell_at_, 60.0);
  EXPECT_LE(first_bell_at_, 61.0);
  EXPECT_GE(waited_, 120.0);
  EXPECT_LE(waited_, 121.5);
  EXPECT_FALSE(Door.Online);
  EXPECT_NE(Sent().find("Please call back when you return.\r\n"), std::string::npos);
  EXPECT_EQ(Sent().find("Sorry"), std::string::npos);
  EXPECT_EQ(Door.CurrentAttr, 12);
  // The two minutes were charged to the caller.
  EXPECT_NEAR(Door.SecondsLeft, 3600 - 120, 2);
}

TEST_F(KeyInputTest, ChatWaitNeitherRingsNorDropsNorChargesTime) {
  Door.ChatMode = true;
  key_at_ = 300;
  PassTimeAtEachPoll(1);

  EXPECT_EQ(GetKey(), 'k');

  EXPECT_EQ(Bells(), 0);
  EXPECT_TRUE(Door.Online);
  EXPECT_EQ(Door.SecondsLeft, 3600);
  EXPECT_EQ(Sent(), "");
  // The clock followed the chat, so the five minutes are not charged later.
  Door.ChatMode = false;
  TickTime();
  EXPECT_GE(Door.SecondsLeft, 3598);
}

TEST_F(KeyInputTest, WaitAcrossMidnightKeepsCountingIdleTimeAndCharges) {
  StartClockAt(23, 59, 30);
  key_at_ = 90;
  PassTimeAtEachPoll(1);

  EXPECT_EQ(GetKey(), 'k');

  EXPECT_TRUE(Door.Online);
  EXPECT_EQ(Bells(), 1);  // the warning still came once the minute was up
  EXPECT_EQ(Sent().find("Please call back"), std::string::npos);
  EXPECT_NEAR(Door.SecondsLeft, 3600 - 90, 2);
}

TEST_F(KeyInputTest, TickTimeChargesTheSecondsSinceTheLastTick) {
  struct Case {
    const char* name;
    int last_second;
    int now_h, now_m, now_s;
    int seconds_left;
    bool chat;
    int expect_left;
    int expect_last_second;
  };
  const std::vector<Case> cases = {
      {"same second", 43200, 12, 0, 0, 100, false, 100, 43200},
      {"three seconds", 43200, 12, 0, 3, 100, false, 97, 43203},
      {"past midnight", 86399, 0, 0, 2, 100, false, 97, 2},
      // The tick clock's day ends a little after second 86,400.
      {"past midnight from the clock's last second", 86430, 0, 0, 0, 100, false, 100, 0},
      {"below zero", 43200, 12, 0, 3, 1, false, -2, 43203},
      {"time already up", 43200, 12, 0, 3, 0, false, 0, 43200},
      {"chat", 43200, 12, 0, 3, 100, true, 100, 43203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_.SetTimeOfDay(c.now_h, c.now_m, c.now_s);
    Internals.LastSecond = c.last_second;
    Door.SecondsLeft = c.seconds_left;
    Door.ChatMode = c.chat;
    TickTime();
    EXPECT_EQ(Door.SecondsLeft, c.expect_left);
    EXPECT_EQ(Internals.LastSecond, c.expect_last_second);
  }
}

TEST_F(KeyInputTest, TickTimeShowsTheNewTimeOnTheStatusBar) {
  DrawStatusBar();
  pc_.AdvanceSeconds(61);
  TickTime();
  EXPECT_NE(pc_.ScreenRow(Door.LocalRows).find("58:59 left"), std::string::npos);
}

TEST_F(KeyInputTest, TickTimeGivesUpTheSliceOnlyUnderDesqviewWithNothingToCount) {
  struct Case {
    const char* name;
    uint16_t desqview;
    double advance;
    size_t slices;
  };
  const std::vector<Case> cases = {
      {"alone, idle", 0, 0, 0},
      {"desqview, idle", 0x0200, 0, 1},
      {"desqview, a second to count", 0x0200, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door.DesqviewVersion = c.desqview;
    pc_.AdvanceSeconds(c.advance);
    pc_.ClearLog();
    TickTime();
    EXPECT_EQ(pc_.CountCallsAX(0x15, 0x1000), c.slices);
  }
}

TEST_F(KeyInputTest, TimeUpIsToldAtOnceAndAgainAtEveryLaterCall) {
  Door.SecondsLeft = 1;
  Internals.LastSecond -= 3;

  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Door.SecondsLeft, -2);
  EXPECT_FALSE(Door.Online);
  EXPECT_EQ(Occurrences("Sorry, but your time is up!\r\n"), 1u);
  EXPECT_EQ(Sent().find("Please call back"), std::string::npos);

  // The call is over, yet every further wait says it again.
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Occurrences("Sorry, but your time is up!\r\n"), 2u);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Occurrences("Sorry, but your time is up!\r\n"), 3u);
}

TEST_F(KeyInputTest, IdleAndTimeUpInOneWaitShowIdleMessageFirst) {
  // The first tick charges time spent outside the wait; then the clock
  // jumps past the idle limit before the loop looks again.
  Door.SecondsLeft = 10;
  Internals.LastSecond -= 200;
  int polls = 0;
  pc_.on_key_poll = [&polls](pc::ScriptedPC& pc) {
    if (++polls == 2) pc.AdvanceSeconds(121);
  };

  EXPECT_EQ(GetKey(), 0);

  const size_t idle = Sent().find("Please call back when you return.");
  const size_t up = Sent().find("Sorry, but your time is up!");
  ASSERT_NE(idle, std::string::npos);
  ASSERT_NE(up, std::string::npos);
  EXPECT_LT(idle, up);
}

TEST_F(KeyInputTest, CallersRedrawRequestRepaintsPurgesAndYieldsNoCharacter) {
  WriteText("Hello there");
  TakeSent();
  const int drains = pc_.drains;
  pc_.CallerTypes("\x12typed meanwhile");

  EXPECT_EQ(GetKey(), 0);

  EXPECT_EQ(Door.LocalScanCode, 0);
  EXPECT_NE(Sent().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(Sent().find("Hello there"), std::string::npos);
  EXPECT_TRUE(pc_.line_in.empty());
  EXPECT_GT(pc_.drains, drains);
  EXPECT_TRUE(Door.Online);
}

TEST_F(KeyInputTest, LocalKeysGiveTheirCharacterAndWhereTheyCameFrom) {
  struct Case {
    const char* name;
    uint8_t ch, scan;
    uint8_t expect_key, expect_scan;
  };
  const std::vector<Case> cases = {
      {"A key", 97, 30, 97, 30},
      {"Alt-C", 0, 46, 0, 46},
      {"F1", 0, 59, 0, 59},
      {"Ctrl-R is a plain character locally", 18, 19, 18, 19},
      {"Alt and keypad", 200, 0, 200, 255},
      {"Alt and keypad, a control code", 1, 0, 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_.PressKey(c.ch, c.scan);
    EXPECT_EQ(GetKey(), c.expect_key);
    EXPECT_EQ(Door.LocalScanCode, c.expect_scan);
  }
  // None of them reached the caller or repainted anything.
  EXPECT_EQ(Sent(), "");
}

TEST_F(KeyInputTest, LocalKeyIsServedBeforeAWaitingCallerByte) {
  pc_.CallerTypes("c");
  pc_.PressKey('s', 31);

  EXPECT_EQ(GetKey(), 's');
  EXPECT_EQ(Door.LocalScanCode, 31);
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(Door.LocalScanCode, 0);
}

TEST_F(KeyInputTest, CallAlreadyOverReturnsAtOnce) {
  Door.Online = false;
  Door.LocalScanCode = 30;
  const size_t polls = pc_.key_polls;

  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Door.LocalScanCode, 0);
  EXPECT_LE(pc_.key_polls - polls, 2u);  // one pass of the loop and the read
  EXPECT_EQ(Sent(), "");

  // A key that is already waiting is still handed over.
  pc_.PressKey('y', 21);
  EXPECT_EQ(GetKey(), 'y');
  EXPECT_EQ(Door.LocalScanCode, 21);
}

TEST_F(KeyInputTest, LostCarrierEndsTheWaitWithoutAWord) {
  pc_.on_key_poll = [](pc::ScriptedPC& pc) { pc.carrier = false; };

  EXPECT_EQ(GetKey(), 0);

  EXPECT_FALSE(Door.Online);
  EXPECT_EQ(Sent(), "");
}

TEST_F(KeyInputTest, ByteThatArrivedAsTheCarrierWentIsStillRead) {
  pc_.carrier = false;
  pc_.CallerTypes("z");

  EXPECT_TRUE(KeyWaiting());
  EXPECT_FALSE(Door.Online);
  EXPECT_EQ(GetKey(), 'z');
}

TEST_F(KeyInputTest, LocalDoorNeverAsksTheSerialLine) {
  Door.BaudText = "0";
  pc_.ClearLog();
  int polls = 0;
  pc_.on_key_poll = [&polls](pc::ScriptedPC& pc) {
    if (++polls == 5) pc.PressKey('q', 16);
  };

  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(pc_.CountCalls(0x14), 0u);
}

}  // namespace
