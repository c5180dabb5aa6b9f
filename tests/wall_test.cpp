// The one-liners: how the data file is read, shown and rewritten.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/wall.h"
#include "app/wall_config.h"
#include "app/wall_layout.h"
#include "app/wall_store.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string Numbered(int from, int to) {
  std::string s;
  for (int k = from; k <= to; ++k) s += "Line " + std::to_string(k) + "\r\n";
  return s;
}

const std::string kSeed = std::string("Quipstack by ") + kAuthorCredit;

class WallTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
    Config = WallConfig{};
    Config.Title = "Wall";
    LineTable.assign(51, OneLiner{});
    LineIndex = 1;
    OpenForCaller();
  }

  // Runs an operation that is expected to end the program; its exit code.
  template <typename F>
  int ExitCodeOf(F f) {
    try {
      f();
    } catch (const pc::Halted& h) {
      return h.exit_code;
    }
    return -1;
  }
};

// ---- reading -----------------------------------------------------------------

// The lines the reader finds in a file of these bytes; end_stays tells
// whether a further read after the end still finds nothing.
std::vector<std::string> LinesRead(const std::string& bytes, bool* end_stays = nullptr) {
  std::vector<std::string> got;
  std::FILE* f = std::tmpfile();
  if (!f) return {"(no temporary file)"};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  DataFileReader reader(f);
  OneLiner line;
  while (reader.ReadLine(line)) got.push_back(line.str());
  if (end_stays) *end_stays = !reader.ReadLine(line);
  std::fclose(f);
  return got;
}

TEST(DataFileReaderTest, SplitsLinesAsTheFileFormatSays) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string hundred(100, 'h');
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},                      // LF is optional, and so is the last line end
      {"\r\n\r\n", {"", ""}},                    // empty lines are lines
      {"a\r\r\nb", {"a", "", "b"}},              // only an LF right after a CR is skipped
      {"a\r\nx\ny\r\n", {"a", "x\ny"}},          // in a DOS file a bare LF is a character of the line
      {"one\ntwo\nthree\n", {"one", "two", "three"}},  // a file edited on Linux: LF ends lines
      {"one\n\ntwo\n", {"one", "", "two"}},
      {"x\ny\r\nz\r\n", {"x\ny", "z"}},          // any CR makes it a DOS file, as the door writes them
      {"a\r\n\x1a" "b\r\n", {"a"}},              // Ctrl-Z ends the file
      {"ab\x1a" "cd", {"ab"}},                   // also within a line
      {"a\r\x1a\n", {"a"}},                      // and right after a CR
      {hundred + "\r\nnext\r\n", {std::string(80, 'h'), "next"}},
  };
  for (const Case& c : cases) {
    bool end_stays = false;
    EXPECT_EQ(LinesRead(c.bytes, &end_stays), c.lines) << "file: " << testing::PrintToString(c.bytes);
    EXPECT_TRUE(end_stays);  // the end stays the end
  }
}

TEST(DataFileReaderTest, AWallLargerThanOneReadIsReadTheSameWay) {
  // More than a megabyte: the line ends are looked for beyond the first
  // block, and the reading starts again from the top.
  std::string linux_wall;
  std::vector<std::string> lines;
  for (int i = 0; linux_wall.size() < (3u << 20) / 2; ++i) {
    lines.push_back("line " + std::to_string(i) + " of a wall edited on Linux");
    linux_wall += lines.back() + "\n";
  }
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {linux_wall, lines},
      // One CR at the very end makes it a DOS file: all of it is one line.
      {linux_wall + "\r\n", {linux_wall.substr(0, 80)}},
      // A Ctrl-Z far down ends the file before its only CR.
      {linux_wall + "\x1a\r\n", lines},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesRead(c.bytes), c.lines)
        << c.bytes.size() << " bytes ending in " << testing::PrintToString(c.bytes.substr(c.bytes.size() - 3));
  }
}

// ---- pipe codes and centring -----------------------------------------------------

TEST(PipeCodeTest, CentringColumn) {
  EXPECT_EQ(CentringColumn(7), 37);
  EXPECT_EQ(CentringColumn(8), 36);
  EXPECT_EQ(CentringColumn(80), 0);
  EXPECT_EQ(CentringColumn(0), 40);
}

// ---- showing one line -----------------------------------------------------------

