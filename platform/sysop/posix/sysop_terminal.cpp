#define NCURSES_WIDECHAR 1
#include "platform/sysop/sysop_terminal.h"
#include "platform/clock/monotonic_clock.h"

#include <langinfo.h>
#include <ncursesw/curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace quipstack::pc {

struct SysopTerminal::Console {};

namespace {

// PC colour number -> curses colour number.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// PC colour number -> ANSI colour digit, for re-printing the screen.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

int64_t NowNs() { return MonotonicNs(); }


}  // namespace

namespace {

// What puts the terminal back after a crash, prepared while all is well: a
// signal handler may only make plain system calls, not curses or stdio.
struct PreparedRestore {
  volatile sig_atomic_t armed = 0;
  termios modes{};
  char bytes[256] = {};
  size_t length = 0;
  void Append(const char* s) {
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    const size_t n = std::strlen(s);
    if (length + n > sizeof bytes) return;
    std::memcpy(bytes + length, s, n);
    length += n;
  }
};
PreparedRestore g_prepared_restore;

}  // namespace

void RestoreSysopTerminalFromSignal() {
  PreparedRestore& r = g_prepared_restore;
  if (!r.armed) return;
  r.armed = 0;
  tcsetattr(0, TCSANOW, &r.modes);
  for (size_t done = 0; done < r.length;) {
    const ssize_t n = write(1, r.bytes + done, r.length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

namespace {

void PrepareRestore(const termios& modes) {
  PreparedRestore& r = g_prepared_restore;
  r.modes = modes;
  r.length = 0;
  r.Append("\x1b[0m");
  r.Append(tigetstr("cnorm"));
  r.Append(tigetstr("rmkx"));
  r.Append(tigetstr("rmcup"));
  r.Append("\r\n");
  r.armed = 1;
}

}  // namespace

SysopTerminal::SysopTerminal(bool stdout_is_callers_line) {
  if (stdout_is_callers_line || !isatty(1) || !isatty(0)) return;
  // Only a door that draws sets up the sysop's locale: curses follows it.
  std::setlocale(LC_ALL, "");
  // The glyphs need a UTF-8 character type even when the locale is plain C.
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // A lone ESC must not wait long for the rest of a sequence (see
  // SysopKeyboard::Start).
  setenv("ESCDELAY", "25", 0);
  const char* term = std::getenv("TERM");
  termios modes{};
  const bool have_modes = tcgetattr(0, &modes) == 0;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    std::fprintf(stderr, "quipstack: the terminal (TERM=%s) is not known; running without the sysop's screen\n",
                 term ? term : "");
    return;
  }
  set_term(screen);
  // A terminal that cannot move its cursor (TERM=dumb) would draw the whole
  // screen as one garbled line.
  const char* move = tigetstr("cup");
  if (!move || move == reinterpret_cast<char*>(-1) || !*move) {
    endwin();
    delscreen(screen);
    std::fprintf(stderr, "quipstack: the terminal (TERM=%s) cannot move its cursor; running without the "
                         "sysop's screen\n", term ? term : "");
    return;
  }
  active_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // drawing always finishes; keys wait in the kernel meanwhile
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS > 128;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (sixteen_colours_ ? 16 : 8); ++fg) {
        const int pair = PairOf(static_cast<uint8_t>(bg << 4 | fg));
        if (pair == 0) continue;
        const short f = static_cast<short>(kCursesColour[fg & 7] + (fg & 8 ? 8 : 0));
        init_pair(static_cast<short>(pair), f, kCursesColour[bg]);
      }
    }
  }
  keyboard_.Start();
  rows_ = std::clamp(LINES, 25, 50);
  if (have_modes) PrepareRestore(modes);
  erase();
  refresh();
}

SysopTerminal::~SysopTerminal() { Restore(); }

// Curses reads standard input.
intptr_t SysopTerminal::InputWaitable() const { return active_ ? 0 : -1; }

