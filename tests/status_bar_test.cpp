// The sysop's status bar as it appears on the last row of the local screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

// A single byte in the PC's character set, so the length of a text in Row is also its width in
// columns.
const std::string kBar = "\xB3";

class StatusBarTest : public DoorTest {
 protected:
  // DoorTest::SetUp must come first, because it resets Door. The 1234 seconds show as 20:34 (20 *
  // 60 + 34). The cursor is set both in Door and on the screen, since the two are checked
  // separately.
  void SetUp() override {
    DoorTest::SetUp();
    Door.DoorTitle = "QUIPSTAK";
    Door.ProgramVersion = "1.1";
    Door.UserName = "John Smith";
    Door.SecondsLeft = 1234;
    Door.LocalRow = 6;
    Door.LocalCol = 17;
    LocalSetCursor(6, 17);
  }

  // Rows count from 0, so the row numbered LocalRows is the one just below the text area.
  std::string StatusRow() const { return pc_.ScreenRow(Door.LocalRows); }

  // The expected row: blanks with each text at its column.
  static std::string Row(int width, std::initializer_list<std::pair<int, std::string>> fields) {
    std::string row(static_cast<size_t>(width), ' ');
    // Each text overwrites as many blanks as it has characters, which keeps the row at its width
    // as long as the text ends inside it.
    for (const auto& [col, text] : fields) row.replace(static_cast<size_t>(col), text.size(), text);
    return row;
  }

  void ExpectCursorBackInTheTextArea() const {
    EXPECT_EQ(pc_.video.CursorRow(), 6);
    EXPECT_EQ(pc_.video.CursorCol(), 17);
    EXPECT_EQ(Door.LocalRow, 6);
    EXPECT_EQ(Door.LocalCol, 17);
  }
};

TEST_F(StatusBarTest, TheBarOfALocalAndOfARemoteCall) {
  const struct {
    const char* baud;
    bool log;
    std::string row;
  } cases[] = {
      {"0", false,
       Row(80, {{1, "QUIPSTAK"}, {10, "v1.1"}, {16, kBar}, {18, "LOCAL"}, {24, kBar + " John Smith"},
                {61, kBar}, {67, kBar}, {69, "20:34 left"}})},
      {"2400", true,
       Row(80, {{1, "QUIPSTAK"}, {10, "v1.1"}, {16, kBar}, {18, "2400"}, {24, kBar + " John Smith"},
                {61, kBar}, {63, "LOG"}, {67, kBar}, {69, "20:34 left"}})},
      {"115200", false,  // written whole, over the separator
       Row(80, {{1, "QUIPSTAK"}, {10, "v1.1"}, {16, kBar}, {18, "115200"}, {24, kBar + " John Smith"},
                {61, kBar}, {67, kBar}, {69, "20:34 left"}})},
  };
  for (const auto& c : cases) {
    Door.BaudText = c.baud;
    Door.LogOpen = c.log;
    DrawStatusBar();
    EXPECT_EQ(StatusRow(), c.row) << c.baud;
    // 112 is 70h, black on light grey; the blanks between the fields must have it too.
    for (int col = 0; col < 80; ++col) ASSERT_EQ(pc_.AttrAt(Door.LocalRows, col), 112) << c.baud << " " << col;
    ExpectCursorBackInTheTextArea();
  }
  Door.LogOpen = false;
}

TEST_F(StatusBarTest, ALongNameIsCutAndAnEmptyVersionLeavesItsPlaceBlank) {
  Door.BaudText = "0";
  Door.DoorTitle = "WALL";
  Door.ProgramVersion = "";
  Door.UserName = "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijk";  // 40 characters
  DrawStatusBar();
  const std::string row = StatusRow();
  // With no version the "v" in front of it goes as well.
  EXPECT_EQ(row.substr(0, 16), " WALL           ");
  // The name has columns 26 to 59, so 34 of its 40 characters show, then a blank and the separator
  // at 61.
  EXPECT_EQ(row.substr(24, 38), kBar + " Abcdefghij Klmnopqrst Uvwxyzabcd E " + kBar);
}

