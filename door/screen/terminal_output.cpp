/*
 * Turns text, cursor moves, colours and clears into bytes for the caller's terminal and carries
 * the same change into the shared door state and the local screen. PutChar sends control codes to
 * small handlers and other bytes to PutPrintable; WriteText and WriteLine feed it. What a move or
 * colour change sends is worked out from Door's cursor fields, CurrentAttr and the model's cells,
 * so these have to match the caller's terminal before the next call. Without ANSI, column moves
 * fall back on control bytes and retyped characters.
 */
#include "door/screen/terminal_output.h"

#include <algorithm>
#include <string>

#include "door/devices/local_console.h"
#include "door/devices/serial_link.h"
#include "door/screen/screen_model.h"
#include "door/setup/door_state.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

using pc::kEsc;
using pc::kLastCol;
// Scan code of the local G key: a bell the sysop asked for (Ctrl-G, Alt-G).
constexpr uint8_t kScanG = 34;

// The four masks cover all eight attribute bits without overlap: 0x9E is blink, background 1,
// bright and foreground 6.
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kForeground = 0x07;
constexpr uint8_t kBackground = 0x70;

void SendCsi(const std::string& body) { SendText(Text(std::string(1, static_cast<char>(kEsc)) + "[" + body)); }

// The count of a relative move; a move by one leaves it out.
std::string Count(int n) { return n == 1 ? std::string() : std::to_string(n); }

void MoveLocalToCursorCol() {
  Door.LocalCol = Door.CursorCol;
  LocalSetCursor(Door.LocalRow, Door.LocalCol);
}

void CarriageReturn() {
  Door.CursorCol = 0;
  SendByte(13);
  Door.LocalCol = 0;
  LocalSetCursor(Door.LocalRow, 0);
}

void Backspace() {
  if (Door.CursorCol == 0) return;
  if (Door.AnsiEnabled) {
    SendCsi("D");
  } else {
    SendByte(8);
  }
  --Door.CursorCol;
  MoveLocalToCursorCol();
}

void Tab() {
  // The distance to the next multiple of 8: column 10 gives 6 and lands on 16. From column 72 the
  // stop would be 80, past the row's end, so a new line is started instead.
  const int n = 8 - Door.CursorCol % 8;
  if (Door.CursorCol + n > kLastCol) {
    NewLine();
    return;
  }
  Door.CursorCol = static_cast<uint8_t>(Door.CursorCol + n);
  SendByte(9);
  MoveLocalToCursorCol();
}

void CursorUp() {
  if (!Door.AnsiEnabled || Door.CursorRow == 0) return;
  SendCsi("A");
  PlaceCursor(static_cast<uint8_t>(Door.CursorRow - 1), Door.CursorCol);
}

void CursorHome() {
  if (!Door.AnsiEnabled) return;
  SendCsi("H");
  PlaceCursor(0, 0);
}

// Re-typing the character under the cursor moves the caller's cursor for one
// byte whenever that looks the same as leaving the cell alone.
void CursorRight() {
  // Retyping the last column's character could carry the caller's terminal on to the next row, so
  // the move stops here.
  if (Door.CursorCol >= kLastCol) return;
  const uint8_t c = CharAt(Door.CursorCol);
  const uint8_t a = AttrAt(Door.CursorCol);
  // A space shows only its background: one stored as 0x07 is retyped under CurrentAttr 0x0F, but a
  // letter stored as 0x07 would turn bright, so the cursor is moved by ANSI.
  const bool looks_different =
      a != Door.CurrentAttr && (c != ' ' || (a & kBackground) != (Door.CurrentAttr & kBackground));
  if (Door.AnsiEnabled && looks_different) {
    SendCsi("C");
  } else {
    SendByte(c);
  }
  ++Door.CursorCol;
  ++Door.LocalCol;
  LocalSetCursor(Door.LocalRow, Door.LocalCol);
}

void EraseLine() {
  // Taken before CarriageReturn sets the column to 0; without ANSI it is the number of spaces to
  // write over the row.
  const uint8_t k = Door.CursorCol;
  CarriageReturn();
  if (Door.AnsiEnabled) {
    ClearToEol();
    return;
  }
  for (uint8_t i = 0; i < k; ++i) PutPrintable(' ');
  CarriageReturn();
}

void DeleteLeft() {
  if (Door.CursorCol == 0) return;
  // The column steps back first so that PutPrintable blanks the right cell, and again because the
  // space moved it on: from 5 to 4, 5 and 4.
  --Door.CursorCol;
  SendByte(8);
  MoveLocalToCursorCol();
  PutPrintable(' ');
  --Door.CursorCol;
  SendByte(8);
  MoveLocalToCursorCol();
}

}  // namespace

void PutChar(uint8_t ch) {
  switch (ch) {
    case 7: Bell(); break;
    case 8: Backspace(); break;
    case 9: Tab(); break;
    case 10: LineFeed(); break;
    case 11: CursorUp(); break;
    case 12: ClearScreen(); break;
    case 13: CarriageReturn(); break;
    case 14: CursorHome(); break;
    case 21: CursorRight(); break;
    case 24: EraseLine(); break;
    case 127: DeleteLeft(); break;
    default: PutPrintable(ch); break;
  }
}

void WriteText(const Text& text) {
  const Text copy = text;  // the text may live in state that the output changes
  for (size_t i = 0; i < copy.size(); ++i) PutChar(copy[i]);
}

void WriteLine(const Text& text) {
  WriteText(text);
  NewLine();
}

