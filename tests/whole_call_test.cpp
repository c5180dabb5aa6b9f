// Whole calls against the built door, with the caller on a pty: what the
// caller sees from the banner to the credit line, and what the wall holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <memory>

#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three lines, each ended by CR LF. The tests compare the wall byte for byte and count its line
// feeds, so a change here also changes the 23 expected of the twenty doors.
const std::string kOldWall = "First line\r\nSecond line\r\nThird line\r\n";
const std::string kCredit = "Quipstack v1.1 written by ";

class WholeCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, false, 10);
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << kOldWall;
  }

  DoorProcess::Options Caller() const {
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Test", "Caller"};
    return o;
  }

  // In the order the caller sees them.
  static void ExpectInOrder(const std::string& output, const std::vector<std::string>& texts) {
    // The search resumes where the last match ended, so a text that shows up only before its
    // predecessor counts as missing.
    size_t at = 0;
    for (const std::string& t : texts) {
      const size_t found = output.find(t, at);
      // A fatal assertion in a helper returns from the helper alone: the test is marked failed,
      // but its later checks still run.
      ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << t;
      at = found + t.size();
    }
  }

  std::string Wall() const { return ReadWholeFile(dir_ / "quipstak.dat"); }

  // Must stay above dir_, which is initialised from it: members are built in the order they are
  // declared.
  ScratchDir scratch_{"qs-call"};
  const fs::path dir_ = scratch_.Path();
};

TEST_F(WholeCallTest, ACallerAddsALineWithACorrection) {
  DoorProcess door(Caller());
  ASSERT_TRUE(door.WaitFor("Yes", 5s)) << door.Output();
  door.Type("y");
  ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s));
  // The backspace takes back the "o": "Helo" becomes "Hel", and "lo there" makes it "Hello there".
  // The wall must hold the corrected text, not the keys as typed.
  door.Type("Helo\x08lo there\r");
  ASSERT_TRUE(door.WaitFor(kCredit, 5s)) << door.Output();
  EXPECT_EQ(door.Wait(3s), 0);
  ExpectInOrder(door.Output(), {"ONELINER - Quipstack", "\xF9Test wall\xF9", "First line", "Third line",
                                "Add a one-liner?", "Yes", "Enter your one-liner:", "Oneliner has been added!",
                                kCredit});
  EXPECT_EQ(Wall(), kOldWall + "Hello there\r\n");
}

TEST_F(WholeCallTest, ACallerOnASerialPortNamedByTheDropFile) {
  std::string doorsys = ReadWholeFile(fs::path(QS_SOURCE_DIR) / "tests/fixtures/dropfiles/doorsys_full.sys");
  // Makes sure the fixture starts with the five characters that the next line overwrites.
  ASSERT_EQ(doorsys.rfind("COM2:", 0), 0u);
  doorsys.replace(0, 5, "COM1:");
  std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << doorsys;
  auto o = Caller();
  o.line = "pty";
  // No name or port is passed here, unlike in Caller(): they have to come from DOOR.SYS.
  o.args = {"/D"};
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 5s)) << door.Output();
  // Enter alone accepts the Yes on offer, as "y" does.
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s));
  door.Type("Via the port\r");
  ASSERT_TRUE(door.WaitFor(kCredit, 5s)) << door.Output();
  EXPECT_EQ(door.Wait(3s), 0);
  EXPECT_EQ(Wall(), kOldWall + "Via the port\r\n");
}

TEST_F(WholeCallTest, ACallerWhoAnswersNoLeavesTheWall) {
  DoorProcess door(Caller());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("n");
  ASSERT_TRUE(door.WaitFor(kCredit, 5s)) << door.Output();
  EXPECT_EQ(door.Wait(3s), 0);
  ExpectInOrder(door.Output(), {"Yes", "No ", kCredit});
  EXPECT_EQ(Wall(), kOldWall);
}

TEST_F(WholeCallTest, ACallerWhoHangsUpEndsTheDoorAtOnceAndLosesNothing) {
  struct Case {
    const char* where;
    std::string typed;  // after the question; empty: hang up at the question
    std::string wall;
  };
  const std::vector<Case> cases = {
      {"at the question", "", kOldWall},
      {"in the field", "Half a li", kOldWall + "Half a li\r\n"},
  };
  for (const Case& c : cases) {
    // Both cases share one directory, so the line the door saves in one must not carry over into
    // the next.
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << kOldWall;
    DoorProcess door(Caller());
    ASSERT_TRUE(door.WaitFor("Yes", 5s)) << c.where;
    if (!c.typed.empty()) {
      door.Type("y");
      ASSERT_TRUE(door.WaitFor("\xF9\xF9\xF9", 5s)) << c.where;
      door.Type(c.typed);
      // Waits until the typed text has come back in the output, so that the hang-up cannot
      // overtake keys the door has yet to read.
      ASSERT_TRUE(door.WaitFor(c.typed, 5s)) << c.where;
    }
    door.HangUp();
    // Well before the five seconds a door that waited out the line's drain
    // would take, however busy the machine.
    EXPECT_EQ(door.Wait(4s), 0) << c.where;
    EXPECT_EQ(Wall(), c.wall) << c.where;
  }
}

TEST_F(WholeCallTest, TwentyDoorsAddingAtOnceLoseNoLine) {
  WriteTestConfig(dir_, false, 40);
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int i = 0; i < 20; ++i) {
    auto o = Caller();
    o.args = {"/1", "/38400", "Node", std::to_string(i)};
    doors.push_back(std::make_unique<DoorProcess>(o));
  }
  // Every door is brought to its open field before any gets its Enter. Finishing them one by one
  // would never make their writes to the wall compete.
  for (auto& d : doors) {
    ASSERT_TRUE(d->WaitFor("Yes", 10s));
    d->Type("y");
  }
  for (auto& d : doors) ASSERT_TRUE(d->WaitFor("\xF9\xF9\xF9", 10s));
  // Every caller presses Enter at the same moment.
  for (size_t i = 0; i < doors.size(); ++i) doors[i]->Type("Line from node " + std::to_string(i) + "\r");
  for (auto& d : doors) EXPECT_EQ(d->Wait(15s), 0);
  const std::string wall = Wall();
  EXPECT_EQ(wall.rfind(kOldWall, 0), 0u) << "the old lines come first";
  for (int i = 0; i < 20; ++i) {
    // The doors may finish in any order, so each line is looked for anywhere. The line end keeps
    // "node 1" from matching "node 10".
    EXPECT_NE(wall.find("Line from node " + std::to_string(i) + "\r\n"), std::string::npos) << i;
  }
  // 3 old lines and 20 new ones: a line written twice would pass the searches above but not this
  // count.
  EXPECT_EQ(std::count(wall.begin(), wall.end(), '\n'), 23) << "whole lines only";
}

}  // namespace
