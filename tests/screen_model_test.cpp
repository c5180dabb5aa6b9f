/*
 * Checks the door's model of the caller's screen, a linked list of lines with characters and
 * attributes, against the local screen and the bytes sent to the caller. Tests that need a caller
 * start with OpenForCaller, which also builds the model; the two allocation tests call
 * AllocScreenModel directly. Cursor moves, printing, line feeds and erases must then change the
 * model and the local screen in step, which ExpectModelMatchesLocal compares. An allocation made
 * to fail beforehand leaves the door without a model, and the same output routines then have to
 * work from the local screen.
 */
#include <string>
#include <vector>

#include "door/screen/screen_model_hooks.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

class ScreenModelTest : public DoorTest {};

TEST_F(ScreenModelTest, ModelIsBuiltBlankWithOneLinePerCallerRow) {
  Door.UserRows = 24;
  AllocScreenModel();
  ASSERT_TRUE(Door.ScreenModelReady);
  EXPECT_EQ(Internals.CursorLine, Internals.TopLine);
  EXPECT_EQ(Door.CurrentAttr, 15);
  EXPECT_EQ(Door.CursorCol, 0);
  EXPECT_EQ(Door.CursorRow, 0);
  int rows = 0;
  for (const ScreenLine* line = Internals.TopLine; line != nullptr; line = line->Next, ++rows) {
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(line->Chars[col], ' ');
      ASSERT_EQ(line->Attrs[col], 7);
    }
  }
  EXPECT_EQ(rows, 24);
  EXPECT_TRUE(pc_.line_out.empty());
}

// The three values fail the first, a middle and the last of the 24 lines. Even when 23 lines were
// already obtained, both pointers must end null, so no partial list can be walked.
TEST_F(ScreenModelTest, FailedLineAllocationLeavesNoModel) {
  for (int fail_at : {1, 10, 24}) {
    SCOPED_TRACE(fail_at);
    Door.UserRows = 24;
    FailScreenLineAllocationAt = fail_at;
    AllocScreenModel();
    EXPECT_FALSE(Door.ScreenModelReady);
    EXPECT_EQ(Internals.TopLine, nullptr);
    EXPECT_EQ(Internals.CursorLine, nullptr);
  }
}

TEST_F(ScreenModelTest, PlaceCursorClampsToTheCallersScreen) {
  OpenForCaller();
  struct Case {
    uint8_t row, col, want_row, want_col;
  } cases[] = {{5, 7, 5, 7}, {23, 79, 23, 79}, {24, 80, 23, 79}, {200, 255, 23, 79}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    // The casts make the uint8_t coordinates print as numbers instead of characters.
    SCOPED_TRACE(testing::Message() << int(c.row) << "," << int(c.col));
    PlaceCursor(c.row, c.col);
    EXPECT_EQ(Door.CursorRow, c.want_row);
    EXPECT_EQ(Door.CursorCol, c.want_col);
    EXPECT_EQ(Internals.CursorLine, ModelLine(c.want_row));
    EXPECT_EQ(Door.LocalRow, c.want_row);
    EXPECT_EQ(Door.LocalCol, c.want_col);
    EXPECT_EQ(pc_.video.CursorRow(), c.want_row);
  }
  EXPECT_TRUE(pc_.line_out.empty());
}

TEST_F(ScreenModelTest, PlaceCursorScrollsTheLocalAreaWhenTheLocalRowRunsOut) {
  OpenForCaller();
  // The local cursor stands 2 rows above the local bottom (23) while the
  // caller's is on row 0: an offset of 21.
  PlaceCursor(0, 0);
  // Row 5 would need local row 5 + 21 = 26, which is 3 below the bottom row 23. The area scrolls
  // up by 3, so the 'M' on row 10 ends on row 7 and the local cursor stops on 23.
  Door.LocalRow = 21;
  pc_.video.At(10, 0).ch = 'M';
  pc_.ClearLog();
  PlaceCursor(5, 3);
  EXPECT_EQ(pc_.CountCallsAX(0x10, 0x0603), 1u);  // one scroll by 3
  EXPECT_EQ(pc_.CharAt(7, 0), 'M');
  EXPECT_EQ(Door.LocalRow, 23);
  EXPECT_EQ(Door.CursorRow, 5);
  // The offset has shrunk to 18 and moves stay in step with it.
  PlaceCursor(2, 3);
  EXPECT_EQ(Door.LocalRow, 20);
}

