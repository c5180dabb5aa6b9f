/*
 * Puts a small parser in front of libvterm, so that bytes meant for a DOS-style terminal act on it
 * as they would there. Text becomes UTF-8 glyphs, while control sequences are collected, changed
 * where the two terminals differ and then passed on. The parser's state lives in members and
 * carries over from one Feed to the next. The plain kind skips the parser. The readers ask
 * libvterm for its cells and cursor and turn them back into bytes and PC attributes.
 */
#include "tests/support/vterm_screen.h"

#ifdef QS_HAVE_VTERM

#include <vterm.h>

#include <array>
#include <string>
#include <utility>

namespace {

// The glyphs of code page 437, by byte.
constexpr std::array<uint16_t, 256> kCp437 = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20..0x7E are ASCII
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31,
    0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
    0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79,
    0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
    0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563,
    0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E,
    0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219,
    0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are the longest form needed, as the table's entries are 16 bits wide. The full block
// 0x2588 becomes E2 96 88.
std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// An ANSI colour index (0..15) as a PC colour 0..7 and whether it is bright.
uint8_t PcColour(int ansi_index) { return static_cast<uint8_t>("04261537"[ansi_index & 7] - '0'); }

}  // namespace

VtermScreen::VtermScreen(int rows, int columns, Kind kind)
    : rows_(rows), columns_(columns), kind_(kind), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_reset(screen_, 1);
  // The wrap at the last column is done here, at once, as DOS terminals do.
  if (kind_ == Kind::kBbs) Push("\x1b[?7l");
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

uint32_t VtermScreen::ToUnicode(uint8_t ch) { return kCp437[ch]; }

// Searches the table from the start, so the first matching byte wins. A result of 0 also stands
// for 0x2400, the table's entry for byte 0.
uint8_t VtermScreen::FromUnicode(uint32_t code_point) {
  if (code_point == 0) return ' ';  // a cell never written
  for (size_t i = 0; i < kCp437.size(); ++i) {
    if (kCp437[i] == code_point) return static_cast<uint8_t>(i);
  }
  return 0;
}

