// The bulletin door on the scripted PC: a remote caller's keys go in, the
// bytes the caller receives and the exit code come out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bulletins.h"
#include "door/door.h"
#include "platform/scripted_pc.h"

namespace {

namespace fs = std::filesystem;

class BulletinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("bulletins-test-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::current_path(dir_);
    pc::SetMachine(&pc_);
    pc::SetExitProc(nullptr);
  }
  void TearDown() override {
    if (Door.ScreenModelReady) FreeScreenModel();
    pc::SetExitProc(nullptr);
    pc::SetMachine(nullptr);
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  // Runs a call on COM1 at 38400 with the switches given; the caller types
  // one key of the script each time the door has read the one before, and
  // hangs up when the script runs out, so no test can hang. The exit code.
  int Call(std::vector<const char*> args, std::string script) {
    args.insert(args.begin(), "BULLETIN.EXE");
    for (const char* a : {"/1", "/38400", "Jane", "Caller"}) args.push_back(a);
    pc::SetCommandLine(static_cast<int>(args.size()), args.data());
    pc_.on_key_poll = [script](pc::ScriptedPC& pc) mutable {
      if (!pc.line_in.empty() || !pc.carrier) return;
      if (script.empty()) {
        pc.carrier = false;
        return;
      }
      pc.line_in.push_back(static_cast<uint8_t>(script.front()));
      script.erase(0, 1);
    };
    pc_.carrier = true;
    pc_.line_in.clear();
    pc_.line_out.clear();
    if (Door.ScreenModelReady) FreeScreenModel();
    Door = DoorState{};
    InitDoor();
    try {
      RunBulletins();
    } catch (const pc::Halted& h) {
      return h.exit_code;
    }
    return -1;
  }

  pc::ScriptedPC pc_;
  fs::path old_dir_, dir_;
};

std::string Count(const std::string& text, int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += text + std::to_string(i) + "\r\n";
  return s;
}

TEST_F(BulletinsTest, MenuShowsTheListAndABulletinWithItsColours) {
  Write("bulletins.lst", "news.ans The news\r\nrules.ans House rules\n");
  Write("NEWS.ANS", "\x1b[1;31mHot\x1b[0m off the press\r\n");
  EXPECT_EQ(Call({}, "1 q"), 0);
  const std::string& out = pc_.line_out;
  EXPECT_NE(out.find("1  The news"), std::string::npos);
  EXPECT_NE(out.find("2  House rules"), std::string::npos);
  // The file's own sequences reach the caller as they stand.
  EXPECT_NE(out.find("\x1b[1;31mHot"), std::string::npos);
  EXPECT_NE(out.find("-- End --"), std::string::npos);
  EXPECT_NE(out.find("Thanks for reading, Jane."), std::string::npos);
}

TEST_F(BulletinsTest, PagerStopsAtAFullScreenUnlessTheDoorsSwitchSaysNot) {
  Write("bulletins.lst", "long.txt A long one\n");
  Write("long.txt", Count("line ", 50));
  struct Case {
    std::vector<const char*> switches;
    std::string keys;
    bool last_line_sent;
    size_t pauses;
  };
  const Case cases[] = {
      {{}, "1q", false, 1},            // Q at the first pause stops the bulletin
      {{}, "1   q", true, 2},          // three pages and the end
      {{"/C"}, "1 q", true, 0},        // no pager with the door's own switch
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.switches, c.keys), 0);
    const std::string& out = pc_.line_out;
    EXPECT_EQ(out.find("line 50") != std::string::npos, c.last_line_sent) << c.keys;
    size_t pauses = 0;
    for (size_t at = out.find("-- More --"); at != std::string::npos; at = out.find("-- More --", at + 1)) ++pauses;
    EXPECT_EQ(pauses, c.pauses) << c.keys;
    // 24 rows: the first page holds 23 lines before the question.
    EXPECT_LT(out.find("line 23\r\n"), out.find("-- More --")) << c.keys;
  }
}

TEST_F(BulletinsTest, EndsWithExitCodeZeroWhenTheCallerHangsUpOrNothingIsThere) {
  Write("bulletins.lst", "news.ans The news\n");
  EXPECT_EQ(Call({}, ""), 0);  // carrier lost at the menu
  EXPECT_NE(pc_.line_out.find("1  The news"), std::string::npos);

  fs::remove("bulletins.lst");
  EXPECT_EQ(Call({}, ""), 0);
  EXPECT_NE(pc_.line_out.find("No bulletins today."), std::string::npos);
}

TEST_F(BulletinsTest, TheSysopsHotKeysActWhileTheMenuWaits) {
  Write("bulletins.lst", "news.ans The news\n");
  pc_.PressKey(0, 73);  // PgUp: a minute more
  EXPECT_EQ(Call({"/T30"}, "q"), 0);
  EXPECT_EQ(Door.SecondsLeft, 31 * 60);
}

TEST_F(BulletinsTest, UsageScreenListsTheDoorsOwnSwitch) {
  const char* argv[] = {"BULLETIN.EXE"};
  pc::SetCommandLine(1, argv);
  Door = DoorState{};
  InitDoor();
  EXPECT_THROW(RunBulletins(), pc::Halted);
  bool listed = false;
  for (int row = 0; row < 25; ++row) {
    if (pc_.ScreenRowTrimmed(row).find("/C => show bulletins without pausing") != std::string::npos) listed = true;
  }
  EXPECT_TRUE(listed);
}

}  // namespace
