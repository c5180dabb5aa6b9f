// The local console on the scripted PC: the BIOS calls each primitive makes,
// and what the text area and the status row look like afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

// The registers on entry to one call of interrupt 0x10. The high byte of ax is the BIOS function.
struct BiosCall {
  uint16_t ax, bx, cx, dx;
};

class LocalConsoleTest : public DoorTest {
 protected:
  // Every cell of the screen gets a letter of its row and attribute 0x07,
  // so a scroll or a stray write shows.
  void FillScreen() {
    // On 25 rows the last text row is all X and the status row all Y, the letters the tests below
    // look for. After a scroll by one, row 0 shows B.
    for (int row = 0; row < pc_.video.Rows(); ++row) {
      for (int col = 0; col < pc_.video.Columns(); ++col) {
        pc_.video.At(row, col) = pc::Cell{static_cast<uint8_t>('A' + row), 7};
      }
    }
  }

  void ExpectCalls(const std::vector<BiosCall>& want, const std::string& what) {
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(pc_.calls.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      const pc::Registers& in = pc_.calls[i].in;
      EXPECT_EQ(pc_.calls[i].vector, 0x10) << what << " call " << i;
      EXPECT_EQ(in.ax, want[i].ax) << what << " call " << i << " AX";
      EXPECT_EQ(in.bx, want[i].bx) << what << " call " << i << " BX";
      EXPECT_EQ(in.cx, want[i].cx) << what << " call " << i << " CX";
      EXPECT_EQ(in.dx, want[i].dx) << what << " call " << i << " DX";
    }
  }
};

TEST_F(LocalConsoleTest, EachPrimitiveLoadsTheRegistersOfItsBiosCall) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<BiosCall> calls;
  };
  // With row 5, column 10 and attribute 0x1E, a scroll's window ends at DX 0x174F, row 23 and
  // column 79, so it stops above the status row. Function 09 leaves the cursor alone, so
  // LocalPutChar needs a second call to move it to 0x050B, row 5 and column 11. LocalClearToEol
  // writes 80 - 10 = 70 blanks. StatusWrite uses function 0A, which keeps the colours already
  // there.
  const std::vector<Case> cases = {
      {"LocalCursorInit", [] { LocalCursorInit(); }, {{0x0300, 0, 0, 0}}},
      {"LocalGrowRows", [] { LocalGrowRows(40); }, {{0x8000, 0, 0, 0x0028}}},
      {"LocalCharAt", [] { LocalCharAt(); }, {{0x0800, 0, 0, 0}}},
      {"LocalAttrAt", [] { LocalAttrAt(); }, {{0x0800, 0, 0, 0}}},
      {"LocalBeep", [] { LocalBeep(); }, {{0x0E07, 0, 0, 0}}},
      {"LocalScroll(3)", [] { LocalScroll(3); }, {{0x0603, 0x1E00, 0, 0x174F}}},
      {"LocalScroll(0)", [] { LocalScroll(0); }, {{0x0600, 0x1E00, 0, 0x174F}}},
      {"LocalSetCursor", [] { LocalSetCursor(7, 33); }, {{0x0200, 0, 0, 0x0721}}},
      {"LocalPutChar", [] { LocalPutChar('q'); }, {{0x0971, 0x001E, 1, 0}, {0x0200, 0, 0, 0x050B}}},
      {"LocalLineFeed", [] { LocalLineFeed(); }, {{0x0200, 0, 0, 0x060A}}},
      {"LocalNewLine", [] { LocalNewLine(); }, {{0x0200, 0, 0, 0x0600}}},
      {"LocalClearToEol at column 10", [] { LocalClearToEol(); }, {{0x0920, 0x001E, 70, 0}}},
      {"LocalClear", [] { LocalClear(); }, {{0x0600, 0x1E00, 0, 0x174F}, {0x0200, 0, 0, 0}}},
      {"StatusWrite", [] { StatusWrite(5, "ab"); },
       {{0x0200, 0, 0, 0x1805}, {0x0A61, 0, 1, 0}, {0x0200, 0, 0, 0x1806}, {0x0A62, 0, 1, 0}}},
      {"StatusWrite of an empty text", [] { StatusWrite(5, ""); }, {}},
      {"StatusFill", [] { StatusFill(112); }, {{0x0200, 0, 0, 0x1800}, {0x0920, 0x0070, 80, 0}}},
  };
  for (const Case& c : cases) {
    // The primitives move these fields, so each case starts again from the same position and
    // colour.
    Door.LocalRow = 5;
    Door.LocalCol = 10;
    Door.LocalAttr = 0x1E;
    pc_.ClearLog();
    c.run();
    ExpectCalls(c.calls, c.what);
  }
}