TEST_F(WallTest, PlainLinesLoseTheirPipeCodesAndStartInColumnOneOfTheNextRow) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Hello|07", "Hello"}, {"|0", "|0"}, {"ab|", "ab"}, {"|04|07Hi", "|07Hi"}, {"plain", "plain"},
  };
  Config.LineColour = 0x11F;  // only the low byte counts: white on blue
  for (const Case& c : cases) {
    ClearScreen();
    ShowPlainLine(c.text);
    EXPECT_EQ(pc_.ScreenRowTrimmed(1), " " + c.shown) << c.text;
    EXPECT_EQ(pc_.AttrAt(1, 1), 0x1F) << c.text;
    EXPECT_EQ(pc_.ScreenRowTrimmed(0), "") << c.text;
  }
}

TEST_F(WallTest, PipeCodedLinesChangeColourAtEachCode) {
  struct Case {
    std::string text;
    std::string shown;
    std::vector<int> attrs;  // one per character shown
    int attr_after;          // in force once the line is drawn
    std::string sent;        // a colour change the caller must have been sent
  };
  const std::vector<Case> cases = {
      {"|12Red|10Green", "RedGreen", {12, 12, 12, 10, 10, 10, 10, 10}, 10, ""},
      {"|99x", "x", {3}, 3, ""},
      {"|abx", "x", {0}, 0, ""},
      {"| 7x", "x", {7}, 7, ""},
      {"|7xy", "y", {0}, 0, ""},
      {"Hi|$Ey", "Hiy", {13, 13, 14}, 14, ""},  // text before any code is in colour 13
      {"ab|1", "ab", {13, 13}, 1, ""},          // a code cut short by the end of the line
      {"Hi|04", "Hi", {13, 13}, 4, ""},         // a code at the end still sets its colour
      {"|14|07x", "x", {7}, 7, "\x1b[33m"},     // each code is set, text between or not
  };
  for (const Case& c : cases) {
    ClearScreen();
    TakeSent();
    ShowPipeLine(c.text);
    EXPECT_EQ(pc_.ScreenRowTrimmed(0), c.shown) << c.text;
    for (size_t i = 0; i < c.attrs.size(); ++i) {
      EXPECT_EQ(pc_.AttrAt(0, static_cast<int>(i)), c.attrs[i]) << c.text << " at " << i;
    }
    EXPECT_EQ(Door.CurrentAttr, c.attr_after) << c.text;
    if (!c.sent.empty()) {
      EXPECT_NE(Sent().find(c.sent), std::string::npos) << c.text;
    }
    // Not centred: the line ends with a line end of its own.
    EXPECT_EQ(Door.CursorRow, 1) << c.text;
    EXPECT_EQ(Door.CursorCol, 0) << c.text;
  }
}

TEST_F(WallTest, CentredLinesAreCentredByTheirWidthWithoutCodes) {
  struct Case {
    bool pipe_codes;
    std::string text;
    int column;
  };
  const std::vector<Case> cases = {
      {false, "Seven c", 37},
      {false, "Eight ch", 36},
      {false, "|12Seven c", 37},   // the removed code does not count
      {true, "|12Sev|10en c", 37},
      {true, "Eight |1", 36},      // a code at the very end still counts
      {true, std::string(80, 'w'), 0},
  };
  Config.CentreLines = true;
  for (const Case& c : cases) {
    ClearScreen();
    if (c.pipe_codes) {
      ShowPipeLine(c.text);
    } else {
      ShowPlainLine(c.text);
    }
    const std::string row = pc_.ScreenRow(1);
    EXPECT_EQ(row.find_first_not_of(' '), static_cast<size_t>(c.column)) << c.text;
  }
}

TEST_F(WallTest, RandomColoursAreNeverBlackDarkGreyOrWhite) {
  Config.RandomColours = true;
  SeedRandom(12345);
  std::set<int> seen;
  for (int i = 0; i < 600; ++i) {
    ShowPlainLine("x");
    seen.insert(Door.CurrentAttr);
  }
  const std::set<int> allowed = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(seen, allowed);
}

// ---- the whole wall ------------------------------------------------------------

TEST_F(WallTest, AMissingFileIsCreatedWithBlankLinesAndTheSeedAndShown) {
  struct Case {
    int line_count;
    int blanks;
  };
  for (const Case& c : std::vector<Case>{{10, 9}, {1, 0}, {0, 0}, {-3, 0}}) {
    fs::remove(kDataFileName);
    Config.LineCount = static_cast<int16_t>(c.line_count);
    Config.Title = "Wall";
    ShowWall();
    std::string expected;
    for (int k = 0; k < c.blanks; ++k) expected += "Blank!\r\n";
    expected += kSeed + "\r\n";
    EXPECT_EQ(ReadFile(kDataFileName), expected) << "LineCount " << c.line_count;
    EXPECT_EQ(LineIndex, c.blanks + 2);
    // Under the three rows of the title bar and an empty row.
    for (int k = 0; k < c.blanks; ++k) EXPECT_EQ(pc_.ScreenRowTrimmed(5 + k), " Blank!");
    EXPECT_EQ(pc_.ScreenRowTrimmed(5 + c.blanks), " " + kSeed);
    EXPECT_EQ(LineTable[static_cast<size_t>(c.blanks + 1)], kSeed);
    EXPECT_FALSE(fs::exists(std::string(kDataFileName) + ".tmp"));
  }
}

