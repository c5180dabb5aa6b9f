// A real terminal emulator, fed every byte the door sends, shows what the
// door's screen model and the local screen show, cell by cell.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/screen/screen_model_hooks.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/vterm_screen.h"

#ifdef QS_HAVE_VTERM

namespace {

// Plays what the door writes into a libvterm terminal and compares the result with the door's
// screen model and the emulated local screen. A test opens a call, writes through the door's own
// functions or the ANSI interpreter, then lets the fixture feed the caller's bytes to the terminal
// and compare cells and cursor. The door's state is global, so tests that open several calls in a
// loop free the model before the next one. One test denies the door its model and compares the
// terminal with the local screen instead.
const std::string kEsc = "\x1b";

// The run-together word is 83 letters long, because the two literals join at "too" and "because"
// without a space. It cannot fit on an 80-column row, so it has to be split, while the words
// around it can move whole to the next row.
const char kParagraph[] =
    "A one-liner wall keeps the newest lines that callers leave behind, and every caller "
    "who comes by may add one more line of at most eighty characters to it before the "
    "door hands the line back to the board. Longwordswithoutanyspacesatallneedbreakingtoo"
    "becausetheyrunpastthemarginofthescreen and then ordinary words again.";

class VtermAgreementTest : public DoorTest {
 protected:
  // The emulator is made anew with the same height the door is told, so both scroll at the same
  // row and nothing from an earlier call stays on it.
  void Open(bool ansi, uint8_t rows = 24) {
    Door.UserRows = rows;
    OpenForCaller(true, ansi);
    term_ = std::make_unique<VtermScreen>(rows);
  }

  // Hands the caller's bytes to the emulator and compares all three screens.
  void ExpectAgreement() {
    // The emulator keeps its picture between calls, so a test may check repeatedly and feed only
    // what was sent since the last check.
    term_->Feed(TakeSent());
    ASSERT_TRUE(Door.ScreenModelReady);
    // Maps caller rows to local rows. With the local cursor on row 20 and the caller's on row 5
    // the offset is 15, and caller row 0 is compared with local row 15.
    const int offset = Door.LocalRow - Door.CursorRow;
    ASSERT_GE(offset, 0);
    int differences = 0;
    for (int row = 0; row < Door.UserRows; ++row) {
      const ScreenLine* line = ModelLine(row);
      for (int col = 0; col < 80; ++col) {
        const VtermScreen::Cell caller = term_->At(row, col);
        const VtermScreen::Cell model{line->Chars[col], line->Attrs[col]};
        const pc::Cell& local = pc_.video.At(row + offset, col);
        // Where the caller's screen has scrolled and the local one still had
        // room below (an offset between the rows), the local cursor went on to
        // a row that was blank already, in whatever colour it had: there only
        // the colour of a character counts.
        const bool local_agrees =
            local.ch == model.ch && (local.attr == model.attr || (offset > 0 && model.ch == ' '));
        // A matching cell stops at the first operand and is not counted. Only the first five
        // mismatches are reported, so a shifted screen does not print up to 1920 failures.
        if ((caller == model && local_agrees) || ++differences > 5) continue;
        ADD_FAILURE() << "row " << row << " col " << col << ": caller '" << caller.ch << "'/" << int(caller.attr)
                      << ", model '" << model.ch << "'/" << int(model.attr) << ", local '" << local.ch << "'/"
                      << int(local.attr) << "\n caller row: " << term_->RowText(row)
                      << "\n model row:  " << ModelRowTrimmed(row);
      }
    }
    EXPECT_EQ(term_->CursorRow(), Door.CursorRow);
    EXPECT_EQ(term_->CursorCol(), Door.CursorCol);
  }

