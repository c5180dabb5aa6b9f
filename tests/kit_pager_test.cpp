// A door's own lines a page at a time: the question at the caller's rows,
// lines that wrap counted as the rows they take, Q to stop and N to go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(KitPager, LinesStopAtEveryPageOfTheCallersRows) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int lines;
    size_t wide_every;  // every so many lines is 100 columns wide (two rows)
    std::string keys;
    size_t questions;
    bool last_shown;
    kit::Shown shown;
  };
  const Case cases[] = {
      {"a page and a bit", {"/1", "/38400", "Jane"}, 30, 0, " ", 1, true, kit::Shown::kWhole},
      {"stopped", {"/1", "/38400", "Jane"}, 50, 0, "q", 1, false, kit::Shown::kStopped},
      {"non-stop", {"/1", "/38400", "Jane"}, 100, 0, "n", 1, true, kit::Shown::kWhole},
      {"15 rows", {"/1", "/38400", "/L15", "Jane"}, 30, 0, "  ", 2, true, kit::Shown::kWhole},
      // Each wide line takes two rows: 23 rows are 12 lines, not 23.
      {"wrapped", {"/1", "/38400", "Jane"}, 20, 1, " ", 1, true, kit::Shown::kWhole},
      {"hung up", {"/1", "/38400", "Jane"}, 50, 0, "", 1, false, kit::Shown::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static std::vector<std::string> lines;
    static kit::Shown shown;
    lines.clear();
    for (int i = 1; i <= c.lines; ++i) {
      const bool wide = c.wide_every != 0 && i % c.wide_every == 0;
      lines.push_back("|14line " + std::to_string(i) + (wide ? std::string(100, '.') : ""));
    }
    ScriptedCall call;
    call.Args(c.args).Type(c.keys);
    call.Run([] {
      OpenDoor("PAGEDOOR");
      ClearScreen();
      shown = kit::ShowLines(lines);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Count(call.Sent(), "-- More --"), c.questions);
    EXPECT_EQ(call.WasSent("line " + std::to_string(c.lines) + (c.wide_every ? "." : "\r")), c.last_shown);
    EXPECT_FALSE(call.WasSent("|14"));  // codes are colours
  }
}

TEST(KitPager, TheQuestionComesAtTheFullPageAndLeavesItsRow) {
  ScriptedCall call;
  call.Args({"/1", "/38400", "/L15", "Jane"}).WaitFor("-- More --").Type(" ");
  call.Run([] {
    OpenDoor("PAGEDOOR");
    ClearScreen();
    kit::Pager pager;
    for (int i = 1; i <= 20; ++i) {
      if (!pager.Line("{} of {}", i, 20)) break;
    }
  });
  const std::string sent = call.Sent();
  // 14 rows of 15 hold the text; the question comes on the fifteenth.
  const size_t question = sent.find("-- More --");
  ASSERT_NE(question, std::string::npos);
  EXPECT_NE(sent.rfind("14 of 20", question), std::string::npos);
  EXPECT_EQ(sent.rfind("15 of 20", question), std::string::npos);
  EXPECT_NE(sent.find("20 of 20", question), std::string::npos);
  EXPECT_EQ(call.Screen().find("-- More --"), std::string::npos);
}

}  // namespace