void GotoColumn(uint8_t col) {
  col = std::min(col, kLastCol);
  if (!Door.AnsiEnabled || col == Door.CursorCol + 1) {
    // Without ANSI a move left restarts at column 0 and retypes the row: from 20 to 5 it sends a
    // carriage return and five characters.
    if (col < Door.CursorCol) PutChar(13);
    while (Door.CursorCol < col) PutChar(21);
    return;
  }
  if (col == Door.CursorCol) return;
  if (col < Door.CursorCol) {
    SendCsi(Count(Door.CursorCol - col) + "D");
  } else {
    SendCsi(Count(col - Door.CursorCol) + "C");
  }
  Door.CursorCol = col;
  MoveLocalToCursorCol();
}

// A change of row sends ANSI sequences without testing AnsiEnabled; RedrawRemote tests it first
// and uses GotoColumn otherwise.
void GotoXY(uint8_t col, uint8_t row) {
  if (row == Door.CursorRow) {
    GotoColumn(col);
    return;
  }
  if (col == Door.CursorCol) {
    if (row < Door.CursorRow) {
      SendCsi(Count(Door.CursorRow - row) + "A");
    } else {
      SendCsi(Count(row - Door.CursorRow) + "B");
    }
  } else {
    // ANSI counts from 1 and takes a missing number as 1, so zeros are left out: row 4, column 0
    // gives "5H", and row 0, column 5 gives ";6H".
    std::string body;
    if (row != 0) body += std::to_string(row + 1);
    if (col != 0) body += ";" + std::to_string(col + 1);
    SendCsi(body + "H");
  }
  PlaceCursor(row, col);
}

void SetColour(uint8_t attr) {
  if (attr != Door.CurrentAttr) {
    if (!Door.AnsiEnabled) {
      // A caller without ANSI sees no colours, and the sysop sees what the
      // caller sees.
      Door.CurrentAttr = 7;
    } else {
      uint8_t from = Door.CurrentAttr;
      std::string body;
      auto part = [&body](const std::string& p) {
        if (!body.empty()) body += ";";
        body += p;
      };
      // Bright and blink can only be dropped by a reset.
      if (((from & kBlink) && !(attr & kBlink)) || ((from & kBright) && !(attr & kBright))) {
        part("0");
        // The reset drops the colours too, so the comparisons below start from 7: going from 0x1F
        // to 0x17 sends the reset and background 1 again, but no foreground.
        from = 7;
      }
      if ((attr & kBright) && !(from & kBright)) part("1");
      if ((attr & kBlink) && !(from & kBlink)) part("5");
      // The PC and ANSI number colours in different orders (blue is 1 on the PC, 4 in ANSI), hence
      // the lookup.
      if ((attr & kForeground) != (from & kForeground)) {
        part(std::string("3") + AnsiColourDigits[attr & kForeground]);
      }
      if ((attr & kBackground) != (from & kBackground)) {
        part(std::string("4") + AnsiColourDigits[(attr & kBackground) >> 4]);
      }
      // The body is never empty here, as differing attributes differ under at least one mask; an
      // empty one would act as a reset.
      SendCsi(body + "m");
      Door.CurrentAttr = attr;
    }
  }
  // Done even when nothing was sent, because RedrawLocal leaves LocalAttr at the last cell it
  // painted.
  Door.LocalAttr = Door.CurrentAttr;
}

void SetAttrMode(uint8_t mode) {
  if (!Door.AnsiEnabled) return;
  // A reference, so each assignment below changes Door.CurrentAttr itself; a mode already in force
  // sends nothing.
  uint8_t& attr = Door.CurrentAttr;
  switch (mode) {
    case 0:
      if (attr != 7) {
        SendCsi("0m");
        attr = 7;
      }
      break;
    case 1:
      if (!(attr & kBright)) {
        SendCsi("1m");
        attr = static_cast<uint8_t>(attr | kBright);
      }
      break;
    case 2:
      if ((attr & 0x0F) != 1) {
        SendCsi("4m");
        attr = static_cast<uint8_t>((attr & 0xF0) | 1);
      }
      break;
    case 3:
      if (!(attr & kBlink)) {
        SendCsi("5m");
        attr = static_cast<uint8_t>(attr | kBlink);
      }
      break;
    case 4:
      if (attr != 112) {
        SendCsi("7m");
        attr = 112;
      }
      break;
    case 5:
      if (attr != 0) {
        SendCsi("8m");
        attr = 0;
      }
      break;
    default: break;
  }
  Door.LocalAttr = Door.CurrentAttr;
}

void ClearScreen() {
  // The reset comes before the clear because a terminal may fill the cleared screen with the
  // background in force.
  SetAttrMode(0);
  if (Door.AnsiEnabled) {
    SendCsi("2J");
  } else {
    SendByte(12);
  }
  EraseAll();
}

void ClearToEol() {
  if (Door.AnsiEnabled) SendCsi("K");
  EraseToEol();
}

void ClearUsedRestOfRow() {
  // Without a model nothing says what the caller's row holds.
  bool used = !Door.ScreenModelReady;
  for (uint8_t col = Door.CursorCol; !used && col <= kLastCol; ++col) {
    // The foreground of a space does not count: 0x0F leaves the cell unused, 0x17 makes it used
    // and ends the search.
    used = CharAt(col) != ' ' || (AttrAt(col) & kBackground) != 0;
  }
  if (used) ClearToEol();
}

void Bell() {
  SendByte(7);
  if (IsLocalCall() || Door.ChatMode || Door.LocalScanCode == kScanG) LocalBeep();
}

}  // namespace quipstack
