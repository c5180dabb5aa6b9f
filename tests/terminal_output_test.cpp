/*
 * Checks the door's output routines from both ends: the bytes the caller is sent, and the cursor,
 * colours and screen contents kept on this side. Most tests walk a table in which each row sets a
 * starting state, makes one call and compares. TakeSent returns the bytes sent so far and empties
 * the record, so it has to run right before the call under test; otherwise set-up text and cursor
 * placement would count as output. Sent only looks. Tests that open a session in each row end the
 * row with FreeScreenModel, ahead of the next OpenForCaller.
 */
#include <string>
#include <vector>

#include "door/screen/screen_model_hooks.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

// A std::string and not a bare literal, so that kEsc + "[1m" joins the two.
const std::string kEsc = "\x1b";

class TerminalOutputTest : public DoorTest {};

// An attribute holds the foreground in bits 0 to 2, bright in bit 3, the background in bits 4 to 6
// and blink in bit 7. Turning bright or blink off takes a reset, after which only what differs
// from 7 follows: 0x1E to 0x17 sends 0;44, because the reset already gave the light grey
// foreground. With no such bit to clear, only the changed part goes out: 30 to 31 sends just 37.
TEST_F(TerminalOutputTest, SetColourSendsOnlyWhatChanges) {
  struct Case {
    uint8_t from, to;
    std::string sent;
  } cases[] = {
      {7, 15, kEsc + "[1m"},        {15, 7, kEsc + "[0m"},      {7, 30, kEsc + "[1;33;44m"},
      {30, 31, kEsc + "[37m"},      {143, 15, kEsc + "[0;1m"},  {7, 112, kEsc + "[30;47m"},
      {7, 7, ""},                   {15, 0x8F, kEsc + "[5m"},   {0x9E, 0x0E, kEsc + "[0;1;33m"},
      {0x1E, 0x17, kEsc + "[0;44m"}, {7, 0x87, kEsc + "[5m"},   {0x70, 7, kEsc + "[37;40m"},
  };
  OpenForCaller();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
    // Set directly, so the starting colour itself sends nothing. LocalAttr is left from the
    // previous row: it is 112 when the 7 to 7 row begins, so that row also shows the local colour
    // being set when the caller needs no bytes.
    Door.CurrentAttr = c.from;
    TakeSent();
    SetColour(c.to);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CurrentAttr, c.to);
    EXPECT_EQ(Door.LocalAttr, c.to);
  }
}

TEST_F(TerminalOutputTest, SetColourWithoutAnsiStaysLightGrey) {
  // The first argument says whether the caller is remote, the second whether ANSI is on.
  OpenForCaller(true, false);
  for (uint8_t attr : {uint8_t{14}, uint8_t{7}, uint8_t{0x8F}}) {
    SetColour(attr);
    EXPECT_EQ(Door.CurrentAttr, 7);
    EXPECT_EQ(Door.LocalAttr, 7);
  }
  // Nothing was taken since the session opened, so this covers the opening as well as the three
  // calls.
  EXPECT_EQ(Sent(), "");
}

// Modes 0 to 5 send the ANSI numbers 0, 1, 4, 5, 7 and 8; mode 9 is unknown and changes nothing.
// Mode 2 keeps the background and sets a blue foreground without bright, so 0x1E becomes 0x11.
// Mode 4 on 112 is already reversed and sends nothing.
TEST_F(TerminalOutputTest, SetAttrModeSendsOneModeWhenItChangesSomething) {
  struct Case {
    uint8_t from, mode;
    std::string sent;
    uint8_t after;
  } cases[] = {
      {30, 0, kEsc + "[0m", 7}, {7, 0, "", 7},     {7, 1, kEsc + "[1m", 15}, {0x1E, 2, kEsc + "[4m", 0x11},
      {7, 3, kEsc + "[5m", 0x87}, {7, 4, kEsc + "[7m", 112}, {112, 4, "", 112}, {7, 5, kEsc + "[8m", 0},
      {7, 9, "", 7},
  };
  OpenForCaller();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " mode " << int(c.mode));
    Door.CurrentAttr = c.from;
    // Out of step with CurrentAttr in some rows on purpose: from 112, mode 4 sends nothing, yet
    // LocalAttr has to end at 112.
    Door.LocalAttr = 7;
    TakeSent();
    SetAttrMode(c.mode);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CurrentAttr, c.after);
    EXPECT_EQ(Door.LocalAttr, c.after);
  }
  Door.AnsiEnabled = false;
  Door.CurrentAttr = 30;
  // Two different values, so neither a reset to 7 nor a copy from one attribute to the other would
  // pass.
  Door.LocalAttr = 9;
  SetAttrMode(0);
  EXPECT_EQ(Door.CurrentAttr, 30);
  EXPECT_EQ(Door.LocalAttr, 9);
  EXPECT_EQ(Sent(), "");
}