TEST_F(StatusBarTest, TheTimeLeftText) {
  // Minutes are not carried into hours, so 3600 seconds give 60:00, and a time already overrun
  // shows as 00:00. The last case takes its separator from Door: 754 is 12 * 60 + 34.
  const struct {
    int32_t seconds;
    uint8_t separator;
    const char* text;
  } cases[] = {
      {3600, ':', "60:00 left"}, {3599, ':', "59:59 left"}, {61, ':', "01:01 left"}, {1, ':', "00:01 left"},
      {0, ':', "00:00 left"},    {-5, ':', "00:00 left"},   {754, '.', "12.34 left"},
  };
  for (const auto& c : cases) {
    Door.SecondsLeft = c.seconds;
    Door.TimeSeparator = c.separator;
    EXPECT_EQ(TimeLeftText(), c.text) << c.seconds;
    pc_.ClearLog();
    ShowTimeLeft();
    EXPECT_EQ(StatusRow().substr(69, 10), c.text) << c.seconds;
    ExpectCursorBackInTheTextArea();
  }
}

TEST_F(StatusBarTest, ChattingReplacesTheTimeUntilTheChatEnds) {
  DrawStatusBar();
  Door.ChatMode = true;
  Door.LogOpen = true;
  ShowStatusFlags();
  // "[CHATTING]" is ten characters long, as is "20:34 left", so each covers the other completely
  // at column 69.
  EXPECT_EQ(StatusRow().substr(63, 16), "LOG " + kBar + " [CHATTING]");
  ExpectCursorBackInTheTextArea();

  Door.ChatMode = false;
  Door.LogOpen = false;
  Door.SecondsLeft = 600;
  ShowStatusFlags();
  // The place of "LOG" must be overwritten with blanks, or the old word would stay.
  EXPECT_EQ(StatusRow().substr(63, 16), "    " + kBar + " 10:00 left");
  ExpectCursorBackInTheTextArea();
}

TEST_F(StatusBarTest, HidingBlanksTheRowInGreyAndPutsTheCursorBack) {
  DrawStatusBar();
  HideStatusBar();
  EXPECT_EQ(StatusRow(), std::string(80, ' '));
  for (int col = 0; col < 80; ++col) ASSERT_EQ(pc_.AttrAt(Door.LocalRows, col), 7) << col;
  ExpectCursorBackInTheTextArea();
}

TEST_F(StatusBarTest, OnAWiderScreenTheRightHandFieldsMoveWithTheWidth) {
  pc_.video.Resize(25, 132);
  Door.BaudText = "0";
  Door.LogOpen = true;
  Door.UserName = std::string(100, 'n');
  DrawStatusBar();
  // The screen is 52 columns wider than 80, so the separator at 61 moves to 113 and the time from
  // 69 to 121, while the name gains 52 characters, from 34 to 86.
  EXPECT_EQ(StatusRow(),
            Row(132, {{1, "QUIPSTAK"}, {10, "v1.1"}, {16, kBar}, {18, "LOCAL"}, {24, kBar + " " + std::string(86, 'n')},
                      {113, kBar}, {115, "LOG"}, {119, kBar}, {121, "20:34 left"}}));
  Door.LogOpen = false;
}

TEST_F(StatusBarTest, TheTextAreaIsNotTouched) {
  // Row 23 is the last text row, where a scroll or a write one row too high would show.
  for (int col = 0; col < 80; ++col) pc_.video.At(23, col) = pc::Cell{'t', 0x1F};
  DrawStatusBar();
  HideStatusBar();
  EXPECT_EQ(pc_.ScreenRow(23), std::string(80, 't'));
  EXPECT_EQ(pc_.AttrAt(23, 40), 0x1F);
}

}  // namespace
