#include "kit/screen.h"

#include <algorithm>
#include <cstring>

#include "door/screen/screen_model.h"
#include "door/screen/screen_repaint.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"

namespace quipstack::kit {

namespace {

constexpr uint8_t kLastCol = 79;
// The last column a plain terminal can be written in without moving on.
constexpr uint8_t kLastPlainCol = kLastCol - 1;
constexpr uint8_t kBackspace = 8;

}  // namespace

void ClearToEndOfLine() {
  if (Door.AnsiEnabled) {
    ClearToEol();
    return;
  }
  const uint8_t from = Door.CursorCol;
  // Only as far as the model says the row holds something; without a model
  // the whole rest of the row.
  int last = kLastPlainCol;
  if (Door.ScreenModelReady) {
    while (last >= from && CharAt(static_cast<uint8_t>(last)) == ' ') --last;
  }
  if (last < from) return;
  const uint8_t blanks = static_cast<uint8_t>(last - from + 1);
  for (uint8_t i = 0; i < blanks; ++i) PutPrintable(' ');
  // Back by backspaces or by a carriage return and the row typed again up to
  // the column, whichever sends less.
  if (blanks <= from) {
    for (uint8_t i = 0; i < blanks; ++i) PutChar(kBackspace);
  } else {
    GotoColumn(from);
  }
}

ScreenSnapshot ScreenSnapshot::Take() {
  ScreenSnapshot snapshot;
  if (!Door.ScreenModelReady) return snapshot;
  for (const ScreenLine* line = Internals.TopLine; line != nullptr; line = line->Next) {
    Row row;
    std::memcpy(row.chars.data(), line->Chars, row.chars.size());
    std::memcpy(row.attrs.data(), line->Attrs, row.attrs.size());
    snapshot.rows_.push_back(row);
  }
  snapshot.cursor_row_ = Door.CursorRow;
  snapshot.cursor_col_ = Door.CursorCol;
  snapshot.attr_ = Door.CurrentAttr;
  return snapshot;
}

void ScreenSnapshot::Restore() const {
  if (rows_.empty() || !Door.ScreenModelReady) return;
  size_t i = 0;
  for (ScreenLine* line = Internals.TopLine; line != nullptr && i < rows_.size(); line = line->Next, ++i) {
    std::memcpy(line->Chars, rows_[i].chars.data(), rows_[i].chars.size());
    std::memcpy(line->Attrs, rows_[i].attrs.data(), rows_[i].attrs.size());
  }
  // The cursor goes back in the model; the repaint then takes the caller's
  // cursor there, and the local screen follows the model.
  Door.CursorRow = std::min<uint8_t>(cursor_row_, static_cast<uint8_t>(Door.UserRows - 1));
  Door.CursorCol = std::min(cursor_col_, kLastCol);
  Internals.CursorLine = Internals.TopLine;
  for (uint8_t row = 0; row < Door.CursorRow && Internals.CursorLine->Next != nullptr; ++row) {
    Internals.CursorLine = Internals.CursorLine->Next;
  }
  Door.LocalRow = Door.CursorRow;
  Door.LocalCol = Door.CursorCol;
  RedrawRemote();
  RedrawLocal();
  SetColour(attr_);
}

}  // namespace quipstack::kit
