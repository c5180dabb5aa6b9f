// The fixture a door's tests run whole calls with: the drop files it writes
// are read by the library as a BBS's would be, files are read back, any
// callable runs as the door, and a known seed gives known numbers.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::DropCaller;
using kit::testing::DropFile;
using kit::testing::ScriptedCall;

TEST(KitFixture, EachDropFileGivesTheDoorTheCallerItWasMadeFrom) {
  struct Case {
    DropFile kind;
    DropCaller caller;
    const char* user_name;  // the name the caller is shown by
  };
  const Case cases[] = {
      {DropFile::kDoorSys, {.name = "JOHN Q PUBLIC", .level = 100, .alias = "Quill", .node = 3}, "John Q Public"},
      {DropFile::kDoor32Sys, {.name = "Mary Smith", .level = 250, .alias = "Marz", .node = 12, .ansi = false},
       "Marz"},
      {DropFile::kDorinfo, {.name = "ANN LEE", .level = 5, .node = 2, .minutes = 7}, "Ann Lee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_name);
    ScriptedCall call;
    call.ScratchDirectory();
    int level = -1;
    int node = -1;
    bool ansi = false;
    int minutes = -1;
    std::string user;
    call.UseDropFile(c.kind, c.caller);
    EXPECT_EQ(call.Run([&] {
      OpenDoor("DROPTEST");
      level = kit::Caller().SecurityLevel.value_or(-1);
      node = Door.LineNumber;
      ansi = Door.AnsiEnabled;
      minutes = Door.TimeLimitMinutes;
      user = Door.UserName.str();
    }), 0);
    EXPECT_EQ(user, c.user_name);
    EXPECT_EQ(level, c.caller.level);
    // DORINFOn.DEF names no node; the switch that reads it does.
    EXPECT_EQ(node, c.caller.node);
    EXPECT_EQ(ansi, c.caller.ansi);
    EXPECT_EQ(minutes, c.caller.minutes);
  }
}

TEST(KitFixture, FilesAreReadBackAndASeedGivesTheSameNumbersEachRun) {
  ScriptedCall call;
  call.ScratchDirectory();
  EXPECT_EQ(call.ReadFile("nothing.dat"), std::nullopt);
  std::vector<uint32_t> numbers[2];
  for (auto& drawn : numbers) {
    call.Seed(42).Run([&drawn] {
      OpenDoor("SEEDTEST");
      for (int i = 0; i < 5; ++i) drawn.push_back(RandomBelow(1000));
      kit::DataFile("drawn.dat").Update([&](std::string& text) {
        text += std::to_string(drawn.front()) + "\n";
        return true;
      });
    });
  }
  EXPECT_EQ(numbers[0], numbers[1]);
  const std::string first = std::to_string(numbers[0].front()) + "\n";
  EXPECT_EQ(call.ReadFile("drawn.dat"), first + first);
}

// An entry run alone that never opens the door has no time: its call ends
// before the script's first key, and the fixture says why instead of passing
// a test whose script never ran.
TEST(KitFixture, AnEntryThatNeverOpensTheDoorIsNamedAsTheReasonTheScriptDidNotRun) {
  const kit::DoorInfo door{.title = "KEYTEST", .program_name = "Key test", .program_version = "1.0"};
  const auto entry = [] { kit::PrintLine("You pressed {}", kit::KeyText(kit::WaitKey())); };
  ScriptedCall alone;
  alone.Type("x");
  alone.Run(entry);
  EXPECT_NE(alone.Failure().find("never opened"), std::string::npos) << alone.Failure();
  EXPECT_FALSE(alone.WasSent("You pressed"));

  ScriptedCall opened;
  opened.Type("x");
  EXPECT_EQ(opened.Run(door, entry), 0);
  EXPECT_EQ(opened.Failure(), "");
  EXPECT_TRUE(opened.WasSent("You pressed x"));
}

}  // namespace
