#include "door/screen/screen_model.h"
#include "door/screen/screen_model_hooks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "door/devices/local_console.h"
#include "door/devices/serial_link.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "platform/pc_codes.h"

namespace quipstack {

int FailScreenLineAllocationAt = 0;

namespace {

using pc::kLastCol;
// The wrap looks back at most this far for a space: columns 78 down to 58.
constexpr uint8_t kLowestBreakCol = 58;

void BlankLine(ScreenLine& line, uint8_t attr) {
  std::memset(line.Chars, ' ', sizeof line.Chars);
  std::memset(line.Attrs, attr, sizeof line.Attrs);
}

// One line from the heap, or none when memory has run out (or the test hook
// says it has).
ScreenLine* NewScreenLine(int ordinal) {
  if (FailScreenLineAllocationAt != 0 && ordinal == FailScreenLineAllocationAt) return nullptr;
  return new (std::nothrow) ScreenLine;
}

uint8_t BottomRow() { return static_cast<uint8_t>(Door.UserRows - 1); }

void MoveLocalColumn(uint8_t col) {
  Door.LocalCol = col;
  LocalSetCursor(Door.LocalRow, col);
}

}  // namespace

void AllocScreenModel() {
  Door.CursorCol = 0;
  Door.CursorRow = 0;
  Door.CurrentAttr = 15;
  Internals.TopLine = nullptr;
  for (int built = 1; built <= Door.UserRows; ++built) {
    ScreenLine* line = NewScreenLine(built);
    Internals.CursorLine = line;
    if (line == nullptr) {
      // Without every row there is no model at all: release what was built.
      FreeScreenModel();
      return;
    }
    BlankLine(*line, 7);
    line->Next = Internals.TopLine;
    Internals.TopLine = line;
  }
  Door.ScreenModelReady = Internals.TopLine != nullptr;
  Internals.CursorLine = Internals.TopLine;
}

void FreeScreenModel() {
  ScreenLine* line = Internals.TopLine;
  while (line != nullptr) {
    ScreenLine* next = line->Next;
    delete line;
    line = next;
  }
  Door.ScreenModelReady = false;
  Internals.TopLine = nullptr;
  Internals.CursorLine = nullptr;
}

uint8_t CharAt(uint8_t col) {
  if (Door.ScreenModelReady) return Internals.CursorLine->Chars[std::min(col, kLastCol)];
  if (Door.LocalCol != col) MoveLocalColumn(col);
  return LocalCharAt();
}

uint8_t AttrAt(uint8_t col) {
  if (Door.ScreenModelReady) return Internals.CursorLine->Attrs[std::min(col, kLastCol)];
  if (Door.LocalCol != col) MoveLocalColumn(col);
  return LocalAttrAt();
}

void PlaceCursor(uint8_t row, uint8_t col) {
  row = std::min(row, BottomRow());
  Door.CursorCol = std::min(col, kLastCol);
  Door.LocalCol = Door.CursorCol;

  // The local row keeps its offset from the caller's row; it only shrinks
  // where the local text area has to scroll to make room.
  int local_row = Door.LocalRow + (row - Door.CursorRow);
  if (local_row < 0) local_row = 0;
  const int last_local = Door.LocalRows - 1;
  if (local_row > last_local) {
    LocalScroll(static_cast<uint8_t>(local_row - last_local));
    local_row = last_local;
  }
  Door.LocalRow = static_cast<uint8_t>(local_row);
  LocalSetCursor(Door.LocalRow, Door.LocalCol);

  if (!Door.ScreenModelReady) {
    Door.CursorRow = row;
    return;
  }
  if (row < Door.CursorRow) {
    Door.CursorRow = 0;
    Internals.CursorLine = Internals.TopLine;
  }
  while (Door.CursorRow < row) {
    Internals.CursorLine = Internals.CursorLine->Next;
    ++Door.CursorRow;
  }
}

void AdvanceLine() {
  if (Door.CursorRow < BottomRow()) {
    ++Door.CursorRow;
    if (Door.ScreenModelReady) Internals.CursorLine = Internals.CursorLine->Next;
    return;
  }
  // Without a model the row simply stays on the bottom row, where the
  // caller's terminal scrolls.
  if (!Door.ScreenModelReady) return;
  ScreenLine* recycled = Internals.TopLine;
  if (recycled->Next == nullptr) {
    // A one-row screen: the row is blanked where it stands.
    BlankLine(*recycled, Door.CurrentAttr);
    return;
  }
  Internals.TopLine = recycled->Next;
  BlankLine(*recycled, Door.CurrentAttr);
  recycled->Next = nullptr;
  ScreenLine* bottom = Internals.TopLine;
  while (bottom->Next != nullptr) bottom = bottom->Next;
  bottom->Next = recycled;
  Internals.CursorLine = recycled;
}

void LineFeed() {
  AdvanceLine();
  SendByte(10);
  LocalLineFeed();
}

void NewLine() {
  Door.CursorCol = 0;
  SendByte(13);
  Door.LocalCol = 0;
  LineFeed();
}

namespace {

// A non-space has reached the last column: carry the word that stands before
// it over to the next row, if a space within reach ends that word.
void WrapWord() {
  int space_col = -1;
  for (int col = kLastCol - 1; col >= kLowestBreakCol; --col) {
    Door.CursorCol = static_cast<uint8_t>(col);
    if (CharAt(Door.CursorCol) == ' ') {
      space_col = col;
      break;
    }
  }
  if (space_col < 0) {
    // One long word: it is broken at the margin instead.
    Door.CursorCol = kLastCol;
    if (!Door.ScreenModelReady) MoveLocalColumn(kLastCol);
    return;
  }

  const uint8_t first = static_cast<uint8_t>(space_col + 1);
  for (int i = first; i < kLastCol; ++i) SendByte(8);
  Door.CursorCol = first;
  MoveLocalColumn(first);

  BoundedText<20> word;
  for (uint8_t col = first; col < kLastCol; ++col) {
    word += CharAt(col);
    PutPrintable(' ');
  }
  NewLine();
  for (size_t i = 0; i < word.size(); ++i) PutPrintable(word[i]);
}

}  // namespace

void PutPrintable(uint8_t ch) {
  // An ANSI file is drawn as drawn: its characters take the wrap at the
  // margin but are never carried over as words.
  if (Door.CursorCol == kLastCol && ch != ' ' && !Internals.AnsiFilePlaying) WrapWord();

  if (Door.ScreenModelReady) {
    Internals.CursorLine->Chars[Door.CursorCol] = ch;
    Internals.CursorLine->Attrs[Door.CursorCol] = Door.CurrentAttr;
  }
  SendByte(ch);
  LocalPutChar(ch);

  ++Door.CursorCol;
  if (Door.CursorCol > kLastCol) {
    // The caller's terminal and the local console both go on to the next
    // row by themselves; nothing is sent for it.
    Door.CursorCol = 0;
    AdvanceLine();
  }
}

void EraseToEol() {
  if (Door.ScreenModelReady) {
    const size_t n = static_cast<size_t>(80 - Door.CursorCol);
    std::memset(Internals.CursorLine->Chars + Door.CursorCol, ' ', n);
    std::memset(Internals.CursorLine->Attrs + Door.CursorCol, Door.CurrentAttr, n);
  }
  LocalClearToEol();
}

void EraseAll() {
  Door.CursorCol = 0;
  Door.CursorRow = 0;
  if (Door.ScreenModelReady) {
    for (ScreenLine* line = Internals.TopLine; line != nullptr; line = line->Next) {
      BlankLine(*line, Door.CurrentAttr);
    }
    Internals.CursorLine = Internals.TopLine;
  }
  LocalClear();
}

}  // namespace quipstack
