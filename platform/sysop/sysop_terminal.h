// The sysop's side of the PC.
//
// This room holds what the sysop sees and types: the PC's video memory, the
// local screen (video_buffer.h), the sysop's terminal (this
// file: the video buffer drawn with code page 437 glyphs and PC colours;
// its keys are decoded in sysop_keys.h), the monitor that lets qsmon watch
// and type from another terminal (monitor_server, monitor_client,
// monitor_protocol), the keyboard's type-ahead buffer both fill
// (type_ahead.h) and the door's log (door_log.h). It sits beside the caller's
// line, never on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/terminal/cp437.h"  // Cp437Glyph, Cp437FromUnicode
#include "platform/sysop/bell_pacer.h"
#include "platform/sysop/sysop_keys.h"
#include "platform/sysop/video_buffer.h"

namespace quipstack::pc {

// Puts the sysop's terminal back (its modes, the normal screen and cursor)
// with bytes prepared when it was opened and plain system calls only: what a
// fatal-signal handler may do. Nothing when no terminal is held.
void RestoreSysopTerminalFromSignal();

// How many rows of the final screen are printed again on the sysop's
// terminal once the door has ended: rows the terminal never had were never
// drawn, and the bottom row is the door's status bar, whose time and flags
// mean nothing then (leaving it out keeps the last message in view when the
// shell's prompt follows); blank rows at the end are left out too.
int RowsToReprint(const std::vector<Cell>& shown, int rows, int columns, int terminal_rows);

class SysopTerminal {
 public:
  // Opens the terminal on standard output when it is a terminal and not the
  // caller's line; otherwise the PC runs headless.
  explicit SysopTerminal(bool stdout_is_callers_line);
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  bool Active() const { return active_; }
  // The size the video buffer should take (rows 25 up to 50, 80 columns).
  int Rows() const { return rows_; }
  // The terminal's own size as it is now (it follows the window).
  int TerminalRows() const;
  int TerminalColumns() const;

  // Draws what changed, at most every few milliseconds unless forced.
  void Draw(const VideoBuffer& video, bool force);
  // Decodes the keys typed so far into (character, scan code) pairs; without
  // force it looks at the terminal at most once a millisecond.
  void PumpKeys(bool force = false);
  bool KeyWaiting() const { return keyboard_.KeyWaiting(); }
  std::optional<uint16_t> PeekKey() const { return keyboard_.PeekKey(); }  // AH = scan code, AL = character
  std::optional<uint16_t> ReadKey() { return keyboard_.ReadKey(); }
  // What to wait on for the sysop's keys (a descriptor; the console's input
  // handle on Windows), or -1.
  intptr_t InputWaitable() const;
  // Shows a line of the PC's own on the bottom row until the next drawing
  // covers it; false when headless.
  bool ShowNotice(const char* text);
  // Puts the terminal back as it was, leaving the final screen visible.
  // Safe to call more than once.
  void Restore();
  // The terminal has gone away (its window was closed): from now on the PC
  // is headless. There is nothing left to put back.
  void Abandon() { active_ = false; }

 private:
  void Reprint() const;
  // Whether the picture is drawn now: it changed, and unless forced the last
  // drawing is a few milliseconds behind. `resized` when the cells shown
  // were started anew for another size (nothing matches: all is drawn).
  bool DueToDraw(const VideoBuffer& video, bool force, bool& resized);
  // Whether the keys are looked at now: unless forced, at most once a
  // millisecond.
  bool DueToPump(bool force);
  // What is shown is no longer known (a notice covered a row, the window
  // was resized): drawn again next time.
  void ForgetRow(int row);
  void ForgetAll();
  int PairOf(uint8_t attr) const;

  bool active_ = false;
  int rows_ = 25;
  bool sixteen_colours_ = false;
  std::vector<Cell> shown_;
  int shown_rows_ = 0;
  int shown_columns_ = 0;
  uint64_t shown_generation_ = ~0ULL;
  int shown_cursor_row_ = -1;
  int shown_cursor_col_ = -1;
  BellPacer bells_;
  int64_t last_draw_ns_ = 0;
  int64_t last_pump_ns_ = 0;
  SysopKeyboard keyboard_;
  // The machine's own handles of the terminal, where it has any (Windows).
  struct Console;
  std::unique_ptr<Console> console_;
};

}  // namespace quipstack::pc
