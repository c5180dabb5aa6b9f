/*
 * Decides when the screen is drawn and the keys are read, and keeps the record of cells already
 * drawn. Draw repaints only the cells that differ from shown_, so resetting cells there and
 * spoiling shown_generation_ gets a row or the whole screen drawn again.
 */
#include "platform/sysop/sysop_terminal.h"

#include <algorithm>

#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc {

namespace {

constexpr int64_t kDrawIntervalNs = 4000000;  // at most every 4 ms unless forced
constexpr int64_t kPumpIntervalNs = 1000000;  // the keys are looked at most once a millisecond

}  // namespace

int RowsToReprint(const std::vector<Cell>& shown, int rows, int columns, int terminal_rows) {
  // With 25 rows on a 25-line terminal this starts at row 23, leaving out row 24; a single row
  // gives -1 and a result of 0.
  int last = std::min(rows, terminal_rows) - 2;
  auto blank = [&](int row) {
    for (int col = 0; col < columns; ++col) {
      const Cell& c = shown[static_cast<size_t>(row * columns + col)];
      // A coloured background counts as content even under a space.
      if ((c.ch != ' ' && c.ch != 0 && c.ch != 0xFF) || (c.attr & 0x70)) return false;
    }
    return true;
  };
  while (last >= 0 && blank(last)) --last;
  return last + 1;
}

bool SysopTerminal::DueToDraw(const VideoBuffer& video, bool force, bool& resized) {
  const bool cursor_moved = video.CursorRow() != shown_cursor_row_ || video.CursorCol() != shown_cursor_col_;
  if (video.generation == shown_generation_ && !cursor_moved) return false;
  const int64_t now = MonotonicNs();
  // Leaving before shown_generation_ is updated keeps the change pending, so a later call still
  // draws it.
  if (!force && now - last_draw_ns_ < kDrawIntervalNs) return false;
  last_draw_ns_ = now;
  shown_generation_ = video.generation;
  resized = video.Rows() != shown_rows_ || video.Columns() != shown_columns_;
  if (resized) {
    shown_.assign(static_cast<size_t>(video.Rows() * video.Columns()), Cell{0, 0xFF});
    shown_rows_ = video.Rows();
    shown_columns_ = video.Columns();
  }
  return true;
}

bool SysopTerminal::DueToPump(bool force) {
  const int64_t now = MonotonicNs();
  if (!force && now - last_pump_ns_ < kPumpIntervalNs) return false;
  last_pump_ns_ = now;
  return true;
}

void SysopTerminal::ForgetRow(int row) {
  // Before the first drawing shown_rows_ is 0, so a notice shown then has no cells to forget.
  if (row < 0 || row >= shown_rows_) return;
  for (int col = 0; col < shown_columns_; ++col) shown_[static_cast<size_t>(row * shown_columns_ + col)] = Cell{0, 0xFF};
  shown_generation_ = ~0ULL;
}

void SysopTerminal::ForgetAll() {
  std::fill(shown_.begin(), shown_.end(), Cell{0, 0xFF});
  shown_generation_ = ~0ULL;
}

}  // namespace quipstack::pc
