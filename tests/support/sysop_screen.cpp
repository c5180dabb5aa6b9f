/*
 * Keeps one libvterm terminal and reads its cells back as bytes. Drawn bytes go in through Feed,
 * where libvterm keeps its own parsing state, so a sequence may be split between two calls.
 * RowText does the reading, and the search and the one-shot listing both go through it.
 */
#include "tests/support/sysop_screen.h"

#ifdef QS_HAVE_VTERM

#include <vterm.h>

#include "tests/support/vterm_screen.h"

SysopScreen::SysopScreen() : vt_(vterm_new(25, 80)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Curses draws on the alternate screen; what is left on the normal one
  // after the door ends is what the sysop sees then.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

SysopScreen::~SysopScreen() { vterm_free(vt_); }

void SysopScreen::Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string SysopScreen::RowText(int row) const {
  std::string s;
  for (int col = 0; col < 80; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    // A cell never written holds code point 0; taken as a blank here, it doesn't end up as '?'.
    const uint32_t cp = cell.chars[0] ? cell.chars[0] : ' ';
    const uint8_t b = cp < 128 ? static_cast<uint8_t>(cp) : VtermScreen::FromUnicode(cp);
    s.push_back(static_cast<char>(b ? b : '?'));
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Rows are searched one at a time, so a text that runs on into the next row isn't found.
bool SysopScreen::Shows(const std::string& text) const {
  for (int row = 0; row < 25; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> SysopScreen::RowsAfter(const std::string& bytes) {
  SysopScreen screen;
  screen.Feed(bytes);
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) rows.push_back(screen.RowText(row));
  return rows;
}

#endif  // QS_HAVE_VTERM