  std::unique_ptr<VtermScreen> term_;
};

// The steps act on the door's global state and capture nothing, so one script can be replayed at
// each screen height.
struct Script {
  const char* name;
  std::function<void()> run;
};

const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"word wrap",
       [] {
         WriteText(Text(kParagraph));
         NewLine();
         GotoColumn(40);
         WriteText(Text(kParagraph));
       }},
      {"scrolling at the bottom row",
       [] {
         for (int i = 0; i < 30; ++i) {
           // Background runs through 0 to 7 and foreground through 1 to 15, so the sum never
           // reaches bit 7. For i = 17 it is 0x10 + 1 + 2 = 0x13.
           SetColour(static_cast<uint8_t>(0x10 * (i % 8) + 1 + i % 15));
           WriteLine(Text("line " + std::to_string(i) + " of the scroll test"));
         }
         WriteText(Text(kParagraph));
         GotoXY(0, 23);
         SetColour(0x4E);
         WriteText(Text(std::string(80, '=')));
         SetColour(7);
       }},
      {"colours",
       [] {
         // The order matters, since each colour is reached from the one before. 143 to 15 only
         // drops bit 7, and 15 to 112 drops the bright bit and changes both colours.
         const uint8_t attrs[] = {7, 15, 30, 31, 143, 15, 112, 7, 0x4C, 0x2A, 0x8E, 0x07, 0x1F, 0x70, 0x09, 0x0F};
         for (uint8_t attr : attrs) {
           SetColour(attr);
           WriteText(Text("colour " + std::to_string(attr) + " "));
         }
         SetColour(0x1E);
         GotoXY(10, 8);
         ClearToEol();
         WriteText("bright yellow on blue");
         SetColour(0x5F);
         ClearScreen();
         SetColour(0x3B);
         WriteText("after the clear");
         PutChar(24);
       }},
      {"cursor moves and control bytes",
       [] {
         WriteText("0123456789012345678901234567890123456789");
         GotoColumn(5);
         WriteText("abc");
         GotoColumn(30);
         SetColour(0x1C);
         WriteText("red");
         // "red" ends with the cursor in column 33, so both moves go left, one by two columns and
         // the next much further, with nothing written between them.
         GotoColumn(31);
         GotoColumn(3);
         GotoXY(20, 10);
         WriteText("row ten");
         GotoXY(20, 4);
         WriteText("row four");
         GotoXY(0, 0);
         PutChar(14);
         PutChar(10);
         PutChar(10);
         WriteText(Text("\ttab\ttab\x08\x08X\x7f"));
         for (int i = 0; i < 5; ++i) PutChar(21);
         PutChar(11);
         WriteText("up");
         PutChar(13);
         PutChar(24);
         GotoXY(70, 15);
         WriteText(Text(std::string(20, 'w')));
         PutChar(9);
         WriteText("next");
       }},
      {"saved place through the interpreter",
       [] {
         // The first save holds row 3, column 21, counted from zero, just after "saved here".
         // "back" is written there and ends at column 25, two rows up is row 1, and after the trip
         // home the star must land at row 1, column 25.
         FeedAnsi(kEsc + "[4;12Hsaved here" + kEsc + "[s" + kEsc + "[8;3H" + kEsc + "[1;32mfar away" + kEsc +
                  "[u" + kEsc + "[0;44mback" + kEsc + "[2A" + kEsc + "[s" + kEsc + "[H" + kEsc + "[u*");
       }},
      {"ANSI files through the interpreter",
       [] {
         for (const char* name : {"boxes.ans", "wrap_and_scroll.ans", "burps-ansilove.ans", "nail-silove.ans"}) {
           FeedAnsi(ReadAnsiFixture(name));
         }
       }},
  };
  return scripts;
}

TEST_F(VtermAgreementTest, TheCallersTerminalShowsWhatTheModelHolds) {
  for (const Script& script : Scripts()) {
    // Ten rows make the caller's screen scroll early, while a taller local screen still has room
    // below.
    for (uint8_t rows : {uint8_t{24}, uint8_t{10}}) {
      SCOPED_TRACE(testing::Message() << script.name << ", " << int(rows) << " rows");
      Open(true, rows);
      script.run();
      ExpectAgreement();
      FreeScreenModel();
    }
  }
}

TEST_F(VtermAgreementTest, EachAnsiFileAgreesAtEveryLine) {
  for (const char* name : {"boxes.ans", "wrap_and_scroll.ans", "burps-ansilove.ans", "nail-silove.ans"}) {
    SCOPED_TRACE(name);
    Open(true);
    ClearScreen();
    const std::string bytes = ReadAnsiFixture(name);
    for (size_t i = 0; i < bytes.size(); ++i) {
      AnsiFeed(static_cast<uint8_t>(bytes[i]));
      // The flags are read after the byte was fed, so a newline inside an unfinished escape
      // sequence starts no comparison.
      if (bytes[i] == '\n' && !Internals.EscSeen && !Internals.CsiActive) {
        ExpectAgreement();
        if (HasFailure()) return;
      }
    }
    ExpectAgreement();
    FreeScreenModel();
  }
}

// Pictures whose rows fill the last column: each character there takes the
// cursor to the next row and nothing is carried over as a word, so the
// caller receives the file's own bytes (less the enquiry byte 5 the
// interpreter drops) and all three screens show the picture.
TEST_F(VtermAgreementTest, AnsiPicturesReachTheCallerAsTheFileHoldsThem) {
  for (const char* name : {"cleaner-al02.ans", "cleaner-al05.ans", "wrap_and_scroll.ans"}) {
    SCOPED_TRACE(name);
    Open(true);
    const std::string file = ReadAnsiFixture(name);
    // The picture ends at byte 0x1A; without one, find gives npos and substr keeps the whole file.
    const std::string picture = file.substr(0, file.find('\x1a'));
    int last_column_characters = 0;
    for (char c : picture) {
      // Decided before the byte is fed, while the flags and the cursor still describe where it
      // will land. The cast keeps bytes above 127 from counting as negative.
      const bool text = !Internals.EscSeen && !Internals.CsiActive && c != '\x1b' && static_cast<uint8_t>(c) >= 32;
      if (text && Door.CursorCol == 79) ++last_column_characters;
      AnsiFeed(static_cast<uint8_t>(c));
    }
    // Without a character in column 79 the test would pass without having tried the case it is
    // about.
    EXPECT_GT(last_column_characters, 0) << "no row of the picture reaches the last column";
    std::string expected = picture;
    std::erase(expected, '\x05');
    const std::string sent = Sent();
    // Word wrap takes a word back with backspaces, so a single one here would mean the picture was
    // wrapped like text.
    EXPECT_EQ(sent.find('\x08'), std::string::npos);
    EXPECT_TRUE(sent == expected) << "the caller's bytes differ from the file's at byte "
                                  << std::mismatch(sent.begin(), sent.end(), expected.begin(), expected.end()).first -
                                         sent.begin();
    ExpectAgreement();
    FreeScreenModel();
  }
}

