// Faults a sysop meets when trying the built door by hand: what the sysop's
// terminal still shows once the door has ended, a drop file that names no
// port, a door left waiting for a telnet caller who never comes, and a
// sysop's terminal the door cannot draw on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sysop_screen.h"


namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef QS_HAVE_VTERM
// Whether the sysop's terminal shows the text after the bytes.
bool ShownAfter(const std::string& bytes, const std::string& text) {
  SysopScreen screen;
  screen.Feed(bytes);
  return screen.Shows(text);
}
#endif

class TryoutTest : public ::testing::Test {
 protected:
  ScratchDir scratch_{"qs-tryout"};
  const fs::path dir_ = scratch_.Path();
};

// The last thing the door shows (its message or its credit line) is the top
// row of the screen it prints back at the end; the shell's prompt that follows
// must not scroll it out of sight.
TEST_F(TryoutTest, TheLastMessageStaysInViewWhenTheShellPromptFollows) {
#ifndef QS_HAVE_VTERM
  GTEST_SKIP() << "needs libvterm";
#else
  struct Case {
    const char* what;
    bool with_config;
    const char* keys;
    const char* last_text;
  };
  const std::vector<Case> cases = {
      {"missing quipstak.cfg", false, "", "Config file does not exist in current directory"},
      {"the caller says No", true, "n", "Quipstack v1.1 written by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "quipstak.cfg");
    if (c.with_config) WriteTestConfig(dir_);
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Prompt", "Watcher"};
    o.sysop_terminal = true;
    DoorProcess door(o);
    if (*c.keys) {
      ASSERT_TRUE(door.WaitFor("Yes", 5s));
      door.Type(c.keys);
    }
    ASSERT_EQ(door.Wait(30s), 0);  // and what it sent the sysop's terminal is read
    EXPECT_TRUE(ShownAfter(door.SysopOutput(), c.last_text))
        << "before the prompt already";
    EXPECT_TRUE(ShownAfter(door.SysopOutput() + "root@bbs:~# ", c.last_text))
        << "after the shell's prompt";
  }
#endif
}

// "COM0:" on the first line of DOOR.SYS (as some BBSes write for a local
// login) names no port. With a speed on the second line the door must either
// run the call or say why it cannot; it must not end at once in silence.
TEST_F(TryoutTest, ADoorSysNamingCom0WithASpeedIsNotEndedInSilence) {
  WriteTestConfig(dir_);
  std::vector<std::string> lines(35);
  lines[0] = "COM0:";
  lines[1] = "38400";
  lines[3] = "1";
  lines[9] = "LOCAL LOGIN";
  lines[18] = "30";
  lines[19] = "GR";
  lines[20] = "24";
  {
    std::ofstream out(dir_ / "DOOR.SYS", std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  DoorProcess::Options o;
  o.directory = dir_;
  o.args = {"/D"};
  o.line = "pty";
  o.sysop_terminal = true;
  DoorProcess door(o);
  const int status = door.Wait(2s);
  if (status == -1) return;  // still running the call after two seconds: fine
  EXPECT_EQ(status, 69) << "no call happened";
  EXPECT_FALSE(ReadWholeFile(dir_ / "door.stderr").empty())
      << "the door ended at once; the sysop must be told that the drop file names no port";
}

// A door waiting for a telnet caller who never comes: the sysop's Esc ends
// the wait, as it ends a chat or the input field.
TEST_F(TryoutTest, TheSysopsEscEndsTheWaitForATelnetCaller) {
  WriteTestConfig(dir_);
  DoorProcess::Options o;
  o.directory = dir_;
  o.args = {"/2", "/38400", "Nobody", "Calls"};
  o.env = {{"FOSSIL_COM2", "listen:127.0.0.1:" + std::to_string(30000 + getpid() % 20000)}};
  o.sysop_terminal = true;
  DoorProcess door(o);
  // Keys typed before the wait begins are not kept: the Esc goes once the
  // sysop is told of the wait, which is when it watches the keyboard.
  ASSERT_TRUE(door.SysopWaitFor("Waiting for a telnet caller", 5s)) << door.SysopOutput();
  door.SysopType("\x1b");
  EXPECT_EQ(door.Wait(3s), 0) << "the door is still waiting for a caller";
  EXPECT_TRUE(door.SysopTerminalRestored());
}

// A sysop's terminal the door cannot draw on (TERM unset, unknown, or one
// that cannot move its cursor) is said on standard error, and the call goes
// on without the sysop's screen instead of drawing garbage.
TEST_F(TryoutTest, ATerminalTheDoorCannotDrawOnIsSaidAndTheCallGoesOn) {
  struct Case {
    const char* term;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"dumb", "cannot move its cursor"},
      {"no-such-terminal", "is not known"},
      {"", "is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    WriteTestConfig(dir_);
    fs::remove(dir_ / "door.stderr");
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Term", "Tester"};
    o.sysop_terminal = true;
    o.env = {{"TERM", c.term},
             {"LSAN_OPTIONS", std::string("suppressions=") + QS_SOURCE_DIR + "/tests/support/lsan.supp"}};
    DoorProcess door(o);
    ASSERT_TRUE(door.WaitFor("Yes", 5s)) << "the caller is served all the same";
    door.Type("n");
    EXPECT_EQ(door.Wait(5s), 0) << ReadWholeFile(dir_ / "door.stderr");
    EXPECT_NE(ReadWholeFile(dir_ / "door.stderr").find(c.said), std::string::npos)
        << ReadWholeFile(dir_ / "door.stderr");
    EXPECT_TRUE(door.SysopTerminalRestored());
  }
}

}  // namespace
