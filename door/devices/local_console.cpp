/*
 * Draws the sysop's screen with BIOS video calls, keeping the text position and colour in Door.
 * LocalPutChar advances the column and goes on through LocalNewLine, LocalLineFeed and LocalScroll
 * when the text reaches an edge. Text rows run from 0 to LocalRows - 1, and the status row is row
 * LocalRows. The status writers move the BIOS cursor there without changing LocalRow and LocalCol,
 * so their caller must set the cursor back from those two.
 */
#include "door/devices/local_console.h"

#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "platform/pc.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

// Every BIOS call of the console goes through the state's register block,
// loaded afresh for each call.
pc::Registers& FreshRegisters() {
  // The serial link and the key input use this same block, so results must be read before the next
  // call clears it.
  Internals.ServiceRegisters = pc::Registers{};
  return Internals.ServiceRegisters;
}

}  // namespace

uint16_t ScreenColumns() { return pc::PeekBiosWord(pc::kBiosScreenColumns); }

void LocalCursorInit() {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x03);
  r.SetBH(0);
  pc::Intr(pc::kVideoVector, r);
  Door.LocalRow = r.DH();
  Door.LocalCol = r.DL();
  Door.LocalAttr = 7;
}

void LocalGrowRows(uint8_t status_row) {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x80);
  r.SetAL(0x00);
  // Rows count from 0, so the status row's number is also the number of text rows: 24 means text
  // on rows 0 to 23.
  r.SetDL(status_row);
  pc::Intr(pc::kVideoVector, r);
  // A BIOS without the service leaves AL alone: the screen is as it was.
  if (r.AL() == 0x80 && r.DL() > Door.LocalRows) Door.LocalRows = r.DL();
}

uint8_t LocalCharAt() {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x08);
  r.SetBH(0);
  pc::Intr(pc::kVideoVector, r);
  return r.AL();
}

uint8_t LocalAttrAt() {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x08);
  r.SetBH(0);
  pc::Intr(pc::kVideoVector, r);
  return r.AH();
}

void LocalBeep() {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x0E);
  r.SetAL(0x07);
  r.bx = 0;
  pc::Intr(pc::kVideoVector, r);
}

void LocalScroll(uint8_t lines) {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x06);
  r.SetAL(lines);
  r.SetBH(Door.LocalAttr);
  r.SetCH(0);
  r.SetCL(0);
  r.SetDH(static_cast<uint8_t>(Door.LocalRows - 1));
  r.SetDL(static_cast<uint8_t>(ScreenColumns() - 1));
  pc::Intr(pc::kVideoVector, r);
}

void LocalSetCursor(uint8_t row, uint8_t col) {
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x02);
  r.SetBH(0);
  r.SetDH(row);
  r.SetDL(col);
  pc::Intr(pc::kVideoVector, r);
}

void LocalLineFeed() {
  ++Door.LocalRow;
  // With 24 text rows, moving down from row 23 gives 24, the status row; the text scrolls instead
  // and the row returns to 23.
  if (Door.LocalRow > Door.LocalRows - 1) {
    LocalScroll(1);
    Door.LocalRow = static_cast<uint8_t>(Door.LocalRows - 1);
  }
  LocalSetCursor(Door.LocalRow, Door.LocalCol);
}

void LocalNewLine() {
  Door.LocalCol = 0;
  LocalLineFeed();
}

void LocalPutChar(uint8_t ch) {
  pc::Registers& r = FreshRegisters();
  // Function 09h leaves the cursor in place, so the column is advanced and the cursor set
  // separately below.
  r.SetAH(0x09);
  r.SetAL(ch);
  r.SetBH(0);
  r.SetBL(Door.LocalAttr);
  r.cx = 1;
  pc::Intr(pc::kVideoVector, r);
  ++Door.LocalCol;
  if (Door.LocalCol > pc::kLastCol) [[unlikely]] {
    LocalNewLine();
  } else {
    LocalSetCursor(Door.LocalRow, Door.LocalCol);
  }
}

void LocalWriteText(const Text& text) {
  for (size_t i = 0; i < text.size(); ++i) LocalPutChar(text[i]);
}

void LocalClearToEol() {
  // Past the right edge of a narrow screen there is nothing to clear, and the
  // count would otherwise wrap round to most of the 16-bit range.
  if (Door.LocalCol >= ScreenColumns()) return;
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x09);
  r.SetAL(' ');
  r.SetBH(0);
  r.SetBL(Door.LocalAttr);
  // From column 70 of 80 the count is 10, which stops at the row's end.
  r.cx = static_cast<uint16_t>(ScreenColumns() - Door.LocalCol);
  pc::Intr(pc::kVideoVector, r);
}

void LocalClear() {
  // Scrolling does not move the BIOS cursor, so it is sent to the top left separately.
  LocalScroll(0);
  Door.LocalCol = 0;
  Door.LocalRow = 0;
  LocalSetCursor(0, 0);
}

void StatusWrite(uint8_t col, const Text& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    LocalSetCursor(Door.LocalRows, static_cast<uint8_t>(col + i));
    pc::Registers& r = FreshRegisters();
    // Function 0Ah keeps the attribute already in the cell, so StatusFill must have coloured the
    // row first.
    r.SetAH(0x0A);
    r.SetAL(text[i]);
    r.bx = 0;
    r.cx = 1;
    pc::Intr(pc::kVideoVector, r);
  }
}

void StatusFill(uint8_t attr) {
  LocalSetCursor(Door.LocalRows, 0);
  pc::Registers& r = FreshRegisters();
  r.SetAH(0x09);
  r.SetAL(' ');
  r.SetBH(0);
  r.SetBL(attr);
  r.cx = ScreenColumns();
  pc::Intr(pc::kVideoVector, r);
}

}  // namespace quipstack
