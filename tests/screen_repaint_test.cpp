#include <cstdio>
#include <string>
#include <vector>

#include "door/screen/screen_model_hooks.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

const std::string kEsc = "\x1b";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<pc::Cell> LocalCells(const pc::ScriptedPC& pc) {
  std::vector<pc::Cell> cells;
  for (int row = 0; row < pc.video.Rows(); ++row) {
    for (int col = 0; col < pc.video.Columns(); ++col) cells.push_back(pc.video.At(row, col));
  }
  return cells;
}

std::vector<std::string> ModelRows() {
  std::vector<std::string> rows;
  for (int row = 0; row < Door.UserRows; ++row) rows.push_back(ModelRow(row));
  return rows;
}

class ScreenRepaintTest : public DoorTest {
 protected:
  // A caller's screen of a few rows, so the bytes of a repaint can be read.
  void OpenSmall(uint8_t rows, bool ansi) {
    Door.UserRows = rows;
    OpenForCaller(true, ansi);
  }
};

TEST_F(ScreenRepaintTest, RemoteRepaintOfABlankScreen) {
  struct Case {
    const char* name;
    bool ansi;
    uint8_t attr;
    std::string sent;
  } cases[] = {
      {"ANSI, light grey", true, 7, kEsc + "[2J" + Repeat("\r\n", 23) + kEsc + "[6;11H"},
      {"ANSI, other colour", true, 30,
       kEsc + "[0m" + kEsc + "[2J" + Repeat("\r\n", 23) + kEsc + "[6;11H" + kEsc + "[1;33;44m"},
      // Every cell up to the cursor row; its last blank is kept back so the
      // caller's cursor stays on the row.
      {"no ANSI", false, 7,
       "\f" + std::string(80 * 5 + 79, ' ') + "\r" + std::string(10, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenForCaller(true, c.ansi);
    PlaceCursor(5, 10);
    Door.CurrentAttr = c.attr;
    Door.LocalAttr = c.attr;
    const auto local_before = LocalCells(pc_);
    RedrawRemote();
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Door.CursorRow, 5);
    EXPECT_EQ(Door.CursorCol, 10);
    EXPECT_EQ(Door.LocalRow, 5);
    EXPECT_EQ(Door.LocalCol, 10);
    EXPECT_EQ(pc_.video.CursorRow(), 5);
    EXPECT_EQ(pc_.video.CursorCol(), 10);
    EXPECT_EQ(Door.CurrentAttr, c.attr);
    EXPECT_EQ(Door.LocalAttr, c.attr);
    EXPECT_TRUE(LocalCells(pc_) == local_before);
    FreeScreenModel();
  }
}

TEST_F(ScreenRepaintTest, RemoteRepaintSendsOnlyCellsThatDifferFromTheClearedScreen) {
  OpenSmall(3, true);
  WriteAt(0, 0, "Hi");
  SetColour(30);
  WriteAt(1, 5, "X");
  TakeSent();
  const auto model_before = ModelRows();
  RedrawRemote();
  EXPECT_EQ(TakeSent(), kEsc + "[0m" + kEsc + "[2J" + "Hi\r\n" + kEsc + "[5C" + kEsc + "[1;33;44m" + "X\r\n" +
                            kEsc + "[2;7H");
  EXPECT_EQ(ModelRows(), model_before);
  EXPECT_EQ(Door.CurrentAttr, 30);

  // A screen cleared in blue: its blue blanks need not be sent.
  FeedAnsi(kEsc + "[0;44m" + kEsc + "[2J" + kEsc + "[2;2Hab");
  TakeSent();
  RedrawRemote();
  EXPECT_EQ(TakeSent(), kEsc + "[2J" + "\r\n" + " ab\r\n" + kEsc + "[2;4H");
}

TEST_F(ScreenRepaintTest, RemoteRepaintWithoutAnsiRetypesTheCursorRow) {
  OpenSmall(4, false);
  WriteLine("one");
  WriteText("two");
  PlaceCursor(1, 1);
  TakeSent();
  RedrawRemote();
  EXPECT_EQ(TakeSent(), "\fone" + std::string(77, ' ') + "two" + std::string(76, ' ') + "\rt");
  EXPECT_EQ(Door.CursorRow, 1);
  EXPECT_EQ(Door.CursorCol, 1);
}

TEST_F(ScreenRepaintTest, RemoteRepaintAddsNothingToTheChatLog) {
  OpenForCaller();
  WriteText("said in chat");
  Internals.LogFile.file = std::tmpfile();
  ASSERT_NE(Internals.LogFile.file, nullptr);
  Door.LogOpen = true;
  TakeSent();
  RedrawRemote();
  EXPECT_FALSE(Sent().empty());
  EXPECT_TRUE(Door.LogOpen);
  std::fflush(Internals.LogFile.file);
  EXPECT_EQ(std::ftell(Internals.LogFile.file), 0);
  PutPrintable('!');  // the log goes on afterwards
  std::fflush(Internals.LogFile.file);
  EXPECT_EQ(std::ftell(Internals.LogFile.file), 1);
}

TEST_F(ScreenRepaintTest, LocalRepaintPaintsTheModelBack) {
  OpenForCaller();
  WriteAt(0, 0, "top left");
  SetColour(0x1E);
  WriteAt(10, 70, "wraps round the margin");
  SetColour(7);
  WriteAt(23, 0, std::string(79, '#'));  // the bottom row, up to its last cell
  PlaceCursor(12, 4);
  pc_.video.At(24, 3) = pc::Cell{'S', 0x70};  // the status bar
  // A DOS shell has scribbled everywhere and left the local cursor elsewhere.
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 80; ++col) pc_.video.At(row, col) = pc::Cell{'?', 0x4F};
  }
  Door.LocalRow = 20;
  Door.LocalCol = 33;
  Door.LocalAttr = 7;
  pc_.ClearLog();
  TakeSent();
  RedrawLocal();
  SetColour(Door.CurrentAttr);
  ExpectModelMatchesLocal(pc_);
  EXPECT_EQ(pc_.video.At(24, 3), (pc::Cell{'S', 0x70}));
  EXPECT_EQ(pc_.CountCallsAH(0x10, 0x06), 1u);  // the clear, and no scroll
  EXPECT_EQ(Door.LocalRows, 24);
  EXPECT_EQ(Door.LocalRow, 12);
  EXPECT_EQ(Door.LocalCol, 4);
  EXPECT_TRUE(pc_.line_out.empty());
}