// A count of one is left out of the sequence. One step right over a cell of the same colour
// re-types it, one byte in place of three, so 10 to 11 sends the A at column 10. Targets past 79
// stop at 79: from 77, 120 types the two cells H and I.
TEST_F(TerminalOutputTest, GotoColumnTakesTheShortestMove) {
  struct Case {
    bool ansi;
    uint8_t from, to;
    std::string sent;
  } cases[] = {
      {true, 10, 9, kEsc + "[D"},   {true, 10, 0, kEsc + "[10D"}, {true, 5, 7, kEsc + "[2C"},
      {true, 0, 79, kEsc + "[79C"}, {true, 10, 11, "A"},           {true, 10, 10, ""},
      {true, 0, 200, kEsc + "[79C"}, {true, 79, 80, ""},
      // Without ANSI: a carriage return and the characters re-typed.
      {false, 10, 3, "\r012"},      {false, 3, 6, "345"},          {false, 10, 10, ""},
      {false, 77, 120, "HI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ansi << " " << int(c.from) << " -> " << int(c.to));
    OpenForCaller(true, c.ansi);
    // Each character tells its column, so a re-type that starts or stops one cell off shows in the
    // bytes sent.
    WriteAt(4, 0, "0123456789ABCDEFGHIJ");
    WriteAt(4, 77, "HI");
    PlaceCursor(4, c.from);
    TakeSent();
    GotoColumn(c.to);
    EXPECT_EQ(TakeSent(), c.sent);
    const uint8_t want = c.to > 79 ? 79 : c.to;
    EXPECT_EQ(Door.CursorCol, want);
    EXPECT_EQ(Door.LocalCol, want);
    EXPECT_EQ(pc_.video.CursorCol(), want);
    EXPECT_EQ(ModelRowTrimmed(4).substr(0, 20), "0123456789ABCDEFGHIJ");
    FreeScreenModel();
  }
}

// Re-typing is allowed only if the cell would look the same in the current colour. A letter needs
// the same attribute, but a space shows only its background: 0x1E and 0x1A share background 1, so
// the space is sent, while 0x07 forces the escape sequence.
TEST_F(TerminalOutputTest, CursorRightRetypesWhatLooksTheSame) {
  struct Case {
    const char* name;
    bool ansi;
    uint8_t cell_ch, cell_attr, current;
    std::string sent;
  } cases[] = {
      {"same colour", true, 'x', 7, 7, "x"},
      {"other colour", true, 'x', 14, 7, kEsc + "[C"},
      {"space on the same background", true, ' ', 0x1E, 0x1A, " "},
      {"space on another background", true, ' ', 0x1E, 0x07, kEsc + "[C"},
      {"no colours without ANSI", false, 'x', 14, 7, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenForCaller(true, c.ansi);
    Door.CurrentAttr = c.cell_attr;
    WriteAt(0, 5, std::string(1, static_cast<char>(c.cell_ch)));
    Door.CurrentAttr = c.current;
    PlaceCursor(0, 5);
    TakeSent();
    PutChar(21);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CursorCol, 6);
    EXPECT_EQ(ModelLine(0)->Chars[5], c.cell_ch);
    // The cell keeps its own attribute even when it was re-typed under another, as with the space
    // written in 0x1E and passed over in 0x1A.
    EXPECT_EQ(ModelLine(0)->Attrs[5], c.cell_attr);
    FreeScreenModel();
  }
}

// Control bytes of PutChar: what the caller receives and where the cursor ends.
TEST_F(TerminalOutputTest, ControlBytesAreActedOn) {
  // Tab stops lie 8 columns apart: 71 goes to 72, but from 72 the next stop would be 80, past the
  // last column, so CR LF is sent instead. Cursor up and home have no plain form and do nothing
  // without ANSI.
  struct Case {
    const char* name;
    bool ansi;
    uint8_t row, col, ch;
    std::string sent;
    uint8_t want_row, want_col;
  } cases[] = {
      {"tab at 71", true, 3, 71, 9, "\t", 3, 72},
      {"tab at 0", true, 3, 0, 9, "\t", 3, 8},
      {"tab at 72", true, 3, 72, 9, "\r\n", 4, 0},
      {"tab at 79", false, 3, 79, 9, "\r\n", 4, 0},
      {"backspace", true, 3, 5, 8, kEsc + "[D", 3, 4},
      {"backspace without ANSI", false, 3, 5, 8, "\b", 3, 4},
      {"backspace at 0", true, 3, 0, 8, "", 3, 0},
      {"delete left", true, 3, 5, 127, "\b \b", 3, 4},
      {"delete left at 0", false, 3, 0, 127, "", 3, 0},
      {"line feed", true, 3, 5, 10, "\n", 4, 5},
      {"carriage return", false, 3, 5, 13, "\r", 3, 0},
      {"cursor up", true, 3, 5, 11, kEsc + "[A", 2, 5},
      {"cursor up at row 0", true, 0, 5, 11, "", 0, 5},
      {"cursor up without ANSI", false, 3, 5, 11, "", 3, 5},
      {"home", true, 3, 5, 14, kEsc + "[H", 0, 0},
      {"home without ANSI", false, 3, 5, 14, "", 3, 5},
      {"cursor right at 79", true, 3, 79, 21, "", 3, 79},
      {"escape is a printable cell", true, 3, 5, 27, "\x1b", 3, 6},
      {"byte 5 is a printable cell", true, 3, 5, 5, "\x05", 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenForCaller(true, c.ansi);
    WriteAt(3, 0, "abcdefgh");
    PlaceCursor(c.row, c.col);
    TakeSent();
    PutChar(c.ch);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CursorRow, c.want_row);
    EXPECT_EQ(Door.CursorCol, c.want_col);
    // Byte 127 from column 5 blanks the e at column 4; byte 8 only moves.
    const std::string want_row3 = c.ch == 127 && c.col > 0 ? "abcd fgh" : "abcdefgh";
    if (c.ch == 27 || c.ch == 5) {
      EXPECT_EQ(ModelLine(3)->Chars[5], c.ch);
    } else {
      EXPECT_EQ(ModelRowTrimmed(3), want_row3);
    }
    ExpectModelMatchesLocal(pc_);
    FreeScreenModel();
  }
}

// Without ANSI, blanks are typed only up to where the cursor stood, so text to its right stays,
// and from column 0 nothing is blanked. With ANSI the carriage return comes first, so the erase to
// the end of the line takes the whole row.
TEST_F(TerminalOutputTest, EraseLineBlanksTheRow) {
  struct Case {
    bool ansi;
    uint8_t col;
    std::string sent;
    std::string row_after;
  } cases[] = {
      {false, 30, "\r" + std::string(30, ' ') + "\r", std::string(30, ' ') + "rest of the row"},
      {false, 0, "\r\r", std::string(30, 'w') + "rest of the row"},
      {true, 30, "\r" + kEsc + "[K", ""},
      {true, 0, "\r" + kEsc + "[K", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ansi << " at " << int(c.col));
    OpenForCaller(true, c.ansi);
    WriteAt(6, 0, std::string(30, 'w') + "rest of the row");
    PlaceCursor(6, c.col);
    TakeSent();
    PutChar(24);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CursorCol, 0);
    EXPECT_EQ(ModelRowTrimmed(6), c.row_after);
    ExpectModelMatchesLocal(pc_);
    FreeScreenModel();
  }
}