TEST_F(ScreenModelTest, BottomRowRotatesTheModelByRelinkingTheTopLine) {
  OpenForCaller();
  WriteAt(0, 0, "top row");
  WriteAt(1, 0, "second row");
  const ScreenLine* old_top = Internals.TopLine;
  PlaceCursor(23, 0);
  // 30 differs from the 7 that the model's lines are built with, so a recycled line that kept its
  // old attributes would be noticed.
  Door.CurrentAttr = 30;
  Door.LocalAttr = 30;
  TakeSent();
  // The eightieth character lands in column 79 of the bottom row and forces the scroll, which is
  // why the x's are found on row 22 and the cursor on an empty row 23.
  for (int i = 0; i < 80; ++i) PutPrintable('x');

  EXPECT_EQ(Door.CursorRow, 23);
  EXPECT_EQ(Door.CursorCol, 0);
  EXPECT_EQ(Internals.CursorLine, old_top);  // recycled, not copied
  EXPECT_EQ(ModelRowTrimmed(0), "second row");
  EXPECT_EQ(ModelRow(22), std::string(80, 'x'));
  EXPECT_EQ(ModelRowTrimmed(23), "");
  for (int col = 0; col < 80; ++col) ASSERT_EQ(ModelAttr(23, col), 30);
  // The relinked line still pointed at the old second line; unless its Next is cleared, the list
  // becomes a ring and a walk to null never ends.
  EXPECT_EQ(ModelLine(23)->Next, nullptr);
  // Nothing but the characters themselves went to the caller.
  EXPECT_EQ(Sent(), std::string(80, 'x'));
  ExpectModelMatchesLocal(pc_);
}

TEST_F(ScreenModelTest, LineFeedAndNewLineMoveBothCursorsAndSendTheirBytes) {
  OpenForCaller();
  WriteAt(3, 10, "ab");
  LineFeed();
  EXPECT_EQ(Door.CursorRow, 4);
  EXPECT_EQ(Door.CursorCol, 12);
  NewLine();
  EXPECT_EQ(Door.CursorRow, 5);
  EXPECT_EQ(Door.CursorCol, 0);
  // A line feed keeps the column, 10 + 2 = 12, and sends only \n; a new line returns to column 0
  // and sends \r\n.
  EXPECT_EQ(Sent(), "ab\n\r\n");
  ExpectModelMatchesLocal(pc_);
}

TEST_F(ScreenModelTest, EraseToEolAndEraseAllBlankInTheCurrentColour) {
  OpenForCaller();
  WriteAt(2, 0, std::string(80, 'q'));
  WriteAt(5, 0, "keep this");
  PlaceCursor(5, 4);
  Door.CurrentAttr = 0x1E;
  Door.LocalAttr = 0x1E;
  // The erase includes the cursor's own column: columns 0 to 3 keep "keep" in colour 7, and 4 to
  // 79 turn blank in 0x1E.
  EraseToEol();
  EXPECT_EQ(ModelRowTrimmed(5), "keep");
  EXPECT_EQ(ModelAttr(5, 3), 7);
  EXPECT_EQ(ModelAttr(5, 4), 0x1E);
  EXPECT_EQ(ModelAttr(5, 79), 0x1E);
  EXPECT_EQ(Door.CursorCol, 4);
  ExpectModelMatchesLocal(pc_);

  EraseAll();
  EXPECT_EQ(Door.CursorRow, 0);
  EXPECT_EQ(Door.CursorCol, 0);
  EXPECT_EQ(Internals.CursorLine, Internals.TopLine);
  for (int row = 0; row < 24; ++row) {
    ASSERT_EQ(ModelRowTrimmed(row), "");
    ASSERT_EQ(ModelAttr(row, 40), 0x1E);
  }
  // Both erases change only the model and the local screen; the caller has received nothing but
  // the written text.
  EXPECT_EQ(Sent(), std::string(80, 'q') + "keep this");
  ExpectModelMatchesLocal(pc_);
}

// The wrap at the right margin, once with the model and once reading the
// local screen instead.
struct WrapCase {
  const char* name;
  std::string before;   // written from column 0 of row 0, up to column 78 or 79
  uint8_t arriving;     // the character written next
  std::string sent;     // what the caller receives for it
  std::string row0, row1;  // both rows afterwards, trailing blanks removed
  uint8_t col;          // the cursor afterwards, on row 1
};

class WordWrapTest : public DoorTest, public testing::WithParamInterface<bool> {};