TEST_F(ScreenRepaintTest, WithoutAModelTheRepaintsFallBack) {
  FailScreenLineAllocationAt = 1;
  Door.UserRows = 3;
  OpenForCaller();
  ASSERT_FALSE(Door.ScreenModelReady);
  SetColour(30);
  WriteAt(1, 2, "abc");
  TakeSent();
  // The caller's screen is painted from the local one.
  RedrawRemote();
  EXPECT_EQ(TakeSent(), kEsc + "[0m" + kEsc + "[2J" + "\r\n" + kEsc + "[2C" + kEsc + "[1;33;44m" + "abc\r\n" +
                            kEsc + "[2;6H");
  EXPECT_EQ(Door.CursorRow, 1);
  EXPECT_EQ(Door.CursorCol, 5);
  EXPECT_EQ(Door.LocalRow, 1);
  EXPECT_EQ(Door.LocalCol, 5);
  EXPECT_EQ(pc_.ScreenRowTrimmed(1), "  abc");

  // The local screen can only be blanked; the cursor stays.
  Door.LocalAttr = 7;
  RedrawLocal();
  EXPECT_EQ(pc_.ScreenRowTrimmed(1), "");
  EXPECT_EQ(Door.LocalRow, 1);
  EXPECT_EQ(Door.LocalCol, 5);
}

TEST_F(ScreenRepaintTest, WithoutAModelTheRemoteRepaintLeavesTheLocalCursorOnTheCallersColumn) {
  // The cursor on the bottom row, where no move is needed to put it back:
  // the local cursor must still leave the last column the repaint read.
  struct Case {
    const char* name;
    std::string bottom_row;
    uint8_t col;
  } cases[] = {
      {"empty row, column 0", "", 0},
      {"after the text", "abc", 3},
      {"inside the text", "abcdef", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailScreenLineAllocationAt = 1;
    Door.UserRows = 3;
    OpenForCaller();
    ASSERT_FALSE(Door.ScreenModelReady);
    WriteAt(2, 0, c.bottom_row);
    PlaceCursor(2, c.col);
    RedrawRemote();
    EXPECT_EQ(Door.CursorCol, c.col);
    EXPECT_EQ(Door.LocalCol, c.col);
    EXPECT_EQ(pc_.video.CursorCol(), c.col);
    PutPrintable('Z');
    EXPECT_EQ(pc_.CharAt(2, c.col), 'Z');
    EXPECT_EQ(Door.LocalRow, 2);
    FailScreenLineAllocationAt = 0;
  }
}

}  // namespace