TEST_F(WallTest, AnExistingFileIsReadAsItStandsAndLinesAreCut) {
  WriteFile(kDataFileName, "First\r\n" + std::string(100, 'z') + "\r\nLast\r\n\x1aHidden\r\n");
  ShowWall();
  EXPECT_EQ(LineIndex, 4);
  EXPECT_EQ(LineTable[1], "First");
  EXPECT_EQ(LineTable[2], std::string(80, 'z'));
  EXPECT_EQ(LineTable[3], "Last");
  size_t shown = 0;
  for (int row = 0; row < 24; ++row) {
    const std::string text = pc_.ScreenRow(row);
    shown += static_cast<size_t>(std::count(text.begin(), text.end(), 'z'));
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
  }
  EXPECT_EQ(shown, 80u);
}

TEST_F(WallTest, PipeCodedLinesThatAreNotCentredFollowTheHeaderDirectly) {
  Config.PipeCodes = true;
  WriteFile(kDataFileName, "|12One\r\nTwo\r\n");
  ShowWall();
  EXPECT_EQ(pc_.ScreenRowTrimmed(4), "One");
  EXPECT_EQ(pc_.AttrAt(4, 0), 12);
  EXPECT_EQ(pc_.ScreenRowTrimmed(5), "Two");
  EXPECT_EQ(pc_.AttrAt(5, 0), 13);
}

TEST_F(WallTest, AWallTallerThanTheScreenOverwritesTheCallersLastRow) {
  ASSERT_EQ(Door.UserRows, 24);
  // Lines 1..19 fill rows 5..23; the rest land on row 23 one over another.
  std::string file = Numbered(1, 28) + "Line 29 has a long tail\r\nLine 30\r\n";
  WriteFile(kDataFileName, file);
  ShowWall();
  EXPECT_EQ(LineIndex, 31);
  EXPECT_EQ(pc_.ScreenRowTrimmed(5), " Line 1");
  EXPECT_EQ(pc_.ScreenRowTrimmed(22), " Line 18");
  EXPECT_EQ(pc_.ScreenRowTrimmed(23), " Line 30 has a long tail");
  EXPECT_EQ(pc_.ScreenRowTrimmed(1).substr(0, 2), " \xDC");  // the header did not scroll away
}

TEST_F(WallTest, MoreThanFiftyLinesAreAllKept) {
  WriteFile(kDataFileName, Numbered(1, 70));
  ShowWall();
  EXPECT_EQ(LineIndex, 71);
  ASSERT_GE(LineTable.size(), 71u);
  EXPECT_EQ(LineTable[70], "Line 70");
}

// ---- saving --------------------------------------------------------------------

TEST_F(WallTest, SavingAddsTheLineLastAndKeepsTheNewestLineCount) {
  struct Case {
    const char* what;
    bool file_exists;
    std::string old_file;
    int line_count;
    std::string new_line;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"full wall drops its oldest", true, Numbered(1, 3), 3, "New", Numbered(2, 3) + "New\r\n"},
      {"short wall grows", true, Numbered(1, 3), 10, "New", Numbered(1, 3) + "New\r\n"},
      {"long wall shrinks", true, Numbered(1, 5), 2, "New", Numbered(5, 5) + "New\r\n"},
      {"one line", true, Numbered(1, 5), 1, "New", "New\r\n"},
      {"zero lines", true, Numbered(1, 5), 0, "New", ""},
      {"negative", true, Numbered(1, 5), -7, "New", ""},
      {"missing file", false, "", 5, "New", "New\r\n"},
      {"empty file", true, "", 5, "New", "New\r\n"},
      {"past fifty", true, Numbered(1, 60), 55, "New", Numbered(7, 60) + "New\r\n"},
      {"a long wall keeps only its newest", true, Numbered(1, 1000), 8, "New", Numbered(994, 1000) + "New\r\n"},
      {"last line without CR LF", true, "a\r\nb", 5, "New", "a\r\nb\r\nNew\r\n"},
      {"Ctrl-Z ends the old lines", true, "a\r\n\x1a" "junk", 5, "New", "a\r\nNew\r\n"},
      {"long new line", true, "", 5, std::string(90, 'n'), std::string(80, 'n') + "\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(kDataFileName);
    if (c.file_exists) WriteFile(kDataFileName, c.old_file);
    Config.LineCount = static_cast<int16_t>(c.line_count);
    SaveLines(Text(c.new_line));
    EXPECT_EQ(ReadFile(kDataFileName), c.expected) << c.what;
    EXPECT_EQ(LineTable[static_cast<size_t>(LineIndex)], OneLiner(c.new_line)) << c.what;
    EXPECT_FALSE(fs::exists(std::string(kDataFileName) + ".tmp")) << c.what;
  }
}