// Many terminals fill cleared cells with the background in force, so clearing under 30 without the
// reset would leave a blue screen.
TEST_F(TerminalOutputTest, ClearScreenResetsTheColourFirst) {
  struct Case {
    bool ansi;
    uint8_t attr;
    std::string sent;
  } cases[] = {
      {true, 30, kEsc + "[0m" + kEsc + "[2J"},
      {true, 7, kEsc + "[2J"},
      {false, 7, "\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ansi << " " << int(c.attr));
    OpenForCaller(true, c.ansi);
    WriteAt(9, 9, "gone");
    Door.CurrentAttr = c.attr;
    TakeSent();
    PutChar(12);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CurrentAttr, 7);
    EXPECT_EQ(Door.CursorRow, 0);
    EXPECT_EQ(Door.CursorCol, 0);
    EXPECT_EQ(ModelRowTrimmed(9), "");
    ExpectModelMatchesLocal(pc_);
    FreeScreenModel();
  }
}

// Coordinates count from 0 here and from 1 in the sequence, where a 1 is left out: column 5, row 0
// gives [;6H. The last row sends the position as asked, 31;91, while the cursor kept here stops at
// row 23 and column 79.
TEST_F(TerminalOutputTest, GotoXYUsesRelativeMovesWhenOneCoordinateStays) {
  struct Case {
    uint8_t from_col, from_row, col, row;
    std::string sent;
  } cases[] = {
      {5, 3, 0, 0, kEsc + "[H"},        {0, 3, 5, 0, kEsc + "[;6H"},   {3, 2, 0, 9, kEsc + "[10H"},
      {0, 0, 9, 9, kEsc + "[10;10H"},   {7, 5, 7, 4, kEsc + "[A"},     {7, 5, 7, 17, kEsc + "[12B"},
      {7, 5, 7, 6, kEsc + "[B"},        {7, 5, 3, 5, kEsc + "[4D"},    {7, 5, 7, 5, ""},
      {0, 0, 90, 30, kEsc + "[31;91H"},
  };
  OpenForCaller();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << int(c.col) << "," << int(c.row) << ")");
    // PlaceCursor takes the row first, GotoXY the column first.
    PlaceCursor(c.from_row, c.from_col);
    TakeSent();
    GotoXY(c.col, c.row);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CursorRow, c.row > 23 ? 23 : c.row);
    EXPECT_EQ(Door.CursorCol, c.col > 79 ? 79 : c.col);
    EXPECT_EQ(Door.LocalRow, Door.CursorRow);
    // CursorLine points at the model line under the cursor, so each change of row has to move it
    // too.
    EXPECT_EQ(Internals.CursorLine, ModelLine(Door.CursorRow));
  }
  // Only a move along the row has a fallback without ANSI.
  Door.AnsiEnabled = false;
  PlaceCursor(3, 10);
  TakeSent();
  GotoXY(10, 5);
  EXPECT_EQ(TakeSent(), kEsc + "[2B");
}