void VtermScreen::Push(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void VtermScreen::PushGlyph(uint8_t ch) {
  // Read before the glyph goes out: with libvterm's wrap off, the cursor stays in the last column
  // after writing there, just as it does after a glyph in the column before. With 80 columns, only
  // a glyph written at column 79 is followed by the line break, which scrolls when on the bottom
  // row.
  const bool last_column = CursorCol() == columns_ - 1;
  Push(Utf8(kCp437[ch]));
  if (last_column) Push("\r\n");
}

void VtermScreen::EndControlSequence(uint8_t final_byte) {
  std::string seq = "\x1b[" + sequence_ + static_cast<char>(final_byte);
  if (final_byte == 'J') seq = "\x1b[2J\x1b[H";  // any erase in display: clear and home
  // Save and restore of the cursor's place only (libvterm would take "s" for
  // setting margins and home the cursor).
  if (final_byte == 's') {
    // Nothing is sent to libvterm here; the place is kept in members, counted from 0.
    saved_row_ = CursorRow();
    saved_col_ = CursorCol();
    return;
  }
  // Cursor addresses in a sequence count from 1, so row 4, column 9 goes out as ESC[5;10H. With
  // nothing saved yet, the cursor goes home.
  if (final_byte == 'u') seq = "\x1b[" + std::to_string(saved_row_ + 1) + ";" + std::to_string(saved_col_ + 1) + "H";
  Push(seq);
}

void VtermScreen::Feed(std::string_view bytes) {
  if (kind_ == Kind::kPlainVt) {
    Push(bytes);
    return;
  }
  for (char c : bytes) {
    const uint8_t ch = static_cast<uint8_t>(c);
    switch (parse_) {
      case Parse::kText:
        switch (ch) {
          case 27: parse_ = Parse::kEscape; break;
          case 12: Push("\x1b[2J\x1b[H"); break;
          case 7:
          case 8:
          case 9:
          case 10:
          // These go out raw for libvterm to act on; through PushGlyph they would be drawn
          // instead.
          case 13: Push(std::string_view(&c, 1)); break;
          default: PushGlyph(ch); break;
        }
        break;
      case Parse::kEscape:
        if (ch == '[') {
          parse_ = Parse::kControlSequence;
          sequence_.clear();
        } else {
          // A two-character escape; passed on for what it is.
          const char pair[] = {'\x1b', c};
          Push(std::string_view(pair, 2));
          parse_ = Parse::kText;
        }
        break;
      case Parse::kControlSequence:
        // A byte from 0x40 to 0x7E ends the sequence, and others are kept as parameters. ESC[1;31m
        // collects "1;31" and ends at 'm'; if Feed runs out before that, the next call goes on
        // collecting.
        if (ch >= 0x40 && ch <= 0x7E) {
          parse_ = Parse::kText;
          EndControlSequence(ch);
        } else {
          sequence_ += c;
        }
        break;
    }
  }
}

VtermScreen::Cell VtermScreen::At(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  // Light grey on black stands for the terminal's default colours, and also for a colour given as
  // RGB, which has no index to map.
  uint8_t fg = 7, bg = 0;
  bool bright = cell.attrs.bold;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    // Index 9 maps to PC colour 4 and is bright, which gives attribute 0x0C on black.
    fg = PcColour(cell.fg.indexed.idx);
    bright = bright || cell.fg.indexed.idx >= 8;
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    // A background's brightness is dropped, since the attribute's top bit is used for blinking.
    bg = PcColour(cell.bg.indexed.idx);
  }
  // The swap comes before packing, so default colours reversed give 0x70. Brightness stays with
  // whichever colour ends up in front.
  if (cell.attrs.reverse) std::swap(fg, bg);
  uint8_t attr = static_cast<uint8_t>(fg | (bg << 4));
  if (bright) attr = static_cast<uint8_t>(attr | 0x08);
  if (cell.attrs.blink) attr = static_cast<uint8_t>(attr | 0x80);
  return Cell{FromUnicode(cell.chars[0]), attr};
}

void VtermScreen::SetOwnColours(Rgb fg, Rgb bg) {
  VTermColor own_fg, own_bg;
  vterm_color_rgb(&own_fg, fg.r, fg.g, fg.b);
  vterm_color_rgb(&own_bg, bg.r, bg.g, bg.b);
  vterm_state_set_default_colors(state_, &own_fg, &own_bg);
  // The hard reset applies the new defaults but also clears the screen and turns libvterm's wrap
  // back on, so call this before feeding, and keep the wrap switched off after it. The parser's
  // state and the saved cursor place are left as they were.
  vterm_screen_reset(screen_, 1);
  if (kind_ == Kind::kBbs) Push("\x1b[?7l");
}

VtermScreen::Colours VtermScreen::ColoursAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  // Taken from the cell itself; the conversion below overwrites its copies with RGB values.
  const bool own_fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), own_bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  VTermColor fg = cell.fg, bg = cell.bg;
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  Colours c{{fg.rgb.red, fg.rgb.green, fg.rgb.blue}, {bg.rgb.red, bg.rgb.green, bg.rgb.blue}, own_fg, own_bg};
  if (cell.attrs.reverse) {
    std::swap(c.fg, c.bg);
    // The marks must move with their colours, or a reversed cell would credit the terminal's own
    // colour to the wrong side.
    std::swap(c.own_fg, c.own_bg);
  }
  return c;
}

std::string VtermScreen::RowText(int row) const {
  std::string s;
  for (int col = 0; col < columns_; ++col) s += static_cast<char>(At(row, col).ch);
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

int VtermScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row;
}

// In the plain kind, the cursor still reports the last column after a character is written there,
// until the next one wraps.
int VtermScreen::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col;
}

#endif  // QS_HAVE_VTERM
