// The bulletin door on the scripted PC: a remote caller's keys go in, the
// bytes the caller receives, the caller's screen and the exit code come out.
#include <gtest/gtest.h>

#include <string>

#include <quipstack/kit/testing/scripted_call.h>

#include "bulletins.h"

namespace {

using quipstack::kit::testing::ScriptedCall;

std::string Numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Bulletins, MenuShowsTheListAndABulletinWithItsColours) {
  ScriptedCall call;
  call.ScratchDirectory();
  call.WriteFile("bulletins.lst", "news.ans The news\r\nrules.ans House rules\n");
  call.WriteFile("NEWS.ANS", "\x1b[1;31mHot\x1b[0m off the press\r\n");
  call.WaitFor("Q to quit)? ").Type("1").WaitFor("-- End --").Type(" q");
  EXPECT_EQ(call.Run(BulletinsDoor(), RunBulletins), 0);
  EXPECT_EQ(call.Failure(), "");
  EXPECT_TRUE(call.WasSent("\x1b[1;31mHot"));  // the file's own sequences, as they stand
  EXPECT_FALSE(call.WasSent("{yellow}"));       // the end prompt's colour is a colour, not text
  EXPECT_TRUE(call.WasSent("2) "));
  EXPECT_TRUE(call.WasSent("House rules"));
  EXPECT_TRUE(call.WasSent("Thanks for reading, Jane."));
}

TEST(Bulletins, PagerStopsAtAFullScreenUnlessTheDoorsSwitchSaysNot) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    bool last_line_sent;
    size_t pauses;
  };
  const Case cases[] = {
      {{}, "1q", false, 1},       // Q at the first pause stops the bulletin
      {{}, "1   q", true, 2},     // three pages and the end
      {{"/C"}, "1 q", true, 0},   // no pager with the door's own switch
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    call.ScratchDirectory();
    call.WriteFile("bulletins.lst", "long.txt A long one\n");
    call.WriteFile("long.txt", Numbered(50));
    std::vector<std::string> args = c.args;
    for (const char* a : {"/1", "/38400", "Jane", "Caller"}) args.push_back(a);
    call.Args(args).Type(c.keys);
    EXPECT_EQ(call.Run(BulletinsDoor(), RunBulletins), 0);
    EXPECT_EQ(call.WasSent("line 50"), c.last_line_sent) << c.keys;
    EXPECT_EQ(Count(call.Sent(), "-- More --"), c.pauses) << c.keys;
  }
}

TEST(Bulletins, EndsWithExitCodeZeroWhenTheCallerHangsUpOrNothingIsThere) {
  ScriptedCall call;
  call.ScratchDirectory();
  EXPECT_EQ(call.Run(BulletinsDoor(), RunBulletins), 0);
  EXPECT_TRUE(call.WasSent("No bulletins today."));

  call.WriteFile("bulletins.lst", "news.ans The news\n");
  EXPECT_EQ(call.HangUp().Run(BulletinsDoor(), RunBulletins), 0);
  EXPECT_TRUE(call.WasSent("The news"));
  EXPECT_EQ(call.HowTheCallEnded(), "hung up");
}

TEST(Bulletins, AChatDuringTheMenuLeavesTheMenuAsItWas) {
  ScriptedCall call;
  call.ScratchDirectory();
  call.WriteFile("bulletins.lst", "news.ans The news\n");
  call.WaitFor("Q to quit)? ").SysopChats("Hello, Jane").Type("q");
  EXPECT_EQ(call.Run(BulletinsDoor(), RunBulletins), 0);
  EXPECT_TRUE(call.WasSent("Hello, Jane"));
  EXPECT_TRUE(call.WasSent("Thanks for reading"));
}

TEST(Bulletins, UsageScreenListsTheDoorsOwnSwitch) {
  ScriptedCall call;
  call.Args({});
  EXPECT_EQ(call.Run(BulletinsDoor(), RunBulletins), 0);
  bool listed = false;
  for (int row = 0; row < 25; ++row) {
    listed |= call.Machine().ScreenRowTrimmed(row).find("/C => show bulletins without pausing") != std::string::npos;
  }
  EXPECT_TRUE(listed);
}

}  // namespace