// A screen that may grow gains rows at the bottom and keeps what it shows;
// it never shrinks, stops at its limit, and a fixed one stays as it is.
TEST_F(LocalConsoleTest, GrowingAddsBlankRowsBelowAndMovesTheStatusRowDown) {
  struct Case {
    // The most rows the screen can have in all; 0 is a screen that cannot grow.
    int grow_limit;
    // Text rows, without the status row: asking for 40 gives 41.
    uint8_t asked;
    int rows;  // after the call
  };
  const std::vector<Case> cases = {
      {61, 40, 41}, {61, 99, 61}, {61, 24, 25}, {0, 40, 25}, {30, 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.grow_limit) + ", asked " + std::to_string(c.asked));
    // The case before may have left more rows, so the screen goes back to 25 before the door
    // starts on it again.
    pc_.video.Resize(25, 80);
    pc_.video.grow_limit = c.grow_limit;
    Restart();
    FillScreen();
    pc_.video.SetCursor(7, 9);
    LocalGrowRows(c.asked);
    ASSERT_EQ(pc_.video.Rows(), c.rows);
    // LocalRows counts text rows only, one less than the screen has.
    EXPECT_EQ(Door.LocalRows, c.rows - 1);
    EXPECT_EQ(pc_.video.CursorRow(), 7);
    EXPECT_EQ(pc_.video.CursorCol(), 9);
    for (int row = 0; row < c.rows; ++row) {
      const std::string want = row < 25 ? std::string(80, static_cast<char>('A' + row)) : "";
      EXPECT_EQ(pc_.ScreenRowTrimmed(row), want) << "row " << row;
    }
  }
  // No shrinking back: a second, smaller request leaves the rows.
  LocalGrowRows(26);
  // The last case stopped at 30 rows; 26 text rows would need only 27.
  EXPECT_EQ(pc_.video.Rows(), 30);
  EXPECT_EQ(Door.LocalRows, 29);
}

TEST_F(LocalConsoleTest, CursorInitTakesOverTheBiosCursorInGrey) {
  pc_.video.SetCursor(12, 41);
  // A colour other than grey, so that the 7 below can only come from the call.
  Door.LocalAttr = 0x4F;
  LocalCursorInit();
  EXPECT_EQ(Door.LocalRow, 12);
  EXPECT_EQ(Door.LocalCol, 41);
  EXPECT_EQ(Door.LocalAttr, 7);
}

TEST_F(LocalConsoleTest, ACharacterInTheLastColumnOfTheLastTextRowScrollsOnlyTheTextArea) {
  FillScreen();
  Door.LocalRow = 23;
  Door.LocalCol = 79;
  Door.LocalAttr = 0x1E;
  LocalSetCursor(23, 79);
  LocalPutChar('Z');

  // The text moved up by one row, so the old row 1 is now at the top.
  EXPECT_EQ(pc_.ScreenRow(0), std::string(80, 'B'));
  // Z was drawn on row 23 before the scroll and went up with that row.
  EXPECT_EQ(pc_.ScreenRow(22), std::string(79, 'X') + "Z");
  // The row that came in takes the current colour, not the 0x07 of the old text.
  for (int col = 0; col < 80; ++col) {
    ASSERT_EQ(pc_.video.At(23, col), (pc::Cell{' ', 0x1E})) << col;
  }
  EXPECT_EQ(pc_.ScreenRow(24), std::string(80, 'Y')) << "the status row stays";
  EXPECT_EQ(Door.LocalRow, 23);
  EXPECT_EQ(Door.LocalCol, 0);
  EXPECT_EQ(pc_.video.CursorRow(), 23);
  EXPECT_EQ(pc_.video.CursorCol(), 0);
  EXPECT_EQ(pc_.CountCallsAH(0x10, 0x06), 1u);
}

TEST_F(LocalConsoleTest, ALineFeedAboveTheLastTextRowMovesDownAndKeepsTheColumn) {
  FillScreen();
  // Row 22 is the last from which a line feed can still move down; from row 23 it would have to
  // scroll.
  Door.LocalRow = 22;
  Door.LocalCol = 12;
  LocalLineFeed();
  EXPECT_EQ(Door.LocalRow, 23);
  EXPECT_EQ(Door.LocalCol, 12);
  EXPECT_EQ(pc_.video.CursorRow(), 23);
  EXPECT_EQ(pc_.video.CursorCol(), 12);
  EXPECT_EQ(pc_.CountCallsAH(0x10, 0x06), 0u);
  EXPECT_EQ(pc_.ScreenRow(0), std::string(80, 'A'));
}

TEST_F(LocalConsoleTest, ClearingBlanksTheWholeTextAreaAndLeavesTheStatusRow) {
  // Text wraps at 80 columns, but a clear has to cover the screen's full width, or old characters
  // would stay in columns 80 to 131.
  pc_.video.Resize(25, 132);
  FillScreen();
  Door.LocalAttr = 0x17;
  Door.LocalRow = 9;
  Door.LocalCol = 30;
  LocalClear();
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 132; ++col) {
      ASSERT_EQ(pc_.video.At(row, col), (pc::Cell{' ', 0x17})) << row << "," << col;
    }
  }
  EXPECT_EQ(pc_.ScreenRow(24), std::string(132, 'Y'));
  EXPECT_EQ(Door.LocalRow, 0);
  EXPECT_EQ(Door.LocalCol, 0);
  EXPECT_EQ(pc_.video.CursorRow(), 0);
  EXPECT_EQ(pc_.video.CursorCol(), 0);
}

