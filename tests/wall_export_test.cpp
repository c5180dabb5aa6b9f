// The wall for the web page: laid out and coloured as the door draws it,
// and no line's text ever becomes markup.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/wall.h"
#include "app/wall_layout.h"
#include "app/wall_config.h"
#include "app/wall_export.h"
#include "tests/support/door_fixture.h"

namespace {

// Whole codes, codes cut short by the line end, codes that are not numbers, an empty line, bytes
// above 0x7F and markup characters. The 15 lines end at row 19 at the latest. A list running past
// row 23 would be drawn over itself there and could no longer be compared row by row.
const std::vector<std::string> kLines = {
    "Hello|07",  "|0",     "ab|",   "|04|07Hi", "|12Red|10Green", "|99x",      "|abx",    "| 7x",
    "|7xy",      "|-1Odd", "Plain", "",         "\xC9\xCD\xBB <&>\"'", std::string(78, 'w'), "end|1",
};

class WallExportTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
    OpenForCaller();
  }
};

// Sends the same lines down two paths, through the data file to the door's screen and straight
// into LayOutWall, then compares them cell by cell.
TEST_F(WallExportTest, LinesAreLaidOutAndColouredAsTheDoorDrawsThem) {
  struct Case {
    bool pipe_codes;
    bool centre;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    // The round before leaves the door open, so its screen model is freed before Restart and
    // OpenForCaller set up the next one.
    if (Door.ScreenModelReady) FreeScreenModel();
    Restart();
    OpenForCaller();
    Config = WallConfig{};
    Config.Title = "Wall";
    Config.PipeCodes = c.pipe_codes;
    Config.CentreLines = c.centre;
    Config.LineColour = 0x1E;
    std::string file;
    std::vector<OneLiner> lines;
    for (const std::string& l : kLines) {
      file += l + "\r\n";
      lines.emplace_back(l);
    }
    std::ofstream(kDataFileName, std::ios::binary) << file;
    ShowWall();

    const std::vector<ShownLine> shown = LayOutWall(lines, Config);
    // ASSERT, because the loop below uses the index for the screen row as well, and a missing line
    // would shift the comparison.
    ASSERT_EQ(shown.size(), kLines.size());
    // Under the title bar: plain and centred lines leave a row empty.
    const int first_row = c.pipe_codes && !c.centre ? 4 : 5;
    for (size_t k = 0; k < shown.size(); ++k) {
      const int row = first_row + static_cast<int>(k);
      std::string where = "line " + std::to_string(k + 1) + " (pipe codes " + std::to_string(c.pipe_codes) +
                          ", centred " + std::to_string(c.centre) + ")";
      const int start = shown[k].column;
      int col = start;
      for (int before = 0; before < col; ++before) EXPECT_EQ(pc_.CharAt(row, before), ' ') << where;
      for (const ShownRun& run : shown[k].runs) {
        for (char ch : run.text) {
          // The cast matters for bytes such as 0xC9, which are negative where char is signed and
          // would never equal the screen's value.
          EXPECT_EQ(pc_.CharAt(row, col), static_cast<uint8_t>(ch)) << where << " column " << col;
          EXPECT_EQ(pc_.AttrAt(row, col), run.attr) << where << " column " << col;
          ++col;
        }
      }
      // An empty line has a start column but draws nothing, so its trimmed row has size 0.
      // Otherwise the indent counts too: "Plain" from column 1 ends at 6. A test line ending in a
      // space would not fit this sum, as the row is trimmed.
      const size_t drawn = col > start ? static_cast<size_t>(col) : 0;
      EXPECT_EQ(pc_.ScreenRowTrimmed(row).size(), drawn) << where << ": more on the screen";
    }
  }
}

TEST_F(WallExportTest, RandomColoursAreTheDoorsAndTheSameAtEveryExport) {
  Config = WallConfig{};
  Config.RandomColours = true;
  std::vector<OneLiner> lines;
  // Enough lines for all 13 allowed colours to turn up, which the exact comparison with the set
  // below needs.
  for (int k = 0; k < 200; ++k) lines.emplace_back("Line " + std::to_string(k));
  const std::vector<ShownLine> once = LayOutWall(lines, Config);
  const std::vector<ShownLine> again = LayOutWall(lines, Config);
  std::set<int> seen;
  for (size_t k = 0; k < once.size(); ++k) {
    seen.insert(once[k].runs.at(0).attr);
    EXPECT_EQ(once[k].runs[0].attr, again[k].runs[0].attr);
  }
  // Black 0, dark grey 8 and white 15 are left out, as they are when the door draws.
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}));
}

TEST_F(WallExportTest, TheTextOfALineNeverBecomesMarkup) {
  Config = WallConfig{};
  Config.PipeCodes = true;
  Config.Title = "<title>&";
  // One line tries to close the grid and open a script. The other has quotes, a ready-made entity
  // that must appear as typed, and two control bytes.
  const std::vector<OneLiner> lines = {OneLiner("|12</pre><script>x()</script>"), OneLiner("\"'&amp;\x1b[5m\x01")};
  const std::vector<ShownLine> shown = LayOutWall(lines, Config);
  const std::string page = WallHtml(shown, Config);
  const size_t grid = page.find("<pre id=\"wall\">");
  ASSERT_NE(grid, std::string::npos);
  // Cut at the closing tag together with the end of the body, so a "</pre>" that slipped through
  // from a line would stay inside the checked part.
  const std::string body = page.substr(grid, page.find("</pre>\n</body>") - grid);
  EXPECT_EQ(body.find("<script"), std::string::npos);
  EXPECT_NE(body.find("&lt;/pre&gt;&lt;script&gt;x()&lt;/script&gt;"), std::string::npos) << body;
  EXPECT_NE(body.find("&quot;&#39;&amp;amp;\xE2\x86\x90[5m\xE2\x98\xBA"), std::string::npos) << body;  // ← and ☺
  EXPECT_NE(page.find("<title>&lt;title&gt;&amp;</title>"), std::string::npos);
  // Every row of the grid is 80 characters, spans aside.
  size_t rows = 0;
  // Counts characters as a browser shows them: tags count for nothing, an entity for one, and a
  // UTF-8 character for one by skipping its continuation bytes (10xxxxxx). The arrow's three bytes
  // E2 86 90 thus add a single column.
  for (size_t at = body.find('>') + 1; at < body.size(); ++rows) {
    const size_t end = body.find('\n', at);
    std::string text, row = body.substr(at, end - at);
    for (size_t i = 0; i < row.size();) {
      if (row[i] == '<') {
        i = row.find('>', i) + 1;
      } else if (row[i] == '&') {
        text += '.', i = row.find(';', i) + 1;
      } else {
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) text += '.';
        ++i;
      }
    }
    EXPECT_EQ(text.size(), 80u) << row;
    at = end + 1;
  }
  EXPECT_EQ(rows, 2u);

  const std::string json = WallJson(shown, Config);
  // JSON itself allows raw angle brackets and ampersands, but here they must be escaped too, so
  // that the text stays harmless inside a page.
  for (const char* raw : {"<", ">", "&", "\x1b", "\x01"}) EXPECT_EQ(json.find(raw), std::string::npos) << raw;
  EXPECT_NE(json.find("\\u003c/pre\\u003e"), std::string::npos) << json;
  // Colour 12 from the first line's pipe code, light red, as a web colour.
  EXPECT_NE(json.find("\"colour\": \"#ff5555\""), std::string::npos) << json;
}

}  // namespace
