// The visitor book on the scripted PC, as a 1.1 door tests itself: the
// visits file after each call and how the call ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/door.h"
#include "platform/scripted_pc.h"
#include "visits.h"

namespace {

namespace fs = std::filesystem;

class VisitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("visits-test-" + std::to_string(getpid()) + "-" +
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

  // One local call by the caller named; the exit code.
  int Call(const char* first, const char* last) {
    const char* args[] = {"VISITS.EXE", "/0", first, last};
    pc::SetCommandLine(4, args);
    pc_.line_out.clear();
    if (Door.ScreenModelReady) FreeScreenModel();
    Door = DoorState{};
    InitDoor();
    try {
      RunVisits();
    } catch (const pc::Halted& h) {
      return h.exit_code;
    }
    return 0;
  }

  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  pc::ScriptedPC pc_;
  fs::path old_dir_, dir_;
};

TEST_F(VisitsTest, EachCallCountsTheCallersVisitAndSaysSoAsTheCallsEnd) {
  EXPECT_EQ(Call("Jane", "Caller"), 0);
  EXPECT_EQ(pc_.call_end, "visit 1 counted");
  EXPECT_EQ(Call("Sam", "Sysop"), 0);
  EXPECT_EQ(Call("Jane", "Caller"), 0);
  EXPECT_EQ(pc_.call_end, "visit 2 counted");
  EXPECT_EQ(Read("VISITS.DAT"), "Sam Sysop 1\nJane Caller 2\n");
  // The end went to the PC as the call's end, not as a line of the log.
  EXPECT_EQ(pc_.standard_error.find("call ended"), std::string::npos);
}

TEST_F(VisitsTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  std::ofstream("visits.dat") << "Jane Caller 41\n";
  EXPECT_EQ(Call("Jane", "Caller"), 0);
  EXPECT_EQ(Read("visits.dat"), "Jane Caller 42\n");
  EXPECT_FALSE(fs::exists("VISITS.DAT"));
}

TEST_F(VisitsTest, AFileMarkedReadOnlyIsLeftAsItWasAndTheCallSaysSo) {
  std::ofstream("VISITS.DAT") << "Jane Caller 3\n";
  chmod("VISITS.DAT", 0444);
  EXPECT_EQ(Call("Jane", "Caller"), 0);
  EXPECT_EQ(Read("VISITS.DAT"), "Jane Caller 3\n");
  EXPECT_EQ(pc_.call_end, "visitor book not written");
}

}  // namespace