TEST_P(WordWrapTest, WrapsTheWordBeforeTheMargin) {
  const bool with_model = GetParam();
  const std::string a58(58, 'a'), b20(20, 'b');
  // Each text fills columns 0 to 78, so the next character is due at column 79. With the space at
  // 58, 20 backspaces lead from 79 back to 59, 20 blanks wipe the word, and it is sent again on
  // the next row, leaving the cursor at 20 + 1 = 21. A space at 57 is too far back: the word stays
  // split and 'c' takes column 79. With the space at 78 there is no word to carry, so only the
  // line break precedes 'c'. An arriving space is simply printed at 79.
  const std::vector<WrapCase> cases = {
      {"space at 58", a58 + " " + b20, 'c', std::string(20, '\b') + std::string(20, ' ') + "\r\n" + b20 + "c",
       a58, b20 + "c", 21},
      {"space only at 57", std::string(57, 'a') + " " + std::string(21, 'b'), 'c', "c",
       std::string(57, 'a') + " " + std::string(21, 'b') + "c", "", 0},
      {"space at 78", std::string(78, 'a') + " ", 'c', "\r\nc", std::string(78, 'a'), "c", 1},
      {"space arriving at 79", std::string(79, 'a'), ' ', " ", std::string(79, 'a'), "", 0},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before OpenForCaller, which allocates the lines; failing the third one makes the
    // door open without a model.
    if (!with_model) FailScreenLineAllocationAt = 3;
    OpenForCaller();
    ASSERT_EQ(Door.ScreenModelReady, with_model);
    // The word is written in another colour; it comes back in the current one.
    for (char ch : c.before) {
      Door.CurrentAttr = Door.LocalAttr = ch == 'b' ? 14 : 7;
      PutPrintable(static_cast<uint8_t>(ch));
    }
    Door.CurrentAttr = Door.LocalAttr = 7;
    TakeSent();
    PutPrintable(c.arriving);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(pc_.ScreenRowTrimmed(0), c.row0);
    EXPECT_EQ(pc_.ScreenRowTrimmed(1), c.row1);
    EXPECT_EQ(Door.CursorRow, 1);
    EXPECT_EQ(Door.CursorCol, c.col);
    EXPECT_EQ(Door.LocalCol, c.col);
    EXPECT_EQ(Door.LocalRow, 1);
    // Only the first case carries a word over; its 20 letters and the 'c' fill columns 0 to 20.
    if (c.row1 == b20 + "c") {
      for (int col = 0; col < 21; ++col) ASSERT_EQ(pc_.AttrAt(1, col), 7);
    }
    if (with_model) {
      EXPECT_EQ(ModelRowTrimmed(0), c.row0);
      EXPECT_EQ(ModelRowTrimmed(1), c.row1);
      ExpectModelMatchesLocal(pc_);
      FreeScreenModel();
    }
    // Cleared so that the failure does not outlast this case; the next pass sets it again if it
    // runs without a model.
    FailScreenLineAllocationAt = 0;
    Restart();
  }
}

INSTANTIATE_TEST_SUITE_P(ModelOrNot, WordWrapTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "WithModel" : "WithoutModel";
                         });

TEST_F(ScreenModelTest, WithoutAModelTheLocalScreenStandsInForIt) {
  FailScreenLineAllocationAt = 1;
  OpenForCaller();
  ASSERT_FALSE(Door.ScreenModelReady);
  WriteAt(2, 0, "hello");
  Door.LocalAttr = 0x1E;
  // "hello" fills columns 0 to 4, so the '!' stands in column 5 and the caller's cursor moves on
  // to 6.
  PutPrintable('!');
  EXPECT_EQ(CharAt(1), 'e');
  EXPECT_EQ(AttrAt(5), 0x1E);
  // The read leaves the local cursor on the column it read.
  EXPECT_EQ(Door.LocalCol, 5);
  EXPECT_EQ(Door.CursorCol, 6);

  // Line feeds take the caller's row down to its bottom row and no further.
  PlaceCursor(22, 0);
  LineFeed();
  EXPECT_EQ(Door.CursorRow, 23);
  LineFeed();
  EXPECT_EQ(Door.CursorRow, 23);
  // A full bottom row still scrolls the local screen, moving the z's to row 22, while the caller's
  // row stays 23.
  for (int i = 0; i < 80; ++i) PutPrintable('z');
  EXPECT_EQ(Door.CursorRow, 23);
  EXPECT_EQ(Door.CursorCol, 0);
  EXPECT_EQ(Door.LocalRow, 23);
  EXPECT_EQ(pc_.ScreenRow(22), std::string(80, 'z'));

  EraseAll();
  EXPECT_EQ(Door.CursorRow, 0);
  EXPECT_EQ(pc_.ScreenRowTrimmed(22), "");
}

}  // namespace