int SysopTerminal::PairOf(uint8_t attr) const {
  const int bg = (attr >> 4) & 0x07;
  // With 16 colours every pair is explicit. With 8 there are only 64 pairs,
  // so light grey on black is pair 0, the colours the terminal starts with.
  if (sixteen_colours_) return bg * 16 + (attr & 0x0F) + 1;
  const int pair = (bg * 8 + (attr & 0x07)) ^ 7;
  return pair < COLOR_PAIRS ? pair : 0;
}

int SysopTerminal::TerminalRows() const { return active_ ? LINES : 0; }

int SysopTerminal::TerminalColumns() const { return active_ ? COLS : 0; }

void SysopTerminal::Draw(const VideoBuffer& video, bool force) {
  if (!active_) return;
  if (bells_.Due(video.bells, NowNs())) beep();
  bool resized = false;
  if (!DueToDraw(video, force, resized)) return;
  if (resized) erase();
  const int rows = video.Rows();
  const int columns = video.Columns();
  for (int row = 0; row < rows && row < LINES; ++row) {
    for (int col = 0; col < columns && col < COLS; ++col) {
      const Cell& cell = video.At(row, col);
      Cell& shown = shown_[static_cast<size_t>(row * columns + col)];
      if (cell == shown) continue;
      shown = cell;
      attr_t attrs = A_NORMAL;
      if (!sixteen_colours_ && (cell.attr & 0x08)) attrs |= A_BOLD;
      if (cell.attr & 0x80) attrs |= A_BLINK;
      const wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), 0};
      cchar_t cc{};
      setcchar(&cc, text, attrs, static_cast<short>(PairOf(cell.attr)), nullptr);
      mvadd_wch(row, col, &cc);
    }
  }
  shown_cursor_row_ = video.CursorRow();
  shown_cursor_col_ = video.CursorCol();
  move(std::min(shown_cursor_row_, LINES - 1), std::min(shown_cursor_col_, COLS - 1));
  refresh();
}

void SysopTerminal::PumpKeys(bool force) {
  if (!active_) return;
  if (!DueToPump(force)) return;
  if (keyboard_.Pump()) {
    // The sysop resized the window: draw everything again.
    ForgetAll();
    erase();
  }
}

bool SysopTerminal::ShowNotice(const char* text) {
  if (!active_) return false;
  const int row = std::min(rows_, LINES) - 1;
  attrset(A_REVERSE);
  mvaddnstr(row, 0, text, COLS);
  clrtoeol();
  attrset(A_NORMAL);
  refresh();
  // The row is no longer what the video buffer holds: draw it again next time.
  ForgetRow(row);
  return true;
}

void SysopTerminal::Reprint() const {
  // After endwin the terminal's alternate screen is gone with our picture on
  // it: print the final screen again on the normal one.
  const int rows = RowsToReprint(shown_, shown_rows_, shown_columns_, LINES);
  std::string out;
  for (int row = 0; row < rows; ++row) {
    int attr = -1;
    for (int col = 0; col < shown_columns_ && col < COLS; ++col) {
      const Cell& c = shown_[static_cast<size_t>(row * shown_columns_ + col)];
      if (c.attr != attr) {
        attr = c.attr;
        out += "\x1b[0;";
        if (attr & 0x08) out += "1;";
        if (attr & 0x80) out += "5;";
        out += '3';
        out += kAnsiDigit[attr & 7];
        out += ";4";
        out += kAnsiDigit[(attr >> 4) & 7];
        out += 'm';
      }
      AppendUtf8(out, Cp437Glyph(c.ch));
    }
    out += "\x1b[0m\r\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void SysopTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  g_prepared_restore.armed = 0;
  endwin();
  const char* exit_ca = tigetstr("rmcup");
  if (exit_ca && exit_ca != reinterpret_cast<char*>(-1) && *exit_ca) Reprint();
}

}  // namespace quipstack::pc
