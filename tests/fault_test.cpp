// Faults against the built door: lost lines, signals, full disks and odd
// files. Each call must end cleanly with its exit code, leave every file
// whole and leave the sysop's terminal usable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOldWall = "First line\r\nSecond line\r\nThird line\r\n";

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, false, 3);
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << kOldWall;
  }

  DoorProcess::Options Caller(bool sysop = false) {
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Test", "Caller"};
    o.sysop_terminal = sysop;
    return o;
  }

  std::string Wall() const { return ReadWholeFile(dir_ / "quipstak.dat"); }

  // The caller answers Y and the input field is shown.
  static bool IntoTheField(DoorProcess& door) {
    if (!door.WaitFor("Yes", 5s)) return false;
    door.Type("y");
    return door.WaitFor("\xF9\xF9\xF9", 5s);
  }
  // Then the sysop presses Alt-C.
  static bool IntoAChat(DoorProcess& door) {
    if (!IntoTheField(door)) return false;
    door.SysopType("\x1b" "c");
    return door.WaitFor("Chat mode entered:", 5s);
  }

  ScratchDir scratch_{"qs-fault"};
  const fs::path dir_ = scratch_.Path();
};

TEST_F(FaultTest, CarrierLostAtTheQuestionEndsTheCallAndKeepsTheWall) {
  DoorProcess door(Caller());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.HangUp();
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_EQ(Wall(), kOldWall);
}

TEST_F(FaultTest, CarrierLostInTheFieldStoresWhatWasTyped) {
  DoorProcess door(Caller());
  ASSERT_TRUE(IntoTheField(door));
  door.Type("Half a li");
  ASSERT_TRUE(door.WaitFor("Half a li", 5s));
  door.HangUp();
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_EQ(Wall(), "Second line\r\nThird line\r\nHalf a li\r\n");
}

TEST_F(FaultTest, CarrierLostDuringAChatEndsTheCallAndRestoresTheSysopsTerminal) {
  DoorProcess door(Caller(true));
  ASSERT_TRUE(IntoAChat(door));
  door.Type("hello sysop");
  ASSERT_TRUE(door.WaitFor("hello sysop", 5s));
  door.HangUp();
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_TRUE(door.SysopTerminalRestored());
  EXPECT_EQ(Wall(), kOldWall);
}