TEST_F(WallTest, SavingKeepsLinesOtherDoorsAddedSinceTheWallWasShown) {
  Config.LineCount = 10;
  WriteFile(kDataFileName, Numbered(1, 2));
  ShowWall();
  WriteFile(kDataFileName, Numbered(1, 3));  // another node added Line 3
  SaveLines("Mine");
  EXPECT_EQ(ReadFile(kDataFileName), Numbered(1, 3) + "Mine\r\n");
}

TEST_F(WallTest, SavingFollowsALinkToASharedWallAndFindsItsCase) {
  Config.LineCount = 10;
  fs::create_directory("shared");
  WriteFile("shared/QUIPSTAK.DAT", Numbered(1, 1));
  fs::create_symlink("shared/QUIPSTAK.DAT", "Quipstak.Dat");
  SaveLines("Mine");
  EXPECT_TRUE(fs::is_symlink("Quipstak.Dat"));
  EXPECT_EQ(ReadFile("shared/QUIPSTAK.DAT"), Numbered(1, 1) + "Mine\r\n");
  EXPECT_TRUE(fs::exists("shared/QUIPSTAK.DAT.lck"));
}

TEST_F(WallTest, AWallSharedThroughAHardLinkStaysShared) {
  Config.LineCount = 10;
  fs::create_directory("node2");
  WriteFile(kDataFileName, Numbered(1, 2));
  fs::create_hard_link(kDataFileName, "node2/quipstak.dat");
  SaveLines("Mine");
  SaveLines("Again");
  const std::string expected = Numbered(1, 2) + "Mine\r\nAgain\r\n";
  EXPECT_EQ(ReadFile(kDataFileName), expected);
  EXPECT_EQ(ReadFile("node2/quipstak.dat"), expected);
  EXPECT_FALSE(fs::exists(std::string(kDataFileName) + ".tmp"));
}

TEST_F(WallTest, ALinkToAWallNotMadeYetGetsItWhereItPoints) {
  Config.LineCount = 2;
  fs::create_directory("shared");
  fs::create_symlink("shared/quipstak.dat", kDataFileName);
  ShowWall();
  SaveLines("Mine");
  EXPECT_TRUE(fs::is_symlink(kDataFileName));
  EXPECT_EQ(ReadFile("shared/quipstak.dat"), kSeed + "\r\nMine\r\n");
  EXPECT_FALSE(fs::exists("shared/quipstak.dat.tmp"));
}

TEST_F(WallTest, AFailedRewriteEndsWithItsErrorAndLeavesTheOldFile) {
  Config.LineCount = 10;
  WriteFile(kDataFileName, Numbered(1, 3));
  // Nothing can be created under the temporary name.
  fs::create_directory(std::string(kDataFileName) + ".tmp");
  EXPECT_EQ(ExitCodeOf([] { SaveLines("Lost"); }), pc::kDiskWriteError);
  EXPECT_EQ(ReadFile(kDataFileName), Numbered(1, 3));
  EXPECT_NE(pc_.ScreenRow(0).find("Runtime error 101"), std::string::npos) << pc_.ScreenRow(0);
}

TEST_F(WallTest, ARewriteKeepsTheWallsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Config.LineCount = 10;
  WriteFile(kDataFileName, Numbered(1, 3));
  ASSERT_EQ(chown(kDataFileName, 4321, 4322), 0);
  SaveLines("Mine");
  struct stat st {};
  ASSERT_EQ(stat(kDataFileName, &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(ReadFile(kDataFileName), Numbered(1, 3) + "Mine\r\n");
}

TEST_F(WallTest, AReadOnlyWallIsNotRewritten) {
  Config.LineCount = 10;
  WriteFile(kDataFileName, Numbered(1, 3));
  fs::permissions(kDataFileName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ExitCodeOf([] { SaveLines("Refused"); }), pc::kAccessDenied);
  EXPECT_EQ(ReadFile(kDataFileName), Numbered(1, 3));
}

}  // namespace
