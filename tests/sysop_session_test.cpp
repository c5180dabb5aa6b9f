// The sysop at the door's own terminal while a caller is on a pty: a chat
// started from the input field, the caller's time changed with PgUp and
// PgDn, and an idle caller warned and dropped (with the clock sped up).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sysop_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef QS_HAVE_VTERM
std::string StatusRow(const std::string& drawn) { return SysopScreen::RowsAfter(drawn)[24]; }
#endif

class SysopSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, false, 5);
  }
  DoorProcess::Options Call() const {
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Chatty", "Caller"};
    o.sysop_terminal = true;
    return o;
  }
  std::string Wall() const { return ReadWholeFile(dir_ / "quipstak.dat"); }
  ScratchDir scratch_{"qs-sysop"};
  const fs::path dir_ = scratch_.Path();
};

TEST_F(SysopSessionTest, AChatFromTheFieldReachesBothSidesInEachTypistsColour) {
  DoorProcess door(Call());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("y");
  ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s));
  door.Type("ab");
  ASSERT_TRUE(door.WaitFor("ab", 5s));
  door.SysopType("\x1b" "c");  // Alt-C
  ASSERT_TRUE(door.WaitFor("Chat mode entered:", 5s));
  const size_t chat_start = door.Output().size();
  std::this_thread::sleep_for(100ms);  // Alt-C and the sysop's letters must not run together
  door.SysopType("Hi");
  ASSERT_TRUE(door.WaitFor("Hi", 5s));
  door.Type("qz");
  ASSERT_TRUE(door.WaitFor("qz", 5s));
  const std::string chat = door.Output().substr(chat_start);
  // The sysop types in yellow, the caller in cyan, and the caller sees both.
  EXPECT_NE(chat.find("\x1b[33mHi"), std::string::npos) << chat;  // bright was on already
  EXPECT_NE(chat.find("\x1b[0;36mqz"), std::string::npos) << chat;
#ifdef QS_HAVE_VTERM
  const auto shows_both = [](const std::string& sysop_output) {
    for (const std::string& row : SysopScreen::RowsAfter(sysop_output)) {
      if (row.find("Hiqz") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(door.SysopWaitUntil(shows_both, 10s)) << "the sysop sees both sides too";
#endif
  std::this_thread::sleep_for(100ms);
  door.SysopType("\x1b");  // Esc ends the chat
  ASSERT_TRUE(door.WaitFor("Chat mode exited", 5s));
  door.Type("cd\r");  // the field takes keys again, with what was typed before
  ASSERT_TRUE(door.WaitFor("Quipstack v1.1 written by", 5s));
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_TRUE(door.SysopTerminalRestored());
  EXPECT_NE(Wall().find("abcd\r\n"), std::string::npos) << Wall();
}

#ifdef QS_HAVE_VTERM
int MinutesLeftShown(const std::string& row) {
  const size_t at = row.find(" left");
  if (at == std::string::npos || at < 5) return -1;
  return std::stoi(row.substr(at - 5, 2));
}

TEST_F(SysopSessionTest, PgDnAndPgUpChangeTheTimeOnTheStatusBarAtTheNextSecond) {
  DoorProcess door(Call());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("y");
  ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s));
  // Each key's minute shows once the status bar is drawn again, a second at
  // most later; a key that moved the time by more never shows it.
  int last_shown = -1;
  const auto shows = [&](int minutes) {
    return [&, minutes](const std::string& output) {
      const int shown = MinutesLeftShown(StatusRow(output));
      if (shown >= 0) last_shown = shown;
      return shown == minutes;
    };
  };
  ASSERT_TRUE(door.SysopWaitUntil(shows(59), 5s)) << "shown: " << last_shown;
  door.SysopType("\x1b[6~");  // PgDn: a minute less
  ASSERT_TRUE(door.SysopWaitUntil(shows(58), 5s)) << "shown: " << last_shown;
  door.SysopType("\x1b[5~");  // PgUp: the minute back
  ASSERT_TRUE(door.SysopWaitUntil(shows(59), 5s)) << "shown: " << last_shown;
  door.Type("\r");
  EXPECT_EQ(door.Wait(3s), 0);
}
#endif

TEST_F(SysopSessionTest, AnIdleCallerIsWarnedAndThenDropped) {
  if (access("/usr/bin/faketime", X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  auto o = Call();
  o.sysop_terminal = false;
  o.wrapper = {"/usr/bin/faketime", "-f", "+0 x40"};  // a minute passes in 1.5 s
  // faketime's library is preloaded ahead of a sanitizer runtime; let it be.
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  const size_t asked = door.Output().size();
  ASSERT_TRUE(door.WaitFor("Please call back when you return.", 10s));
  const std::string waited = door.Output().substr(asked);
  EXPECT_EQ(std::count(waited.begin(), waited.end(), '\x07'), 1) << "one bell after a minute";
  EXPECT_LT(waited.find('\x07'), waited.find("Please call back"));
  EXPECT_EQ(door.Wait(5s), 0);
}

}  // namespace
