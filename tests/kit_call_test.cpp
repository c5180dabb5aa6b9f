// The call as the kit gives it: why it ended, the line that says so in the
// sysop's log, the door's own log lines, and the library's texts changed by
// the door.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

// The body shared by the cases below. It waits for a single key, so what the script does during
// that wait alone decides how the call ends.
void WaitOnce() {
  OpenDoor("CALLDOOR");
  kit::WaitKey();
}

TEST(KitCall, TheReasonTheCallEndedIsKeptAndLogged) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*script)(ScriptedCall&);
    CallEnd reason;
    const char* log;
    const char* caller_told;
  };
  // With /T1 a wait of 61 seconds uses up the time, long before two idle minutes pass. Without it,
  // 130 seconds passes the idle limit first. The sysop case sends the same text as time up, so
  // only the reason and the log line tell the two apart.
  const Case cases[] = {
      {"key", {"/1", "/38400", "Jane"}, [](ScriptedCall& c) { c.Type("x"); }, CallEnd::Normal,
       "normal", ""},
      {"hang-up", {"/1", "/38400", "Jane"}, [](ScriptedCall& c) { c.HangUp(); }, CallEnd::HungUp,
       "hung up", ""},
      {"idle", {"/1", "/38400", "Jane"}, [](ScriptedCall& c) { c.Wait(130); }, CallEnd::Idle, "idle",
       "Please call back when you return."},
      {"time", {"/1", "/38400", "/T1", "Jane"}, [](ScriptedCall& c) { c.Wait(61); }, CallEnd::TimeUp,
       "time up", "Sorry, but your time is up!"},
      // The time ran out before the caller hung up: the door saw it first.
      {"time, then a hang-up", {"/1", "/38400", "/T1", "Jane"}, [](ScriptedCall& c) { c.Wait(61).HangUp(); },
       CallEnd::TimeUp, "time up", "Sorry, but your time is up!"},
      {"sysop", {"/1", "/38400", "/T1", "Jane"}, [](ScriptedCall& c) { c.SysopPresses(0, 81); }, CallEnd::Sysop,
       "sysop", "Sorry, but your time is up!"},
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    call.Args(c.args);
    c.script(call);
    EXPECT_EQ(call.Run(WaitOnce), 0) << c.name;
    // Read after Run has returned, so the reason has to outlast the call itself.
    EXPECT_EQ(kit::EndReason(), c.reason) << c.name;
    EXPECT_EQ(call.HowTheCallEnded(), c.log) << c.name;
    EXPECT_TRUE(call.WasSent(c.caller_told)) << c.name;
  }
}

TEST(KitCall, TheDoorsOwnTextsReplaceTheLibrarysAndTheDefaultsStay) {
  ScriptedCall call;
  // The script waits for "Nearly there", which the door prints only after changing its texts.
  // Without that marker the chat could start while the library's own words were still in place.
  call.Args({"/1", "/38400", "/T1", "Jane"}).WaitFor("Nearly there").SysopChats("hi").Wait(61);
  call.Run([] {
    OpenDoor("CALLDOOR");
    kit::LibraryTexts().TimeUp = "Your hour is over.";
    kit::LibraryTexts().ChatEntered = "The sysop is here:";
    kit::LibraryTexts().IdleWarning = "Still there?";
    kit::Print("Nearly there\n");
    kit::WaitKey();
  });
  EXPECT_EQ(call.Failure(), "");
  EXPECT_TRUE(call.WasSent("Your hour is over."));
  EXPECT_TRUE(call.WasSent("\aStill there?"));  // the minute without a key rings first
  EXPECT_FALSE(call.WasSent("Sorry, but your time is up!"));
  EXPECT_TRUE(call.WasSent("The sysop is here:"));
  // The text for leaving the chat was not assigned above, so the library's default must still
  // appear.
  EXPECT_TRUE(call.WasSent("Chat mode exited"));
}

TEST(KitCall, ALogLineStaysOneLine) {
  ScriptedCall call;
  call.Run([] {
    OpenDoor("CALLDOOR");
    // The carriage return and the line feed each become a space, hence the two spaces expected
    // below. Otherwise one Log call could leave what looks like a separate "call started" entry.
    kit::Log("score 10 for Jane\r\ncall started: node 9");
    kit::Log(kit::Format("{} played {} rounds", "Jane", 3));
  });
  const std::string log = call.SysopLog();
  EXPECT_NE(log.find("score 10 for Jane  call started: node 9\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Jane played 3 rounds\n"), std::string::npos) << log;
  // The last entry has no newline after it, so everything past the final one is compared whole.
  // The door function simply returns here, which counts as a normal end.
  EXPECT_EQ(log.substr(log.rfind('\n') + 1), "call ended: normal");
}

}  // namespace