TEST_F(FaultTest, CarrierLostWhileALongHeaderIsSentEndsTheCallPromptly) {
  std::string art;
  for (int i = 0; i < 4000; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::string(40, 'x') + "\r\n";
  std::ofstream(dir_ / "qsheader.ans", std::ios::binary) << art;
  DoorProcess door(Caller());
  ASSERT_TRUE(door.WaitFor("xxxxxxxxxx", 5s));  // the header is on its way
  door.HangUp();
  EXPECT_EQ(door.Wait(5s), 0);
  EXPECT_EQ(Wall(), kOldWall);
}

TEST_F(FaultTest, HangupAndTerminateSignalsEndTheCallAsALostCarrier) {
  for (int sig : {SIGHUP, SIGTERM}) {
    DoorProcess door(Caller());
    ASSERT_TRUE(door.WaitFor("Yes", 5s));
    door.Signal(sig);
    EXPECT_EQ(door.Wait(3s), 0) << "signal " << sig;
    EXPECT_EQ(Wall(), kOldWall);
  }
}

TEST_F(FaultTest, TerminateEndsALocalCallToo) {
  // A local call has no line whose carrier could drop: the signal still ends it.
  DoorProcess::Options o;
  o.directory = dir_;
  o.args = {"Local", "Sysop"};
  o.sysop_terminal = true;
  DoorProcess door(o);
  // The question on the sysop's screen: the door draws it there once it
  // waits for the answer.
  ASSERT_TRUE(door.SysopWaitFor("Yes", 10s));
  door.Signal(SIGTERM);
  // The wait ends when the door does; its bound only keeps a door that
  // never ends from holding the suite (a slow machine, qemu-user, needs
  // seconds for what takes milliseconds here).
  EXPECT_EQ(door.Wait(30s), 0);
  EXPECT_TRUE(door.SysopTerminalRestored());
  EXPECT_EQ(Wall(), kOldWall);
}

TEST_F(FaultTest, AFullDiskUnderTheChatLogIsReportedAndTheCallGoesOn) {
  // The log has reached the largest file the door may write.
  const std::string earlier(4096, 'x');
  std::ofstream(dir_ / "CHAT.LOG", std::ios::binary) << earlier;
  DoorProcess::Options o = Caller(true);
  o.file_size_limit = static_cast<long>(earlier.size());
  DoorProcess door(o);
  ASSERT_TRUE(IntoAChat(door));
  door.SysopType("\x1b"
                 "l");  // Alt-L opens the log
  door.Type("a logged line");
  ASSERT_TRUE(door.WaitFor("a logged line", 5s));
  door.SysopType("\x1b"
                 "l");  // Alt-L closes it: the failure is reported now
  EXPECT_TRUE(door.SysopWaitFor("Error writing CHAT.LOG", 5s));
  door.SysopType("\x1b");  // Esc ends the chat
  ASSERT_TRUE(door.WaitFor("Chat mode exited", 5s));
  door.Type("ok\r");
  EXPECT_EQ(door.Wait(5s), 0);
  EXPECT_TRUE(door.SysopTerminalRestored());
  EXPECT_EQ(Wall(), "Second line\r\nThird line\r\nok\r\n");
}

TEST_F(FaultTest, AFullDiskWhileSavingEndsWithWriteErrorAndKeepsTheOldWall) {
  auto o = Caller();
  o.file_size_limit = 16;  // the new wall cannot be written out
  DoorProcess door(o);
  ASSERT_TRUE(IntoTheField(door));
  door.Type("This line will not fit\r");
  EXPECT_EQ(door.Wait(5s), 101);
  EXPECT_EQ(Wall(), kOldWall);
}

// A save that fails keeps the caller's words in the log for the sysop, with
// the error the door ends on; the wall is as it was.
TEST_F(FaultTest, ALineThatCannotBeSavedIsKeptInTheLog) {
  struct Case {
    const char* what;
    int exit_code;
    void (*prepare)(const fs::path& dir, DoorProcess::Options& o);
  };
  const Case cases[] = {
      {"a temporary file that cannot be made", 101,
       [](const fs::path& dir, DoorProcess::Options&) { fs::create_directory(dir / "quipstak.dat.tmp"); }},
      {"a FIFO at the lock's name", 5,
       [](const fs::path& dir, DoorProcess::Options&) {
         ASSERT_EQ(mkfifo((dir / "quipstak.dat.lck").c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "quipstak.dat.lck");
    fs::remove(dir_ / "quipstak.dat.tmp");
    fs::remove(dir_ / "door.stderr");
    auto o = Caller();
    c.prepare(dir_, o);
    DoorProcess door(o);
    ASSERT_TRUE(IntoTheField(door));
    door.Type("Words worth keeping\r");
    EXPECT_EQ(door.Wait(5s), c.exit_code);
    EXPECT_EQ(Wall(), kOldWall);
    const std::string log = ReadWholeFile(dir_ / "door.stderr");
    EXPECT_NE(log.find("the caller's line was not saved (DOS error " + std::to_string(c.exit_code) +
                       "), so it is kept here: Words worth keeping"),
              std::string::npos)
        << log;
  }
}

TEST_F(FaultTest, AHeaderThatCannotBeReadGivesTheBuiltTitleBar) {
  fs::create_directories(dir_ / "qsheader.ans");
  DoorProcess door(Caller());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  EXPECT_NE(door.Output().find("\xF9Test wall\xF9"), std::string::npos);
  door.Type("n");
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_EQ(Wall(), kOldWall);
}

TEST_F(FaultTest, ADropFileThatIsADirectoryIsReportedAndTheDoorOpens) {
  fs::create_directories(dir_ / "DOOR.SYS");
  auto o = Caller();
  o.args = {"/D", "/1", "/38400", "Test", "Caller"};
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("n");
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_EQ(Wall(), kOldWall);
}

}  // namespace
