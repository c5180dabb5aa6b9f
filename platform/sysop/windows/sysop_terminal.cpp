// The sysop's screen in the Windows console: a screen buffer of the door's
// own is shown while the door runs (the console's alternate screen), its
// cells written whole with WriteConsoleOutputW, code page 437's glyphs as
// Unicode and the PC's attributes as the console's, which have the same
// bits. The sysop's keys come from the console's input (sysop_keys.cpp).
// With no console (a BBS that starts its doors detached) the PC runs
// headless.
#include "platform/sysop/sysop_terminal.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc {

namespace {


// What puts the console back after a crash: the screen it showed and its
// input modes.
HANDLE g_original_screen = nullptr;
HANDLE g_input = nullptr;
DWORD g_input_mode = 0;
volatile LONG g_armed = 0;

// The console has no blinking: a blinking cell shows on its dark
// background, as a PC whose blink is on shows it between blinks.
WORD ConsoleAttribute(uint8_t attr) { return static_cast<WORD>(attr & 0x7F); }

}  // namespace

struct SysopTerminal::Console {
  HANDLE in = nullptr;
  HANDLE original = nullptr;  // the screen buffer the console showed
  HANDLE screen = nullptr;    // ours
  DWORD in_mode = 0;
};

void RestoreSysopTerminalFromSignal() {
  if (InterlockedExchange(&g_armed, 0) == 0) return;
  SetConsoleActiveScreenBuffer(g_original_screen);
  SetConsoleMode(g_input, g_input_mode);
}

SysopTerminal::SysopTerminal(bool stdout_is_callers_line) {
  if (stdout_is_callers_line) return;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Started in a console but given no standard handles (as some launchers
  // and wine start a program): the console is there all the same. Handles
  // redirected elsewhere leave the door headless, as on a POSIX machine.
  const auto absent = [](HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; };
  if (absent(in) && absent(out)) {
    in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    // The keyboard reads the console's input as standard input.
    if (!absent(in) && !absent(out)) SetStdHandle(STD_INPUT_HANDLE, in);
  }
  DWORD in_mode = 0, out_mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleMode(in, &in_mode) || !GetConsoleMode(out, &out_mode) || !GetConsoleScreenBufferInfo(out, &info)) return;
  const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return;
  console_ = std::make_unique<Console>();
  console_->in = in;
  console_->original = out;
  console_->screen = screen;
  console_->in_mode = in_mode;
  // Keys as they are typed, Ctrl-C among them; resizes reported.
  SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleActiveScreenBuffer(screen);
  g_original_screen = out;
  g_input = in;
  g_input_mode = in_mode;
  InterlockedExchange(&g_armed, 1);
  active_ = true;
  keyboard_.Start();
  rows_ = std::clamp(TerminalRows(), 25, 50);
}

SysopTerminal::~SysopTerminal() { Restore(); }

intptr_t SysopTerminal::InputWaitable() const { return active_ ? reinterpret_cast<intptr_t>(console_->in) : -1; }

int SysopTerminal::PairOf(uint8_t attr) const { return ConsoleAttribute(attr); }

int SysopTerminal::TerminalRows() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!active_ || !GetConsoleScreenBufferInfo(console_->screen, &info)) return 0;
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