TEST_F(LocalConsoleTest, ClearToEndOfLineBlanksTheRestOfTheRowAndKeepsTheCursor) {
  FillScreen();
  Door.LocalRow = 3;
  Door.LocalCol = 10;
  Door.LocalAttr = 0x2A;
  LocalSetCursor(3, 10);
  LocalClearToEol();
  EXPECT_EQ(pc_.ScreenRow(3), std::string(10, 'D') + std::string(70, ' '));
  // Column 9, just left of the cursor, keeps its old colour; the blanks take the new one from
  // column 10 on.
  EXPECT_EQ(pc_.AttrAt(3, 9), 7);
  EXPECT_EQ(pc_.AttrAt(3, 10), 0x2A);
  EXPECT_EQ(pc_.AttrAt(3, 79), 0x2A);
  // A count that is too large would run on into the next row, so that row is checked as well.
  EXPECT_EQ(pc_.ScreenRow(4), std::string(80, 'E'));
  EXPECT_EQ(Door.LocalCol, 10);
  EXPECT_EQ(pc_.video.CursorCol(), 10);
}

TEST_F(LocalConsoleTest, ClearToEndOfLinePastTheEdgeOfANarrowScreenWritesNothing) {
  pc_.video.Resize(25, 40);
  FillScreen();
  Door.LocalRow = 3;
  Door.LocalCol = 50;  // the text wraps at 80 whatever the screen's width
  // Resizing and filling come first, so the count below covers this one call.
  pc_.ClearLog();
  LocalClearToEol();
  EXPECT_EQ(pc_.CountCalls(0x10), 0u);
  EXPECT_EQ(pc_.ScreenRow(4), std::string(40, 'E'));
}

TEST_F(LocalConsoleTest, TheTextWrapsAtEightyColumnsOnAWiderScreen) {
  // The screen has room for 132 columns, yet after column 79 the text goes on at column 0 of row
  // 5.
  pc_.video.Resize(25, 132);
  Door.LocalRow = 4;
  Door.LocalCol = 79;
  LocalSetCursor(4, 79);
  LocalPutChar('w');
  EXPECT_EQ(pc_.CharAt(4, 79), 'w');
  EXPECT_EQ(Door.LocalRow, 5);
  EXPECT_EQ(Door.LocalCol, 0);
}

TEST_F(LocalConsoleTest, ControlCodesAreDrawnAsGlyphs) {
  Door.LocalRow = 2;
  Door.LocalCol = 0;
  LocalSetCursor(2, 0);
  // Bell, backspace, line feed and return each take up a cell like any glyph: six bytes move the
  // column to 6, on the same row and without a beep.
  LocalWriteText(Bytes({7, 8, 10, 13, 27, 0xB3}));
  EXPECT_EQ(pc_.ScreenRow(2).substr(0, 6), Bytes({7, 8, 10, 13, 27, 0xB3}));
  EXPECT_EQ(Door.LocalRow, 2);
  EXPECT_EQ(Door.LocalCol, 6);
  EXPECT_EQ(pc_.LocalBeeps(), 0);
}

TEST_F(LocalConsoleTest, CharAtAndAttrAtReadTheCellUnderTheCursor) {
  pc_.video.At(6, 20) = pc::Cell{'k', 0x35};
  // The BIOS reads the cell at its own cursor, so the cursor must be put there before either call.
  LocalSetCursor(6, 20);
  EXPECT_EQ(LocalCharAt(), 'k');
  EXPECT_EQ(LocalAttrAt(), 0x35);
}

TEST_F(LocalConsoleTest, StatusTextTakesTheColourOfTheFilledRowAndLeavesTheFields) {
  FillScreen();
  Door.LocalRow = 7;
  Door.LocalCol = 3;
  // The fill must come before the text, because StatusWrite puts down characters only and leaves
  // each cell's attribute as it finds it.
  StatusFill(112);
  StatusWrite(1, "Quip");
  EXPECT_EQ(pc_.ScreenRow(24), " Quip" + std::string(75, ' '));
  for (int col = 0; col < 80; ++col) ASSERT_EQ(pc_.AttrAt(24, col), 112) << col;
  EXPECT_EQ(pc_.ScreenRow(23), std::string(80, 'X'));
  // The fields still hold the text position, so the BIOS cursor can be put back from them after
  // the status row is written.
  EXPECT_EQ(Door.LocalRow, 7);
  EXPECT_EQ(Door.LocalCol, 3);
  EXPECT_EQ(pc_.video.CursorRow(), 24) << "the BIOS cursor is left on the status row";
}

}  // namespace
