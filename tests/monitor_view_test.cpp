// What qsmon makes of a door's text and screen before anything reaches the
// sysop's terminal: control codes made visible, rows cut to the list's
// width, and a screen fitted to a terminal of another size.
#include <gtest/gtest.h>

#include <string>

#include "platform/sysop/monitor_view.h"

namespace {

using pc::monitor::Visible;

TEST(MonitorViewTest, ControlCodesAreShownAsText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Ann Lee", "Ann Lee"},
      {"\x1b]0;title\x07", "^[]0;title^G"},
      {std::string("\0\x1f\x7f", 3), "^@^_^?"},
      {"\xc2\x9b" "6n", "<9B>6n"},          // CSI as UTF-8
      {"\xc2\x80\xc2\x9f\xc2\xa0", "<80><9F>\xc2\xa0"},  // C1 from first to last; U+00A0 is text
      {"\x9b\xff\xc0\xaf", "<9B><FF><C0><AF>"},  // bytes that are not UTF-8, an overlong slash
      {"\xe2\x96\x91 \xf0\x9f\x98\x80", "\xe2\x96\x91 \xf0\x9f\x98\x80"},
      {"\xe2\x96", "<E2><96>"},  // cut short
      {"\xed\xa0\x80", "<ED><A0><80>"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Visible(c.in), c.out) << c.in;
}

TEST(MonitorViewTest, ListRowsFitEightyColumnsAndKeepTheirColumns) {
  const std::string header = pc::monitor::ListHeader();
  EXPECT_EQ(header.substr(0, 12), "NODE  CALLER");
  const size_t speed_at = header.find("SPEED"), left_at = header.find("LEFT"), doing_at = header.find("DOING");

  const std::string info = pc::monitor::EncodeInfo({{"caller", std::string(50, 'c')},
                                                    {"speed", "115200000000"},
                                                    {"left", "59:59 left"},
                                                    {"activity", "waiting at \"" + std::string(70, 'q') + "\""}});
  for (const std::string id : {"3", "999-4294967295"}) {
    SCOPED_TRACE(id);
    const std::string row = pc::monitor::ListRow(id, info);
    EXPECT_EQ(row.size(), pc::monitor::kListWidth) << row;
    EXPECT_EQ(row.substr(row.size() - 3), "...");
    if (id == "3") {
      EXPECT_EQ(row.substr(speed_at - 4, 13), "... 11520... ");
      EXPECT_EQ(row.substr(left_at, 11), "59:59 left ");
      EXPECT_EQ(row.substr(doing_at, 12), "waiting at \"");
    }
  }
  // Wide characters count as one column each, as the door's glyphs are.
  const std::string glyphs = pc::monitor::ListRow("1", pc::monitor::EncodeInfo({{"caller", std::string(40 * 3, '\0')}}));
  EXPECT_LE(glyphs.size(), pc::monitor::kListWidth);
  const std::string box = pc::monitor::ListRow("1", pc::monitor::EncodeInfo({{"activity", [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xe2\x96\x91";
    return s;
  }()}}));
  size_t columns = 0;
  for (const char ch : box) columns += (static_cast<uint8_t>(ch) & 0xC0) != 0x80;
  EXPECT_EQ(columns, pc::monitor::kListWidth);
  EXPECT_LE(pc::monitor::ListNote("12-345", std::string(200, 'n')).size(), pc::monitor::kListWidth);
}

// A door screen of `rows`: row r holds the letter 'A' + r, the last row is
// the status bar "S".
pc::VideoBuffer Door(int rows, int columns, int cursor_row) {
  pc::VideoBuffer door(rows, columns);
  for (int r = 0; r < rows; ++r) door.At(r, 0) = pc::Cell{static_cast<uint8_t>(r == rows - 1 ? 'S' : 'A' + r % 26), 7};
  door.SetCursor(cursor_row, 5);
  return door;
}

std::string Column0(const pc::VideoBuffer& view) {
  std::string out;
  for (int r = 0; r < view.Rows(); ++r) out += static_cast<char>(view.At(r, 0).ch);
  return out;
}

std::string Row(const pc::VideoBuffer& view, int row) {
  std::string out;
  for (int c = 0; c < view.Columns(); ++c) out += static_cast<char>(view.At(row, c).ch);
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

TEST(MonitorViewTest, AScreenIsFittedToTheTerminalAndSaysWhatItShows) {
  struct Case {
    int door_rows, door_columns, cursor_row, term_rows, term_columns;
    std::string column0;  // 'q' is the notice's row
    int view_cursor_row;
    const char* notice;
  };
  const Case cases[] = {
      {25, 80, 3, 25, 80, "ABCDEFGHIJKLMNOPQRSTUVWXS", 3, ""},
      {25, 80, 3, 50, 132, "ABCDEFGHIJKLMNOPQRSTUVWXS", 3, ""},  // a bigger terminal: the screen as it is
      {61, 80, 0, 61, 80, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHS", 0, ""},
      {41, 80, 2, 25, 80, "qABCDEFGHIJKLMNOPQRSTUVWS", 3, "qsmon: door 80x41 on 80x25: rows 1-23 + status bar"},
      // The cursor further down: the window follows it.
      {41, 80, 35, 25, 80, "qNOPQRSTUVWXYZABCDEFGHIJS", 23, "rows 14-36 + status bar"},
      {41, 80, 40, 25, 80, "qABCDEFGHIJKLMNOPQRSTUVWS", 24, "rows 1-23 + status bar"},  // on the status bar
      {25, 80, 10, 25, 60, "qABCDEFGHIJKLMNOPQRSTUVWS", 11, "qsmon: door 80x25 on 60x25: cols 1-60, rows 1-23"},
      {25, 80, 10, 2, 80, "qK", 1, "qsmon: door 80x25 on 80x2: rows 11-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.door_rows) + " rows, cursor " + std::to_string(c.cursor_row) + ", on " +
                 std::to_string(c.term_rows) + "x" + std::to_string(c.term_columns));
    const pc::VideoBuffer door = Door(c.door_rows, c.door_columns, c.cursor_row);
    pc::VideoBuffer view;
    int top = 0;
    pc::monitor::FitView(door, c.term_rows, c.term_columns, view, top);
    EXPECT_LE(view.Rows(), c.term_rows);
    EXPECT_LE(view.Columns(), c.term_columns);
    std::string column0 = Column0(view);
    if (*c.notice) column0[0] = 'q';
    EXPECT_EQ(column0, c.column0);
    EXPECT_EQ(view.CursorRow(), c.view_cursor_row);
    if (*c.notice) {
      EXPECT_NE(Row(view, 0).find(c.notice), std::string::npos) << Row(view, 0);
      EXPECT_EQ(view.At(0, 0).attr, 0x70) << "the notice stands out";
    }
  }
}

TEST(MonitorViewTest, MessagesThatDoNotDecodeLeaveTheScreenAlone) {
  pc::VideoBuffer door;
  const uint64_t before = door.generation;
  EXPECT_FALSE(pc::monitor::ApplyMessage({pc::monitor::Type::kScreen, "\x02\x02\x00\x00xx"}, door));
  EXPECT_FALSE(pc::monitor::ApplyMessage({pc::monitor::Type::kInfo, "caller=x\n"}, door));
  EXPECT_EQ(door.generation, before);
  EXPECT_TRUE(pc::monitor::ApplyMessage({pc::monitor::Type::kBell, ""}, door));
  EXPECT_EQ(door.bells, 1);
  // A cursor off the screen it came with stays on it.
  pc::monitor::Frame f;
  f.rows = 2;
  f.columns = 3;
  f.cursor_row = 200;
  f.cursor_col = 200;
  f.cells = "a\x07" "b\x07" "c\x07" "d\x07" "e\x07" "f\x07";
  ASSERT_TRUE(pc::monitor::ApplyMessage({pc::monitor::Type::kScreen, pc::monitor::EncodeFrame(f)}, door));
  EXPECT_EQ(door.Rows(), 2);
  EXPECT_EQ(door.At(1, 2).ch, 'f');
  EXPECT_EQ(door.CursorRow(), 1);
  EXPECT_EQ(door.CursorCol(), 2);
}

}  // namespace
