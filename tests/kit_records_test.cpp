// Records on a door's data file and the shared table of the best scores:
// fields that can hold nothing that breaks the file, scores in their place
// best first, and the table as the caller sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

TEST(KitRecords, FieldsGoInAndComeBackAndTypedTextCannotSplitThem) {
  const kit::RecordFormat tabs;
  const std::vector<kit::Record> records = {{"Jane", "pizza"}, {"Bob\tby tab", "tacos\r\nQ\tnone"}, {"", "x"}};
  const std::string text = kit::WriteRecords(records, tabs);
  EXPECT_EQ(text, "Jane\tpizza\nBob by tab\ttacos  Q none\n\tx\n");
  EXPECT_EQ(kit::ReadRecords(text, tabs),
            (std::vector<kit::Record>{{"Jane", "pizza"}, {"Bob by tab", "tacos  Q none"}, {"", "x"}}));
  // The last of a counted set of fields keeps the separator; blank lines
  // and a carriage return before the line feed are passed over.
  const kit::RecordFormat two{' ', 2};
  EXPECT_EQ(kit::ReadRecords("70 Jane Caller\r\n\n60 Bob\n", two),
            (std::vector<kit::Record>{{"70", "Jane Caller"}, {"60", "Bob"}}));
  EXPECT_EQ(kit::WriteRecords({{"7 0", "Jane Caller"}}, two), "7_0 Jane Caller\n");
  // One field: a file of whole lines.
  EXPECT_EQ(kit::ReadRecords("one\ttwo\n\nthree\n", {.fields = 1}),
            (std::vector<kit::Record>{{"one\ttwo"}, {"three"}}));
}

TEST(KitRecords, AScoreTakesItsPlaceAfterEqualOnesAndTheTableKeepsItsSize) {
  ScriptedCall call;
  call.ScratchDirectory();
  call.WriteFile("best.dat", "50 Bob the Builder\nnot a score\n70 Jane\n 5 blank first\n");
  static std::vector<size_t> places;
  static std::vector<kit::Score> table;
  places.clear();
  call.Run([] {
    OpenDoor("SCORES");
    const kit::ScoreTable best("best.dat", 4);
    for (const auto& [name, points] : std::vector<std::pair<const char*, long>>{
             {"Ann", 50}, {"Max", 60}, {"Late", 10}, {"Top", 80}, {"Tie", 50}}) {
      const kit::ScoreTable::Added added = best.Add(name, points);
      EXPECT_EQ(added.error, 0);
      places.push_back(added.place);
    }
    table = best.Read();
  });
  EXPECT_EQ(places, (std::vector<size_t>{3, 2, 0, 1, 0}));
  EXPECT_EQ(table, (std::vector<kit::Score>{{80, "Top"}, {70, "Jane"}, {60, "Max"}, {50, "Bob the Builder"}}));
  EXPECT_EQ(call.ReadFile("best.dat"), "80 Top\n70 Jane\n60 Max\n50 Bob the Builder\n");
}

TEST(KitRecords, TheTableShowsPlacesNamesAndPointsInColumns) {
  ScriptedCall call;
  call.Run([] {
    OpenDoor("SCORES");
    ClearScreen();
    kit::ShowScores({});
    kit::ShowScores({{120, "Jane Caller"}, {7, "A name far longer than the column it has"}},
                    {.name_width = 12, .empty = ""});
  });
  EXPECT_EQ(call.ScreenRow(0), "Nobody has played yet.");
  EXPECT_EQ(call.ScreenRow(1), "  1. Jane Caller     120");
  EXPECT_EQ(call.ScreenRow(2), "  2. A name far l      7");
  EXPECT_TRUE(call.WasSent("\x1b[1;33m  1. "));
}

}  // namespace
