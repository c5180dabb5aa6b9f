// The header above the wall: the sysop's ANSI file or the built title bar.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/header_screen.h"
#include "app/wall_store.h"
#include "app/wall_config.h"
#include "tests/support/door_fixture.h"

namespace {

// Checks what ShowHeader puts on the local screen and sends to the caller, both when a header file
// exists and when the title bar has to be built from Config. SetUp resets the shared Config before
// OpenForCaller, because ShowHeader writes the bracketed title back into it.
class HeaderTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
    Config = WallConfig{};
    OpenForCaller();
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // ShowHeader runs; binary mode keeps them exact.
  void WriteHeader(const std::string& bytes) { std::ofstream(kHeaderFileName, std::ios::binary) << bytes; }
};

TEST_F(HeaderTest, AnAnsiFileIsPlayedUpToItsCtrlZ) {
  WriteHeader("\x1b[1;33mHello\r\nWorld\x1aSAUCE description");
  ShowHeader();
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), "Hello");
  // Bold adds 8 to colour 33's DOS value of 6, giving 14.
  EXPECT_EQ(pc_.AttrAt(0, 0), 14);
  EXPECT_EQ(pc_.ScreenRowTrimmed(1), "World");
  EXPECT_EQ(Sent().find("SAUCE"), std::string::npos);
  EXPECT_NE(Sent().find("\x1b[1;33mHello"), std::string::npos);  // sequences reach the caller
  // The line end after the file.
  EXPECT_EQ(Door.CursorRow, 2);
  EXPECT_EQ(Door.CursorCol, 0);
}

TEST_F(HeaderTest, AnEmptyAnsiFileClearsTheScreensAndEndsTheLine) {
  WriteHeader("");
  GotoXY(5, 5);
  WriteText("old");
  // Drops what the setup text sent, so the exact comparison below sees ShowHeader's bytes alone.
  TakeSent();
  ShowHeader();
  EXPECT_EQ(Sent(), "\x1b[2J\r\n");
  EXPECT_EQ(pc_.ScreenRowTrimmed(5), "");
  EXPECT_EQ(Door.CursorRow, 1);
  EXPECT_EQ(Door.CursorCol, 0);
}

TEST_F(HeaderTest, WithoutAFileTheTitleBarIsBuilt) {
  struct Case {
    std::string title;
    bool centre;
    std::string bracketed;
    int column;
  };
  const std::string f9 = "\xF9";
  const std::string t49(49, 'a');
  const std::string t50 = std::string(49, 'b') + "c";
  // Title and brackets together are cut to 50 characters, and a centred bar starts at (80 -
  // length) / 2: "Ten chars!" makes 12, so column 34.
  const std::vector<Case> cases = {
      {"Ten chars!", true, f9 + "Ten chars!" + f9, 34},
      {"Ten chars!", false, f9 + "Ten chars!" + f9, 1},
      {"", true, f9 + f9, 39},
      {t49, false, f9 + t49, 1},                       // loses its closing dot
      {t50, true, f9 + std::string(49, 'b'), 15},      // and its own last character
  };
  for (const Case& c : cases) {
    // Set for each case, since the previous ShowHeader left its bracketed title here.
    Config.Title = c.title;
    Config.CentreHeader = c.centre;
    ShowHeader();
    const size_t n = c.bracketed.size();
    const std::string pad(static_cast<size_t>(c.column), ' ');
    EXPECT_EQ(pc_.ScreenRowTrimmed(0), "") << c.title;
    EXPECT_EQ(pc_.ScreenRowTrimmed(1), pad + std::string(n, '\xDC')) << c.title;
    EXPECT_EQ(pc_.ScreenRowTrimmed(2), pad + c.bracketed) << c.title;
    EXPECT_EQ(pc_.ScreenRowTrimmed(3), pad + std::string(n, '\xDF')) << c.title;
    EXPECT_EQ(pc_.AttrAt(1, c.column), 15) << c.title;
    EXPECT_EQ(pc_.AttrAt(2, c.column), 112) << c.title;
    EXPECT_EQ(pc_.AttrAt(3, c.column), 8) << c.title;
    EXPECT_EQ(Config.Title, c.bracketed) << c.title;  // the title keeps its brackets
    EXPECT_EQ(Door.CursorRow, 4) << c.title;
    EXPECT_EQ(Door.CursorCol, 0) << c.title;
  }
}

TEST_F(HeaderTest, AHeaderThatIsADirectoryGivesTheTitleBar) {
  std::filesystem::create_directory(kHeaderFileName);
  Config.Title = "Dir";
  ShowHeader();
  // The literal is split because \xF9 would otherwise take the D as another hex digit.
  EXPECT_EQ(pc_.ScreenRowTrimmed(2), " \xF9" "Dir\xF9");
}

}  // namespace
