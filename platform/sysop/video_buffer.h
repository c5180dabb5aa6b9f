// The PC's text-mode video memory and the INT 10h services that the door
// uses. Both machines own one: the real PC draws it on the sysop's terminal,
// the scripted PC lets tests read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace quipstack::pc {

/// One character cell: the character in code page 437 and its attribute.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class VideoBuffer {
 public:
  explicit VideoBuffer(int rows = 25, int columns = 80);

  /// INT 10h: 02h set cursor, 03h read cursor, 06h scroll up, 08h read char
  /// and attribute, 09h write char and attribute, 0Ah write char, 0Eh teletype,
  /// AX = 0003h set mode 3, AX = 1130h font information. The door writes a
  /// character and moves the cursor for every byte it shows: those two are
  /// answered inline.
  ///
  /// Extension service, for a screen with no physical size (a headless PC):
  ///
  ///   AH = 80h  grow the screen: AL = 00h, DL = the last row wanted (the
  ///             rows less 1). A screen that may grow takes rows up to
  ///             grow_limit, keeping what it shows; it never shrinks. Answers
  ///             AL = 80h and DL = the last row it has now (as 1130h does);
  ///             an adapter without the service leaves AL at 00h.
  void Service(Registers& r) {
    if (!FastService(r)) OtherService(r);
  }
  /// 09h with CX = 1 and 02h on the screen; false for every other call.
  bool FastService(Registers& r) {
    const uint8_t ah = r.AH();
    return ah == 0x09 ? FastWrite(r) : ah == 0x02 && FastCursor(r);
  }
  // One character at the cursor (09h, CX = 1); false for a longer run.
  bool FastWrite(Registers& r) {
    if (r.cx != 1) [[unlikely]]
      return false;
    Cell& cell = cells_[Index(cursor_row_, cursor_col_)];
    cell.ch = r.AL();
    cell.attr = r.BL();
    ++generation;
    return true;
  }
  // The cursor to a place on the screen (02h); false off it.
  bool FastCursor(Registers& r) {
    if (r.DH() >= rows_ || r.DL() >= columns_) [[unlikely]]
      return false;
    cursor_row_ = r.DH();
    cursor_col_ = r.DL();
    ++generation;
    return true;
  }

  /// Mode 3: 80 columns by 25 rows of colour text, cleared.
  void SetMode3();
  void Resize(int rows, int columns);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }
  void SetCursor(int row, int col);

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  Cell& At(int row, int col) { return cells_[Index(row, col)]; }

  /// Teletype output of one character at the cursor in an attribute, as the
  /// program's standard output does: bell, backspace, CR and LF act; the
  /// screen scrolls at its bottom.
  void Teletype(uint8_t ch, uint8_t attr);

  /// Whether the adapter answers the font-information call (EGA and later).
  bool font_service = true;
  /// The most rows AH = 80h may grow the screen to; 0: a screen of fixed
  /// size (a sysop's terminal), which answers with its rows.
  int grow_limit = 0;
  /// Bells rung through teletype output, for the drawing side to sound.
  int bells = 0;
  /// Counts every change, so a drawer can tell whether to redraw.
  uint64_t generation = 0;

 private:
  size_t Index(int row, int col) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col);
  }
  void OtherService(Registers& r);
  /// AH = 80h: more rows at the bottom, the cells and the cursor kept.
  void Grow(int rows);
  void ScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right);
  void WriteRun(uint8_t ch, const uint8_t* attr, int count);

  int rows_ = 25;
  int columns_ = 80;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace quipstack::pc
