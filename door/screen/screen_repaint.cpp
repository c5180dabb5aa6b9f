#include "door/screen/screen_repaint.h"

#include <algorithm>

#include "door/devices/local_console.h"
#include "door/devices/serial_link.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

using pc::kLastCol;
constexpr uint8_t kBackground = 0x70;
// No background equals this, so every cell is sent.
constexpr uint8_t kNoBackground = 7;

bool IsBlankCell(uint8_t ch, uint8_t attr) { return ch == ' ' && attr == 7; }

// The caller's screen cleared, the cursor home; gives the background it was
// cleared in.
uint8_t ClearCallersScreen() {
  if (!Door.AnsiEnabled) {
    SendByte(12);
    return kNoBackground;
  }
  PlaceCursor(static_cast<uint8_t>(Door.UserRows - 1), kLastCol);
  const uint8_t background = AttrAt(kLastCol) & kBackground;
  SetColour(static_cast<uint8_t>(background + 7));
  SendText("\x1b[2J");
  return background;
}

// Sends one row from the cursor's row of the model; the local screen is
// left as it is. On the last row a space in the last column is not sent:
// it would only take the caller's cursor on to the row below.
void SendRow(uint8_t clear_background, bool last_row) {
  for (uint8_t col = 0; col <= kLastCol; ++col) {
    const uint8_t ch = CharAt(col);
    const uint8_t attr = AttrAt(col);
    if (ch == ' ' && ((attr & kBackground) == clear_background || (last_row && col == kLastCol))) continue;
    GotoColumn(col);
    SetColour(attr);
    SendByte(ch);
    ++Door.LocalCol;
    ++Door.CursorCol;
    // Without a model the next cell is read under the local cursor, which
    // has to stand where the column says.
    if (!Door.ScreenModelReady) LocalSetCursor(Door.LocalRow, std::min(Door.LocalCol, kLastCol));
  }
}

}  // namespace

void RedrawLocal() {
  if (!Door.ScreenModelReady) {
    LocalScroll(0);
    return;
  }
  LocalClear();
  // The status row joins the text area meanwhile, so that the line feed after
  // the bottom row does not scroll the local screen.
  ++Door.LocalRows;
  for (const ScreenLine* line = Internals.TopLine; line != nullptr; line = line->Next) {
    const uint8_t start_row = Door.LocalRow;
    for (uint8_t col = 0; col <= kLastCol; ++col) {
      if (IsBlankCell(line->Chars[col], line->Attrs[col])) continue;
      if (Door.LocalCol != col) {
        Door.LocalCol = col;
        LocalSetCursor(Door.LocalRow, col);
      }
      Door.LocalAttr = line->Attrs[col];
      LocalPutChar(line->Chars[col]);
    }
    if (Door.LocalRow == start_row) LocalNewLine();
  }
  --Door.LocalRows;
  Door.LocalCol = Door.CursorCol;
  Door.LocalRow = Door.CursorRow;
  LocalSetCursor(Door.LocalRow, Door.LocalCol);
}

void RedrawRemote() {
  const bool log_open = Door.LogOpen;
  Door.LogOpen = false;  // a repaint is not part of the chat
  const uint8_t saved_col = Door.CursorCol;
  const uint8_t saved_row = Door.CursorRow;
  const uint8_t saved_attr = Door.CurrentAttr;

  const uint8_t clear_background = ClearCallersScreen();
  PlaceCursor(0, 0);

  const uint8_t last_row = Door.AnsiEnabled ? static_cast<uint8_t>(Door.UserRows - 1) : saved_row;
  for (uint8_t row = 0;; ++row) {
    SendRow(clear_background, row == last_row);
    if (row == last_row) {
      // Without a model the reading left the local cursor on the last
      // column it read; it belongs on the caller's column.
      Door.LocalCol = Door.CursorCol;
      LocalSetCursor(Door.LocalRow, std::min(Door.LocalCol, kLastCol));
      break;
    }
    if (Door.CursorCol <= kLastCol) {
      NewLine();
    } else {
      // The last cell was sent: the caller's terminal has gone on to the
      // next row by itself.
      Door.CursorCol = 0;
      Door.LocalCol = 0;
      AdvanceLine();
      LocalLineFeed();
    }
  }

  if (Door.AnsiEnabled) {
    GotoXY(saved_col, saved_row);
  } else {
    GotoColumn(saved_col);
  }
  SetColour(saved_attr);
  Door.LogOpen = log_open;
}

}  // namespace quipstack
