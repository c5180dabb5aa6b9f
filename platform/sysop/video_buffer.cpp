/*
 * Carries out BIOS video calls on a grid of character and attribute cells stored row after row.
 * OtherService picks the call by AH, passes the registers to the cursor, scroll, write and resize
 * methods, and puts answers back in the registers. Changes to cells or cursor raise generation,
 * which the terminal compares to decide whether to draw. Writes start at the cursor, so the
 * methods here keep it on the screen.
 */
#include "platform/sysop/video_buffer.h"

#include <algorithm>

namespace quipstack::pc {

VideoBuffer::VideoBuffer(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<size_t>(rows * columns), Cell{});
}

void VideoBuffer::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<size_t>(rows * columns), Cell{});
  // Resizing blanks the cells but does not home the cursor: from row 40, a cut to 25 rows leaves
  // it on row 24.
  cursor_row_ = std::min(cursor_row_, rows_ - 1);
  cursor_col_ = std::min(cursor_col_, columns_ - 1);
  ++generation;
}

void VideoBuffer::Grow(int rows) {
  if (rows <= rows_) return;
  // Rows are whole runs of cells, so the new ones simply follow.
  cells_.resize(static_cast<size_t>(rows * columns_), Cell{});
  rows_ = rows;
  ++generation;
}

void VideoBuffer::SetMode3() {
  Resize(25, 80);
  cursor_row_ = 0;
  cursor_col_ = 0;
}

void VideoBuffer::SetCursor(int row, int col) {
  // The BIOS keeps whatever it is given; a cursor off the screen simply
  // writes nowhere. Keep it on the screen so writes stay in the buffer.
  cursor_row_ = std::clamp(row, 0, rows_ - 1);
  cursor_col_ = std::clamp(col, 0, columns_ - 1);
  ++generation;
}

void VideoBuffer::ScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  top = std::clamp(top, 0, rows_ - 1);
  bottom = std::clamp(bottom, 0, rows_ - 1);
  left = std::clamp(left, 0, columns_ - 1);
  right = std::clamp(right, 0, columns_ - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // With lines equal to the height, every source row falls below the window, so all of it is
  // blanked.
  if (lines <= 0 || lines >= height) lines = height;  // 0 clears the window
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      // Going from the top down reads each source row before it is overwritten. Scrolling rows 0
      // to 24 by one copies row 1 to row 0 and blanks row 24.
      const int from = row + lines;
      At(row, col) = from <= bottom ? At(from, col) : Cell{' ', attr};
    }
  }
  ++generation;
}

void VideoBuffer::WriteRun(uint8_t ch, const uint8_t* attr, int count) {
  // Writes from the cursor on, running into the following rows, without
  // moving the cursor.
  int index = cursor_row_ * columns_ + cursor_col_;
  const int end = rows_ * columns_;
  for (int i = 0; i < count && index < end; ++i, ++index) {
    Cell& cell = cells_[static_cast<size_t>(index)];
    cell.ch = ch;
    // A null attr keeps the colours already in the cells.
    if (attr) cell.attr = *attr;
  }
  ++generation;
}

void VideoBuffer::Teletype(uint8_t ch, uint8_t attr) {
  switch (ch) {
    case 7:
      ++bells;
      ++generation;
      return;
    case 8:
      // Backspace only moves the cursor; the character stays, and column 0 stops it.
      if (cursor_col_ > 0) --cursor_col_;
      ++generation;
      return;
    case 10:
      if (cursor_row_ + 1 >= rows_) {
        ScrollUp(1, attr, 0, 0, rows_ - 1, columns_ - 1);
      } else {
        ++cursor_row_;
      }
      ++generation;
      return;
    case 13:
      cursor_col_ = 0;
      ++generation;
      return;
    default:
      break;
  }
  At(cursor_row_, cursor_col_) = Cell{ch, attr};
  // The wrap happens as soon as the last column is written: after column 79 of row 24 on a 25 by
  // 80 screen, the screen scrolls and the cursor is at column 0 of row 24.
  if (++cursor_col_ >= columns_) {
    cursor_col_ = 0;
    Teletype(10, attr);
  }
  ++generation;
}

void VideoBuffer::OtherService(Registers& r) {
  switch (r.AH()) {
    case 0x09: {
      const uint8_t attr = r.BL();
      WriteRun(r.AL(), &attr, r.cx);
      break;
    }
    case 0x02:
      SetCursor(r.DH(), r.DL());
      break;
    case 0x00:
      if (r.AL() == 0x03) SetMode3();
      break;
    case 0x11:
      if (r.AL() == 0x30 && font_service) r.SetDL(static_cast<uint8_t>(rows_ - 1));
      break;
    case 0x80:
      if (r.AL() != 0) break;
      // DL holds the last row wanted, so 49 asks for 50 rows, cut to grow_limit. The answer in DL
      // is the last row there really is.
      if (grow_limit > rows_) Grow(std::min(r.DL() + 1, grow_limit));
      r.SetAL(0x80);
      r.SetDL(static_cast<uint8_t>(rows_ - 1));
      break;
    case 0x03:
      r.SetDH(static_cast<uint8_t>(cursor_row_));
      r.SetDL(static_cast<uint8_t>(cursor_col_));
      r.cx = 0x0607;  // cursor shape of a colour adapter
      break;
    case 0x06:
      ScrollUp(r.AL(), r.BH(), r.CH(), r.CL(), r.DH(), r.DL());
      break;
    case 0x08: {
      const Cell& cell = At(cursor_row_, cursor_col_);
      r.SetAL(cell.ch);
      r.SetAH(cell.attr);
      break;
    }
    case 0x0A:
      WriteRun(r.AL(), nullptr, r.cx);
      break;
    case 0x0E:
      // The call's own colour is not used: text takes the attribute already under the cursor, and
      // so does a row blanked by scrolling.
      Teletype(r.AL(), At(cursor_row_, cursor_col_).attr);
      break;
    default:
      break;
  }
}

}  // namespace quipstack::pc