// The door's own text keeps its word wrap.
TEST_F(VtermAgreementTest, TextTheDoorWritesIsStillWrappedAtAWord) {
  Open(true);
  // 72 letters, a blank and the seven of "wrapped" make exactly 80, so the last letter falls in
  // column 79. That is enough to move the word to the next row.
  WriteText(Text(std::string(72, 'a') + " wrapped"));
  EXPECT_NE(Sent().find("\x08\x08"), std::string::npos);
  EXPECT_EQ(ModelRowTrimmed(1), "wrapped");
  ExpectAgreement();
}

TEST_F(VtermAgreementTest, WithoutAnsiTheTerminalStillAgrees) {
  Open(false);
  WriteText(Text(kParagraph));
  // Attributes are compared here too, so the model must not take on a colour that the caller's
  // terminal never received.
  SetColour(14);
  PutChar(24);
  WriteText("no colours here\tand a tab");
  GotoColumn(3);
  WriteText("x");
  PutChar(8);
  PutChar(127);
  ExpectAgreement();
}

// Out of memory for the model: the local screen stands in for it, and the
// caller's terminal must still show what the local screen shows.
TEST_F(VtermAgreementTest, WithoutAModelTheTerminalShowsTheLocalScreen) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "no ANSI");
    // Set before Open, where the model would be built; the assertion below confirms that there is
    // none.
    FailScreenLineAllocationAt = 1;
    Open(ansi, 10);
    ASSERT_FALSE(Door.ScreenModelReady);
    WriteText(Text(kParagraph));
    GotoColumn(7);
    WriteText("seven");
    if (ansi) {
      // Leaves the cursor on the last of the ten rows in column 3, inside "bottom", so the repaint
      // has to bring it back to the middle of a text.
      FeedAnsi(kEsc + "[10;1H" + kEsc + "[1;33mbottom" + kEsc + "[3D");
    }
    RedrawRemote();
    WriteText("after the repaint");
    PutChar(24);
    WriteText("and again");
    RedrawRemote();
    WriteText(Text(kParagraph));

    term_->Feed(TakeSent());
    const int offset = Door.LocalRow - Door.CursorRow;
    for (int row = 0; row < Door.UserRows; ++row) {
      std::string local;
      for (int col = 0; col < 80; ++col) local += static_cast<char>(pc_.video.At(row + offset, col).ch);
      // On a blank row find_last_not_of gives npos, and adding one wraps to 0, so the whole row is
      // erased and compares as empty.
      local.erase(local.find_last_not_of(' ') + 1);
      EXPECT_EQ(term_->RowText(row), local) << "row " << row;
    }
    EXPECT_EQ(term_->CursorRow(), Door.CursorRow);
    EXPECT_EQ(term_->CursorCol(), Door.CursorCol);
    EXPECT_EQ(pc_.video.CursorCol(), Door.CursorCol);
    FailScreenLineAllocationAt = 0;
  }
}

TEST_F(VtermAgreementTest, RepaintRestoresAScribbledScreen) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "no ANSI");
    Open(ansi);
    SetColour(0x1E);
    WriteText(Text(kParagraph));
    SetColour(0x4F);
    GotoXY(5, 12);
    WriteText("in the middle");
    SetColour(0x20);
    PutChar(24);
    WriteText(Text(kParagraph));
    SetColour(0x07);
    WriteText(" end of it");
    GotoColumn(4);
    ExpectAgreement();

    // Line noise on the caller's side, and the caller presses Ctrl-R.
    term_->Feed(kEsc + "[1;41m" + kEsc + "[5;5Hgarbage everywhere" + kEsc + "[20;70Hmore garbage" + kEsc + "[" +
                std::to_string(Door.CursorRow + 1) + ";" + std::to_string(Door.CursorCol + 1) + "H" + kEsc +
                "[0m");
    // The noise went straight to the emulator, so the model and the local screen still hold the
    // right picture. The agreement checked before it means a difference afterwards comes from the
    // repaint.
    RedrawRemote();
    ExpectAgreement();
    FreeScreenModel();
  }
}

}  // namespace

#else

// A plain TEST, as the fixture is not compiled in this branch; the suite then shows up as skipped
// instead of vanishing.
TEST(VtermAgreementTest, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }

#endif  // QS_HAVE_VTERM
