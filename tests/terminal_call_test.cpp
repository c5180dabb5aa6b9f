// Whole calls with real terminals on both sides: the caller's bytes go into
// a terminal emulator, and so does what the door draws on the sysop's
// terminal. At each step the two screens must show the same text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"

#ifdef QS_HAVE_VTERM

#include "tests/support/sysop_screen.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// gtest builds a new fixture for each test, so each call starts from the three-line wall that
// SetUp writes, and the final check can compare the whole file.
class TerminalCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, false, 5);
    // Binary mode keeps the CR LF pairs as written, because Wall() is compared byte for byte. The
    // temporary stream closes at the end of the statement, so the file is complete before a door
    // starts.
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << "One\r\nTwo\r\nThree\r\n";
  }

  std::string Wall() const { return ReadWholeFile(dir_ / "quipstak.dat"); }

  // Must stay above dir_: members are initialised in declaration order, and dir_ takes its path
  // from scratch_.
  ScratchDir scratch_{"qs-term"};
  const fs::path dir_ = scratch_.Path();
};

// Feeds what has arrived on both sides into the two emulators.
void Catch(DoorProcess& door, VtermScreen& caller, SysopScreen& sysop, size_t& caller_seen, size_t& sysop_seen) {
  door.ReadFor(50ms);
  // Waits for text that is not expected to come, so the wait serves as a timed read of the sysop's
  // side. Its result is ignored.
  door.SysopWaitFor("\x01never\x01", 50ms);
  // The outputs hold the whole call so far, so only the bytes past the last offset are fed.
  // Feeding earlier bytes again would replay old cursor moves and text.
  caller.Feed(door.Output().substr(caller_seen));
  caller_seen = door.Output().size();
  sysop.Feed(door.SysopOutput().substr(sysop_seen));
  sysop_seen = door.SysopOutput().size();
}

// Compares rows 0 to 23 only, since row 24 of the sysop's screen holds the status bar, which the
// caller does not get.
void ExpectSameText(const VtermScreen& caller, const SysopScreen& sysop, const char* when) {
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(caller.RowText(row), sysop.RowText(row)) << when << ", row " << row;
  }
}

TEST_F(TerminalCallTest, TheCallersTerminalAndTheSysopsScreenShowTheSameCall) {
  DoorProcess::Options o;
  o.directory = dir_;
  o.args = {"/1", "/38400", "Vera", "Terminal"};
  o.sysop_terminal = true;
  DoorProcess door(o);
  VtermScreen caller(24);
  SysopScreen sysop;
  size_t caller_seen = 0, sysop_seen = 0;

  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  Catch(door, caller, sysop, caller_seen, sysop_seen);
  ExpectSameText(caller, sysop, "at the question");
  EXPECT_NE(caller.RowText(2).find("Test wall"), std::string::npos);
  EXPECT_NE(sysop.RowText(24).find("Vera Terminal"), std::string::npos) << "the status bar names the caller";

  door.Type("y");
  ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s));
  door.Type("Hello from a vt");
  ASSERT_TRUE(door.WaitFor("a vt", 5s));
  // Two backspaces take back "vt" before "VT" is typed, so the stored line must end in "VT" with
  // no trace of the first attempt.
  door.Type("\x08\x08" "VT");
  ASSERT_TRUE(door.WaitFor("VT", 5s));
  Catch(door, caller, sysop, caller_seen, sysop_seen);
  ExpectSameText(caller, sysop, "in the field after a correction");

  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("Quipstack v1.1 written by", 5s));
  EXPECT_EQ(door.Wait(3s), 0);
  Catch(door, caller, sysop, caller_seen, sysop_seen);
  EXPECT_EQ(caller.RowText(0).substr(0, 26), "Quipstack v1.1 written by ");
  EXPECT_TRUE(door.SysopTerminalRestored());
  EXPECT_EQ(Wall(), "One\r\nTwo\r\nThree\r\nHello from a VT\r\n");
}

TEST_F(TerminalCallTest, ACallerWithoutAnsiGetsNoColoursAndTheLineIsStored) {
  DoorProcess::Options o;
  o.directory = dir_;
  o.args = {"/1", "/2400", "/G0", "Plain", "Caller"};
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("y");
  ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s));
  door.Type("Teletype text\r");
  ASSERT_TRUE(door.WaitFor("Quipstack v1.1 written by", 5s));
  EXPECT_EQ(door.Wait(3s), 0);
  const std::string& out = door.Output();
  // Screens are cleared with form feeds, and no colour ever reaches the caller.
  EXPECT_NE(out.find('\x0C'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  // Walks the escape sequences by finding the letter that ends each one, starting after the two
  // bytes of ESC and "[". For "\x1b[2B" the end is at offset 3 and "B" passes, so cursor moves are
  // allowed and only "m" fails.
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    const size_t end = out.find_first_of("ABCDHJKfmsu", at + 2);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(out[end], 'm') << "a colour was sent: " << out.substr(at, end - at + 1);
  }
  EXPECT_EQ(Wall(), "One\r\nTwo\r\nThree\r\nTeletype text\r\n");
}

}  // namespace

#endif  // QS_HAVE_VTERM
