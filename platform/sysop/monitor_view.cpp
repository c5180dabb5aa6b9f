/*
 * Renders a door for the sysop in two forms: rows of text for a list, and a screen of cells. List
 * text goes through Visible before Cut, so that widths are counted on what will be shown and a cut
 * never splits a UTF-8 sequence. For the screen, ApplyMessage updates a buffer that stands for the
 * door, and FitView copies that into a second buffer no larger than the terminal. The caller holds
 * both buffers and `top`; nothing is kept here between calls.
 */
#include "platform/sysop/monitor_view.h"

#include <algorithm>
#include <cstdio>

namespace quipstack::pc::monitor {

namespace {

// The length of the UTF-8 sequence that starts with `lead`, or 0 when no
// sequence does.
size_t SequenceLength(uint8_t lead) {
  // C0 and C1 could only begin overlong two-byte forms, and F5 upward would pass 10FFFF, so they
  // get 0, as continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of a whole, shortest-form sequence at text[at], or -1.
long DecodeAt(std::string_view text, size_t at, size_t length) {
  if (length == 0 || at + length > text.size()) return -1;
  // The mask keeps the lead byte's payload: 1F for two bytes, 0F for three, 07 for four. C3 A9
  // gives 3, then 3 << 6 | 29 = E9.
  long cp = static_cast<uint8_t>(text[at]) & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(text[at + i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  static constexpr long kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and refuses overlong forms: E0 80 80 decodes to 0, below 800.
  // Surrogates are not valid in UTF-8 either.
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

std::string Hex(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "<%02X>", value & 0xFFu);
  return buf;
}

// Characters, not bytes: Visible text is ASCII and whole UTF-8 sequences.
size_t Width(std::string_view visible) {
  size_t n = 0;
  for (const char c : visible) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// The first `width` characters' bytes.
std::string_view Head(std::string_view visible, size_t width) {
  size_t at = 0, n = 0;
  while (at < visible.size()) {
    // Stops at the lead byte after the last wanted character, so that character's continuation
    // bytes are still taken.
    if ((static_cast<uint8_t>(visible[at]) & 0xC0) != 0x80 && n++ == width) break;
    ++at;
  }
  return visible.substr(0, at);
}

std::string Field(std::string_view info, std::string_view name, size_t width) {
  std::string text = Cut(Visible(InfoField(info, name)), width);
  // Cut has already limited the text to `width`, so this unsigned subtraction cannot wrap.
  text.append(width - Width(text), ' ');
  return text;
}

// The widths of the list's columns; the last one takes what is left.
constexpr size_t kIdWidth = 5, kCallerWidth = 30, kSpeedWidth = 8, kLeftWidth = 11;

std::string IdColumn(std::string_view id) {
  // A long id may widen its column to 20 characters instead of 5. ListRow then has 80 - 73 = 7
  // left for the activity, against 22 with a short id.
  std::string text = Cut(Visible(id), kListWidth / 4);
  if (Width(text) < kIdWidth) text.append(kIdWidth - Width(text), ' ');
  return text + " ";
}

}  // namespace

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[at]);
    if (b < 0x20 || b == 0x7F) {
      out += '^';
      // ESC, 1B, becomes 5B and shows as ^[.
      out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
      ++at;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++at;
      continue;
    }
    const size_t length = SequenceLength(b);
    const long cp = DecodeAt(text, at, length);
    if (cp < 0) {
      // Only the one bad byte is used up, so a good character right behind a broken sequence is
      // still decoded.
      out += Hex(b);
      ++at;
    } else if (cp <= 0x9F) {
      out += Hex(static_cast<unsigned>(cp));  // a C1 control such as CSI
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string Cut(std::string_view visible, size_t width) {
  if (Width(visible) <= width) return std::string(visible);
  if (width <= 3) return std::string(Head(visible, width));
  return std::string(Head(visible, width - 3)) + "...";
}

std::string ListHeader() {
  std::string row = IdColumn("NODE");
  for (const auto& [name, width] : {std::pair<const char*, size_t>{"CALLER", kCallerWidth},
                                    {"SPEED", kSpeedWidth}, {"LEFT", kLeftWidth}}) {
    row += name;
    // The extra 1 matches the space ListRow puts after each field, so the headings stand over
    // their columns.
    row.append(width + 1 - std::string_view(name).size(), ' ');
  }
  return row + "DOING";
}

std::string ListRow(std::string_view id, std::string_view info) {
  std::string row = IdColumn(id);
  row += Field(info, "caller", kCallerWidth) + " ";
  row += Field(info, "speed", kSpeedWidth) + " ";
  row += Field(info, "left", kLeftWidth) + " ";
  const size_t used = Width(row);
  row += Cut(Visible(InfoField(info, "activity")), used < kListWidth ? kListWidth - used : 0);
  return row;
}

std::string ListNote(std::string_view id, std::string_view note) {
  std::string row = IdColumn(id);
  return row + Cut(Visible(note), kListWidth - Width(row));
}

bool ApplyMessage(const Message& m, VideoBuffer& door) {
  if (m.type == Type::kBell) {
    ++door.bells;
    return true;
  }
  if (m.type != Type::kScreen) return false;
  const auto frame = DecodeFrame(m.payload);
  if (!frame) return false;
  if (frame->rows != door.Rows() || frame->columns != door.Columns()) door.Resize(frame->rows, frame->columns);
  for (int row = 0; row < frame->rows; ++row) {
    for (int col = 0; col < frame->columns; ++col) {
      const size_t at = static_cast<size_t>(row * frame->columns + col) * 2;
      door.At(row, col) = Cell{static_cast<uint8_t>(frame->cells[at]), static_cast<uint8_t>(frame->cells[at + 1])};
    }
  }
  door.SetCursor(frame->cursor_row, frame->cursor_col);
  ++door.generation;
  return true;
}

void FitView(const VideoBuffer& door, int rows, int columns, VideoBuffer& view, int& top) {
  rows = std::clamp(rows, 1, kMostScreenRows);
  columns = std::clamp(columns, 1, kMostScreenColumns);
  const int door_rows = door.Rows(), door_columns = door.Columns();
  const bool fits = door_rows <= rows && door_columns <= columns;
  const int view_rows = fits ? door_rows : rows;
  const int view_columns = fits ? door_columns : columns;
  if (view.Rows() != view_rows || view.Columns() != view_columns) view.Resize(view_rows, view_columns);
  view.bells = door.bells;
  const auto copy_row = [&](int from, int to) {
    for (int col = 0; col < view_columns; ++col) {
      // The terminal can be wider than a door that is too tall for it; the spare columns are
      // blanked.
      view.At(to, col) = col < door_columns ? door.At(from, col) : Cell{' ', 0x07};
    }
  };
  if (fits) {
    top = 0;
    for (int row = 0; row < door_rows; ++row) copy_row(row, row);
    view.SetCursor(door.CursorRow(), door.CursorCol());
    return;
  }
  // Below the notice: a window on the rows above the status bar, moved only
  // as far as it takes to keep the cursor in it (as a terminal scrolls),
  // then the status bar. A terminal of one or two rows gets the notice and
  // what fits of the window.
  const int below = rows - 1;
  // Take a door of 25 rows on a terminal of 24: below is 23, the bar takes one, body_rows is 24
  // and window 22. With the cursor on row 23, counted from 0, top becomes 23 - 22 + 1 = 2 and the
  // notice says rows 3-24.
  const bool keep_bar = below >= 2 && door_rows >= 2;
  const int body_rows = door_rows - (keep_bar ? 1 : 0);
  const int window = std::min(below - (keep_bar ? 1 : 0), body_rows);
  const bool cursor_on_bar = keep_bar && door.CursorRow() == door_rows - 1;
  if (!cursor_on_bar && window > 0) {
    if (door.CursorRow() < top) top = door.CursorRow();
    if (door.CursorRow() >= top + window) top = door.CursorRow() - window + 1;
  }
  // Kept from an earlier call, top may lie too far down once the door or the terminal has changed
  // size. The window is never larger than body_rows, so the upper bound is not negative.
  top = std::clamp(top, 0, body_rows - window);
  for (int i = 0; i < window; ++i) copy_row(top + i, 1 + i);
  // Rows are left over when the door is too wide but not too tall; without this they would keep an
  // older picture's cells.
  for (int row = 1 + window; row < rows; ++row) {
    for (int col = 0; col < view_columns; ++col) view.At(row, col) = Cell{' ', 0x07};
  }
  if (keep_bar) copy_row(door_rows - 1, rows - 1);

  // The columns first: in a narrow terminal the notice is cut as well.
  char cut[32] = "";
  if (door_columns > columns) std::snprintf(cut, sizeof cut, "cols 1-%d, ", columns);
  char text[160];
  std::snprintf(text, sizeof text, "qsmon: door %dx%d on %dx%d: %srows %d-%d%s", door_columns, door_rows, columns,
                rows, cut, top + 1, top + window, keep_bar ? " + status bar" : "");
  const std::string_view notice(text);
  for (int col = 0; col < view_columns; ++col) {
    view.At(0, col) = Cell{static_cast<uint8_t>(col < static_cast<int>(notice.size()) ? notice[col] : ' '), 0x70};
  }
  const int cursor_row = cursor_on_bar ? rows - 1 : 1 + std::clamp(door.CursorRow() - top, 0, window - 1);
  view.SetCursor(std::clamp(cursor_row, 0, rows - 1), std::min(door.CursorCol(), view_columns - 1));
}

}  // namespace quipstack::pc::monitor