// On a remote call the local speaker sounds only in chat or when the last local key had scan code
// 34, the G key.
TEST_F(TerminalOutputTest, BellSoundsLocallyOnlyWhenTheSysopHearsIt) {
  struct Case {
    const char* name;
    bool remote, chat;
    uint8_t scan;
    int local_beeps;
  } cases[] = {
      {"remote call", true, false, 0, 0},
      {"remote, last key the local G", true, false, 34, 1},
      {"remote, a local key without scan code", true, false, 255, 0},
      {"chat", true, true, 0, 1},
      {"local call", false, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenForCaller(c.remote, true);
    Door.ChatMode = c.chat;
    Door.LocalScanCode = c.scan;
    // The beep count runs on across the rows, so only the difference counts.
    const int before = pc_.LocalBeeps();
    PutChar(7);
    EXPECT_EQ(pc_.LocalBeeps() - before, c.local_beeps);
    if (c.remote) {
      EXPECT_EQ(TakeSent(), "\a");
    }
    EXPECT_EQ(Door.CursorCol, 0);
    FreeScreenModel();
  }
}

TEST_F(TerminalOutputTest, TextAndLinesKeepBothScreensAndTheModelInStep) {
  OpenForCaller();
  SetColour(0x1E);
  WriteLine("Hello\tthere");
  SetColour(7);
  // The return is acted on inside the text: 2nd overtypes sec and leaves 2ndond.
  WriteText(Text("second\r2nd"));
  WriteText(Text(""));
  EXPECT_EQ(ModelRowTrimmed(0), "Hello   there");
  EXPECT_EQ(ModelAttr(0, 0), 0x1E);
  EXPECT_EQ(ModelAttr(0, 5), 7);  // a tab passes over the cells
  EXPECT_EQ(ModelRowTrimmed(1), "2ndond");
  EXPECT_EQ(Sent(), kEsc + "[1;33;44mHello\tthere\r\n" + kEsc + "[0msecond\r2nd");
  ExpectModelMatchesLocal(pc_);
}

TEST_F(TerminalOutputTest, WithoutAModelTheOutputStillReachesBothSides) {
  // Set before the session opens, because opening is what allocates the model's lines.
  FailScreenLineAllocationAt = 1;
  OpenForCaller(true, false);
  ASSERT_FALSE(Door.ScreenModelReady);
  WriteText(Text("0123456789"));
  GotoColumn(4);  // re-typed from the local screen
  EXPECT_EQ(Sent(), "0123456789\r0123");
  EXPECT_EQ(Door.CursorCol, 4);
  EXPECT_EQ(Door.LocalCol, 4);
  PutChar(24);
  EXPECT_EQ(Sent(), "0123456789\r0123\r    \r");
  // The cursor stood at column 4, so four blanks went out and the rest of the row stays.
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), "    456789");
  TakeSent();
  SetColour(14);
  EXPECT_EQ(Door.CurrentAttr, 7);
  PutChar(12);
  EXPECT_EQ(TakeSent(), "\f");
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), "");
}

}  // namespace