int SysopTerminal::TerminalColumns() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!active_ || !GetConsoleScreenBufferInfo(console_->screen, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void SysopTerminal::Draw(const VideoBuffer& video, bool force) {
  if (!active_) return;
  if (bells_.Due(video.bells, MonotonicNs())) {
    DWORD n = 0;
    WriteConsoleW(console_->screen, L"\a", 1, &n, nullptr);
  }
  bool resized = false;
  if (!DueToDraw(video, force, resized)) return;
  const int rows = video.Rows();
  const int columns = video.Columns();
  const int visible_rows = std::min(rows, TerminalRows());
  const int visible_columns = std::min(columns, TerminalColumns());
  // The rows that changed, written as one block.
  int first = -1, last = -1;
  for (int row = 0; row < visible_rows; ++row) {
    for (int col = 0; col < visible_columns; ++col) {
      const size_t at = static_cast<size_t>(row * columns + col);
      if (video.At(row, col) == shown_[at]) continue;
      shown_[at] = video.At(row, col);
      if (first < 0) first = row;
      last = row;
    }
  }
  if (first >= 0) {
    std::vector<CHAR_INFO> cells(static_cast<size_t>((last - first + 1) * visible_columns));
    for (int row = first; row <= last; ++row) {
      for (int col = 0; col < visible_columns; ++col) {
        const Cell& cell = video.At(row, col);
        CHAR_INFO& ci = cells[static_cast<size_t>((row - first) * visible_columns + col)];
        ci.Char.UnicodeChar = static_cast<WCHAR>(Cp437Glyph(cell.ch));
        ci.Attributes = ConsoleAttribute(cell.attr);
      }
    }
    SMALL_RECT region{0, static_cast<SHORT>(first), static_cast<SHORT>(visible_columns - 1), static_cast<SHORT>(last)};
    WriteConsoleOutputW(console_->screen, cells.data(), COORD{static_cast<SHORT>(visible_columns),
                                                              static_cast<SHORT>(last - first + 1)},
                        COORD{0, 0}, &region);
  }
  shown_cursor_row_ = video.CursorRow();
  shown_cursor_col_ = video.CursorCol();
  SetConsoleCursorPosition(console_->screen,
                           COORD{static_cast<SHORT>(std::clamp(shown_cursor_col_, 0, std::max(visible_columns - 1, 0))),
                                 static_cast<SHORT>(std::clamp(shown_cursor_row_, 0, std::max(visible_rows - 1, 0)))});
}

void SysopTerminal::PumpKeys(bool force) {
  if (!active_) return;
  if (!DueToPump(force)) return;
  if (keyboard_.Pump()) {
    // The sysop resized the window: draw everything again.
    ForgetAll();
  }
}

bool SysopTerminal::ShowNotice(const char* text) {
  if (!active_) return false;
  const int row = std::min(rows_, TerminalRows()) - 1;
  const int columns = TerminalColumns();
  if (row < 0 || columns <= 0) return true;
  std::vector<CHAR_INFO> cells(static_cast<size_t>(columns));
  for (int col = 0; col < columns; ++col) {
    const char c = *text ? *text++ : ' ';
    cells[static_cast<size_t>(col)].Char.UnicodeChar = static_cast<WCHAR>(static_cast<unsigned char>(c));
    cells[static_cast<size_t>(col)].Attributes = 0x70;
  }
  SMALL_RECT region{0, static_cast<SHORT>(row), static_cast<SHORT>(columns - 1), static_cast<SHORT>(row)};
  WriteConsoleOutputW(console_->screen, cells.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &region);
  // The row is no longer what the video buffer holds: draw it again next time.
  ForgetRow(row);
  return true;
}

void SysopTerminal::Reprint() const {
  // The door's screen buffer goes with the door: the final screen is
  // written again where the console's own text goes on.
  const HANDLE out = console_->original;
  const int rows = RowsToReprint(shown_, shown_rows_, shown_columns_, TerminalRows());
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const WORD normal = GetConsoleScreenBufferInfo(out, &info) ? info.wAttributes : 0x07;
  DWORD n = 0;
  for (int row = 0; row < rows; ++row) {
    // Runs of one colour, each written at once.
    std::wstring run;
    int attr = -1;
    auto flush = [&] {
      if (run.empty()) return;
      SetConsoleTextAttribute(out, ConsoleAttribute(static_cast<uint8_t>(attr)));
      WriteConsoleW(out, run.data(), static_cast<DWORD>(run.size()), &n, nullptr);
      run.clear();
    };
    for (int col = 0; col < shown_columns_; ++col) {
      const Cell& c = shown_[static_cast<size_t>(row * shown_columns_ + col)];
      if (c.attr != attr) {
        flush();
        attr = c.attr;
      }
      run += static_cast<WCHAR>(Cp437Glyph(c.ch));
    }
    flush();
    SetConsoleTextAttribute(out, normal);
    WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
  }
  SetConsoleTextAttribute(out, normal);
}

void SysopTerminal::Restore() {
  if (!active_) return;
  InterlockedExchange(&g_armed, 0);
  SetConsoleActiveScreenBuffer(console_->original);
  SetConsoleMode(console_->in, console_->in_mode);
  Reprint();
  active_ = false;
  CloseHandle(console_->screen);
}

}  // namespace quipstack::pc
