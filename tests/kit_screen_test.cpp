// The caller's screen around the kit's waits: after a chat it comes back as
// it was, and a clear to the end of the row blanks it for a caller without
// ANSI too. What the caller sees is read off a real terminal emulator fed
// the bytes the door sent.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

constexpr const char* kPrompt = "Q to quit)? ";

void MenuDoor() {
  OpenDoor("MENUDOOR");
  kit::Print("{lightcyan}A long line that runs on to the last column of the caller's screen, and further on\n");
  kit::Print("{white on blue}Highlighted{reset} and plain\n");
  kit::Menu menu;
  menu.clear_screen = false;
  menu.title = "The menu";
  menu.items = {"Play", "Scores", "Help"};
  kit::Choose(menu);
}

#ifdef QS_HAVE_VTERM
// Every row of the caller's terminal after the bytes: its characters, then
// the colour of each cell as a hex digit pair (a blank cell by its background
// alone, which is all that shows of it), and the cursor.
std::string ScreenAfter(std::string_view bytes, int rows) {
  VtermScreen screen(rows);
  screen.Feed(bytes);
  std::string out;
  const char* hex = "0123456789abcdef";
  for (int row = 0; row < rows; ++row) {
    std::string chars, colours;
    for (int col = 0; col < 80; ++col) {
      const VtermScreen::Cell cell = screen.At(row, col);
      const uint8_t attr = cell.ch == ' ' ? (cell.attr & 0x70) : cell.attr;
      chars += static_cast<char>(cell.ch);
      colours += hex[attr >> 4];
      colours += hex[attr & 15];
    }
    out += chars + "\n" + colours + "\n";
  }
  return out + "cursor " + std::to_string(screen.CursorRow()) + "," + std::to_string(screen.CursorCol());
}
#endif

TEST(KitScreen, AfterAChatTheCallersScreenIsAsItWasBefore) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int rows;
  };
  const Case cases[] = {
      {"ANSI", {"/1", "/38400", "Jane", "Caller"}, 24},
      {"plain", {"/1", "/38400", "/G0", "Jane", "Caller"}, 24},
      // A chat long enough to scroll the screen.
      {"short screen", {"/1", "/38400", "/L14", "Jane", "Caller"}, 14},
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    call.Args(c.args).WaitFor(kPrompt).SysopChats("Hello there\r\rhow are you?\r\r\r\r\r\r\r\r\r\r\r\r\rbye");
    EXPECT_EQ(call.Run(MenuDoor), 0) << c.name;
    EXPECT_EQ(call.Failure(), "") << c.name;
    const std::string& sent = call.Sent();
    const size_t prompt_end = sent.find(kPrompt) + std::string(kPrompt).size();
    ASSERT_NE(sent.find("Chat mode exited", prompt_end), std::string::npos) << c.name;
    EXPECT_NE(call.Screen().find("  1) Play\n  2) Scores"), std::string::npos) << c.name << "\n" << call.Screen();
#ifdef QS_HAVE_VTERM
    EXPECT_EQ(ScreenAfter(sent, c.rows), ScreenAfter(sent.substr(0, prompt_end), c.rows)) << c.name;
#endif
  }
}

TEST(KitScreen, TheMenuTakesAKeyOnceTheChatIsOver) {
  ScriptedCall call;
  int chosen = -2;
  static int* result = nullptr;
  result = &chosen;
  call.WaitFor(kPrompt).SysopChats("hi").Type("2");
  EXPECT_EQ(call.Run([] {
    OpenDoor("MENUDOOR");
    kit::Menu menu;
    menu.items = {"Play", "Scores"};
    *result = kit::Choose(menu);
  }), 0);
  EXPECT_EQ(chosen, 1);
}

// The rest of the row after the cursor, as the caller's terminal shows it.
TEST(KitScreen, ClearToEndOfLineBlanksTheRowForEveryCaller) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected_tail;  // the bytes after "Name: "
  };
  const Case cases[] = {
      {"ANSI", {"/1", "/38400", "Jane", "Caller"}, "\x1b[K"},
      // Spaces over "old text", then back by a carriage return and the row
      // up to the column typed again (fewer bytes than eight backspaces).
      {"plain", {"/1", "/38400", "/G0", "Jane", "Caller"}, std::string(8, ' ') + "\rName: "},
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    call.Args(c.args);
    EXPECT_EQ(call.Run([] {
      OpenDoor("CLEARDOR");
      ClearScreen();
      WriteText("Name: old text");
      GotoColumn(6);
      const size_t before = Door.CursorCol;
      kit::ClearToEndOfLine();
      EXPECT_EQ(Door.CursorCol, before);
      WriteText("new");
    }), 0);
    const std::string& sent = call.Sent();
    const size_t at = sent.rfind("Name: old text");
    ASSERT_NE(at, std::string::npos) << c.name;
    const std::string after = sent.substr(at + 14);
    EXPECT_NE(after.find(c.expected_tail + "new"), std::string::npos) << c.name << ": " << testing::PrintToString(after);
    EXPECT_EQ(call.ScreenRow(0), "Name: new") << c.name;
#ifdef QS_HAVE_VTERM
    VtermScreen screen(24);
    screen.Feed(sent);
    EXPECT_EQ(screen.RowText(0), "Name: new") << c.name;
#endif
  }
}

TEST(KitScreen, APlainClearGoesBackByBackspacesWhenThatIsShorterAndBlanksOnlyWhatTheRowHolds) {
  ScriptedCall call;
  call.Args({"/1", "/38400", "/G0", "Jane", "Caller"});
  EXPECT_EQ(call.Run([] {
    OpenDoor("CLEARDOR");
    ClearScreen();
    WriteText(std::string(60, 'x') + "ab");
    GotoColumn(60);
    kit::ClearToEndOfLine();  // two blanks: two backspaces are less than the row again
    WriteText("|");
  }), 0);
  EXPECT_NE(call.Sent().find("\r" + std::string(60, 'x') + "  \b\b|"), std::string::npos);
  EXPECT_EQ(call.ScreenRow(0), std::string(60, 'x') + "|");
}

}  // namespace
