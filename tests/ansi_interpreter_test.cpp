/*
 * Feeds byte strings to the ANSI interpreter and checks its three results against each other: the
 * bytes passed on to the caller, the door's cursor and colour, and the cells of the screen model
 * and the local screen. Sequences are held until their final byte, then either take effect and go
 * out, or are written as text. Other tests cover what is held between calls, the length limit,
 * whole art files and running without a model.
 */
#include <string>
#include <vector>

#include "door/screen/screen_model_hooks.h"
#include "door/setup/door_internals.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

const std::string kEsc = "\x1b";

void Feed(const std::string& bytes) { FeedAnsi(bytes); }

class AnsiInterpreterTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Tests that read Sent() without a TakeSent() before it count on the opening leaving nothing
    // there.
    OpenForCaller();
  }
};

// Each sequence from a known place: where the cursor goes, the colour it
// leaves, and what the caller receives.
TEST_F(AnsiInterpreterTest, SequencesTakeEffectAndArePassedOn) {
  struct Case {
    std::string name;
    // Colours are PC attribute bytes: foreground in the low three bits, 8 for bright, background
    // times 16, 0x80 for blink. ANSI numbers red and blue the other way round, so 1;33;44 is 8 + 6
    // + 16 = 30.
    uint8_t row, col, attr;
    std::string input;
    // Rows and columns count from 0 here but from 1 in a sequence: 10;20H lands on 9, 19.
    // Parameters wrap as bytes (258 is 2, so row 1), yet moves must not: 10 + 250 stops at 79 and
    // does not wrap to 4. In the junk case the cursor goes down 2 rows, then the five bytes
    // written as text take it from column 5 to 10.
    uint8_t want_row, want_col, want_attr;
    std::string sent;  // empty: the input itself
  } cases[] = {
      {"colours", 0, 0, 7, kEsc + "[1;33;44m", 0, 0, 30, ""},
      {"reset, empty", 0, 0, 30, kEsc + "[m", 0, 0, 7, ""},
      {"reset, 0", 0, 0, 30, kEsc + "[0m", 0, 0, 7, ""},
      {"bright off, blink", 0, 0, 15, kEsc + "[2;5m", 0, 0, 0x87, ""},
      {"reverse", 0, 0, 15, kEsc + "[7m", 0, 0, 112, ""},
      {"concealed", 0, 0, 15, kEsc + "[8m", 0, 0, 0, ""},
      {"underline is blue", 0, 0, 0x4F, kEsc + "[4m", 0, 0, 0x41, ""},
      {"unknown colour number", 0, 0, 0x1E, kEsc + "[99;38m", 0, 0, 0x1E, ""},
      {"trailing separator", 0, 0, 7, kEsc + "[1;m", 0, 0, 15, ""},
      {"background keeps blink", 0, 0, 0x87, kEsc + "[41m", 0, 0, 0xC7, ""},
      {"up stops at row 0", 0, 5, 7, kEsc + "[A", 0, 5, 7, ""},
      {"up by 5 from row 2", 2, 5, 7, kEsc + "[5A", 0, 5, 7, ""},
      {"up by 0 moves nothing", 6, 5, 7, kEsc + "[0A", 6, 5, 7, ""},
      {"down stops at the bottom", 20, 5, 7, kEsc + "[9B", 23, 5, 7, ""},
      {"right by 250", 4, 10, 7, kEsc + "[250C", 4, 79, 7, ""},
      {"left stops at column 0", 4, 0, 7, kEsc + "[D", 4, 0, 7, ""},
      {"left by 3", 4, 10, 7, kEsc + "[3D", 4, 7, 7, ""},
      {"position", 0, 0, 7, kEsc + "[10;20H", 9, 19, 7, ""},
      {"position past the edges", 0, 0, 7, kEsc + "[99;99H", 23, 79, 7, ""},
      {"position, f", 3, 3, 7, kEsc + "[2;3f", 1, 2, 7, ""},
      {"home", 7, 7, 7, kEsc + "[H", 0, 0, 7, ""},
      {"erase, whatever the parameter", 7, 7, 7, kEsc + "[1J", 0, 0, 7, ""},
      {"column only", 7, 7, 7, kEsc + "[;5H", 0, 4, 7, ""},
      {"numbers wrap at 256", 0, 0, 7, kEsc + "[258;261H", 1, 4, 7, ""},
      // Not understood: written as text where the cursor stands.
      {"private mode", 0, 0, 7, kEsc + "[?7h", 0, 5, 7, kEsc + "[?7h"},
      {"lower-case final", 0, 0, 7, kEsc + "[3a", 0, 4, 7, kEsc + "[3a"},
      {"upper-case S is not save", 0, 0, 7, kEsc + "[S", 0, 3, 7, kEsc + "[S"},
      {"colour list cut short", 0, 0, 7, kEsc + "[1;?m", 0, 6, 7, kEsc + "[1;?m"},
      {"not a CSI", 0, 0, 7, kEsc + "x", 0, 2, 7, kEsc + "x"},
      {"move with junk still moves", 5, 5, 7, kEsc + "[2=B", 7, 10, 7, kEsc + "[2=B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceCursor(c.row, c.col);
    Door.CurrentAttr = c.attr;
    Door.LocalAttr = c.attr;
    // Drops what the setting up may have sent, so that the comparison sees the case's own bytes
    // alone.
    TakeSent();
    Feed(c.input);
    EXPECT_EQ(TakeSent(), c.sent.empty() ? c.input : c.sent);
    EXPECT_EQ(Door.CursorRow, c.want_row);
    EXPECT_EQ(Door.CursorCol, c.want_col);
    EXPECT_EQ(Door.CurrentAttr, c.want_attr);
    EXPECT_EQ(Door.LocalAttr, c.want_attr);
    // Understood or not, a finished sequence must leave no state behind, or the next case would
    // begin inside it.
    EXPECT_FALSE(Internals.EscSeen);
    EXPECT_FALSE(Internals.CsiActive);
    // The cases written as text leave cells on the screen.
    EraseAll();
  }
}

TEST_F(AnsiInterpreterTest, TextThatIsNotUnderstoodBecomesCells) {
  PlaceCursor(2, 0);
  Feed(kEsc + "[?7h|" + kEsc + "x|" + kEsc + "[3a");
  // 13 cells: six for the first sequence and its bar, three for the second and its bar, four for
  // the last.
  EXPECT_EQ(ModelRow(2).substr(0, 13), kEsc + "[?7h|" + kEsc + "x|" + kEsc + "[3a");
  ExpectModelMatchesLocal(pc_);
}

TEST_F(AnsiInterpreterTest, ClearAndEraseBlankInTheCurrentColour) {
  WriteAt(5, 0, "some text on row five");
  Feed(kEsc + "[1;33;44m");
  PlaceCursor(5, 4);
  TakeSent();
  Feed(kEsc + "[K");
  EXPECT_EQ(TakeSent(), kEsc + "[K");
  EXPECT_EQ(ModelRowTrimmed(5), "some");
  // Erased cells take the colour in force, 30, and not the one the text was written in.
  EXPECT_EQ(ModelAttr(5, 10), 30);
  EXPECT_EQ(Door.CursorCol, 4);
  ExpectModelMatchesLocal(pc_);

  Feed(kEsc + "[2J");
  EXPECT_EQ(TakeSent(), kEsc + "[2J");
  EXPECT_EQ(ModelRowTrimmed(5), "");
  EXPECT_EQ(ModelAttr(23, 79), 30);
  EXPECT_EQ(Door.CursorRow, 0);
  EXPECT_EQ(Door.CursorCol, 0);
  ExpectModelMatchesLocal(pc_);
}

// The text and moves between save and restore must not touch the saved place: home and five down
// reach row 5, yet the cursor returns to row 7, column 33.
TEST_F(AnsiInterpreterTest, SaveAndRestoreTheCursor) {
  PlaceCursor(7, 33);
  Feed(kEsc + "[s" + kEsc + "[H" + kEsc + "[5B" + "abc");
  EXPECT_EQ(Door.CursorRow, 5);
  Feed(kEsc + "[u");
  EXPECT_EQ(Door.CursorRow, 7);
  EXPECT_EQ(Door.CursorCol, 33);
  EXPECT_EQ(Door.LocalRow, 7);
  EXPECT_EQ(Sent(), kEsc + "[s" + kEsc + "[H" + kEsc + "[5Babc" + kEsc + "[u");
}

// The string literals are split after \x05 and \x7f because a hex escape would swallow a following
// 'b' or '1' as one more digit.
TEST_F(AnsiInterpreterTest, PlainBytesAndTheirExceptions) {
  PlaceCursor(1, 0);
  // 5 is dropped outside a sequence, 127 is a cell anywhere and leaves the
  // state alone, controls act as in any text.
  Feed(std::string("a\x05") + "b\x7f" + kEsc + "\x7f[1m" + kEsc + "[3\x7f" + "1m\r\nz");
  EXPECT_EQ(ModelRow(1).substr(0, 6), "ab\x7f\x7f\x7f ");
  EXPECT_EQ(Door.CurrentAttr, 12);  // bright, then red foreground
  EXPECT_EQ(ModelRowTrimmed(2), "z");
  EXPECT_EQ(ModelAttr(2, 0), 12);
  // A 127 inside a sequence goes out ahead of it, since the sequence is still held at that point;
  // its parameters stay whole, 3 and 1 joining to 31.
  EXPECT_EQ(Sent(), "ab\x7f\x7f" + kEsc + "[1m\x7f" + kEsc + "[31m\r\nz");
  ExpectModelMatchesLocal(pc_);
}

TEST_F(AnsiInterpreterTest, ANewEscapeAbandonsTheSequence) {
  Feed(kEsc + "[12;4" + kEsc + kEsc + "[1m");
  // The abandoned 12;4 is neither sent nor drawn, which is why the cursor is still in column 0
  // below.
  EXPECT_EQ(Sent(), kEsc + "[1m");
  EXPECT_EQ(Door.CurrentAttr, 15);
  EXPECT_EQ(Door.CursorCol, 0);
}

// A sequence may be split between two calls, even within a number: the 3 and the 4 join to 34,
// blue, and with bright the attribute is 1 + 8 = 9. Nothing is sent until the final byte comes.
TEST_F(AnsiInterpreterTest, StateCarriesOverFromOneFileToTheNext) {
  Feed(kEsc + "[1;3");
  EXPECT_TRUE(Internals.CsiActive);
  EXPECT_EQ(Sent(), "");
  Feed("4mX");
  EXPECT_EQ(Door.CurrentAttr, 9);
  EXPECT_EQ(Sent(), kEsc + "[1;34mX");
  Feed(kEsc);
  EXPECT_TRUE(Internals.EscSeen);
  Feed("[K");
  EXPECT_EQ(Sent(), kEsc + "[1;34mX" + kEsc + "[K");
}

TEST_F(AnsiInterpreterTest, AVeryLongSequenceIsCutAtTheTextLimit) {
  const std::string params(300, '1');
  Feed(kEsc + "[" + params + "?");
  // The parameters stop growing at 255 characters; the rest of the digits and the '?' are not
  // kept.
  EXPECT_EQ(Internals.AnsiParams.size(), 255u);
  Feed("z");
  // Written as text: ESC, "[" and the first 253 parameter characters.
  const std::string sent = Sent();
  // ESC, "[", 255 parameters and the "z" would make 258, so the last two parameters and the "z"
  // are lost.
  ASSERT_EQ(sent.size(), 255u);
  EXPECT_EQ(sent.substr(0, 3), kEsc + "[1");
  EXPECT_EQ(sent.back(), '1');
}

TEST_F(AnsiInterpreterTest, AnsiArtFilesLeaveBothScreensAlike) {
  for (const char* name : {"boxes.ans", "wrap_and_scroll.ans", "burps-ansilove.ans", "nail-silove.ans"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadAnsiFixture(name);
    // Without this an empty fixture would pass, as two blank screens match.
    ASSERT_FALSE(bytes.empty());
    ClearScreen();
    Feed(bytes);
    // Each file must end outside a sequence, or the next one would start in the middle of it.
    EXPECT_FALSE(Internals.EscSeen);
    EXPECT_FALSE(Internals.CsiActive);
    ExpectModelMatchesLocal(pc_);
  }
}

TEST_F(AnsiInterpreterTest, WithoutAModelTheLocalScreenFollows) {
  // SetUp has already opened with a model, so it is freed and the door opened again with the first
  // line's allocation made to fail.
  FreeScreenModel();
  FailScreenLineAllocationAt = 1;
  OpenForCaller();
  ASSERT_FALSE(Door.ScreenModelReady);
  Feed(kEsc + "[2J" + kEsc + "[3;5H" + kEsc + "[1;31mred" + kEsc + "[2D" + kEsc + "[?1h");
  EXPECT_EQ(Door.CursorRow, 2);
  // "red" fills columns 4 to 6 and leaves the cursor at 7; two back is 5, and the five bytes
  // written as text overwrite "ed" and end at 10.
  EXPECT_EQ(Door.CursorCol, 10);
  EXPECT_EQ(pc_.ScreenRowTrimmed(2), "    r" + kEsc + "[?1h");
  EXPECT_EQ(pc_.AttrAt(2, 4), 12);
}

}  // namespace
