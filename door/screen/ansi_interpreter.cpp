/*
 * Reads ANSI text one character at a time, keeping its place between calls in Internals: EscSeen
 * after ESC, CsiActive inside ESC [, AnsiParams for what comes before the final letter. FeedOne
 * gathers a sequence and hands it to AnsiDispatch, which reads the numbers through a ParamReader
 * and applies them to cursor, colour or screen. The sequence is then rebuilt and sent to the
 * caller, or written as text if it could not be read.
 */
#include "door/screen/ansi_interpreter.h"

#include <algorithm>

#include "door/devices/serial_link.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

using pc::kEsc;
constexpr uint8_t kDelete = 127;
// Dropped from ANSI files: an enquiry a terminal would answer.
constexpr uint8_t kEnquiry = 5;
using pc::kLastCol;

// The reading of one complete sequence's parameters.
struct ParamReader {
  const Text& params;
  size_t pos = 0;
  bool not_understood = false;

  bool AtEnd() const { return pos >= params.size(); }

  // One number of the list; an empty field gives 0, and anything but a digit
  // or ";" stops the reading where it stands.
  uint8_t ScanNumber() {
    uint8_t n = 0;
    while (!AtEnd() && params[pos] >= '0' && params[pos] <= '9') {
      // Kept in a byte, so larger numbers wrap: 300 reads as 44.
      n = static_cast<uint8_t>(n * 10 + (params[pos] - '0'));
      ++pos;
    }
    if (!AtEnd()) {
      if (params[pos] == ';') {
        ++pos;
      } else {
        not_understood = true;
      }
    }
    return n;
  }
};

// Colours 30 to 37 replace only the low three bits and 40 to 47 only bits 4 to 6, so bright (0x08)
// and blink (0x80) outlive a colour change.
uint8_t ApplyColourNumber(uint8_t attr, uint8_t n) {
  if (n >= 30 && n <= 37) {
    return static_cast<uint8_t>((attr & 0xF8) | (AnsiColourDigits[n - 30] - '0'));
  }
  if (n >= 40 && n <= 47) {
    return static_cast<uint8_t>((attr & 0x8F) | ((AnsiColourDigits[n - 40] - '0') << 4));
  }
  switch (n) {
    case 0: return 7;
    case 1: return static_cast<uint8_t>(attr | 0x08);
    case 2: return static_cast<uint8_t>(attr & ~0x08);
    case 3:
    case 4: return static_cast<uint8_t>((attr & 0xF0) | 0x01);  // the PC's underline
    case 5:
    case 6: return static_cast<uint8_t>(attr | 0x80);
    case 7: return 112;
    case 8: return 0;
    default: return attr;
  }
}

// Without parameters a move is one step, where ScanNumber alone would give 0.
uint8_t MoveCount(ParamReader& reader) { return reader.params.empty() ? 1 : reader.ScanNumber(); }

// A position number of H and f: 1-based in the file, 0 and 1 both the edge.
uint8_t Position(ParamReader& reader, uint8_t limit) {
  uint8_t n = reader.ScanNumber();
  if (n > 0) --n;
  return std::min(n, limit);
}

}  // namespace

void AnsiDispatch(uint8_t final_letter) {
  ParamReader reader{Internals.AnsiParams};
  // Held as int so that a move past the top or left edge goes negative and is clamped to 0 instead
  // of wrapping.
  const int row = Door.CursorRow;
  const int col = Door.CursorCol;
  const int bottom = Door.UserRows - 1;

  switch (final_letter) {
    case 'A': {
      const int count = MoveCount(reader);
      PlaceCursor(static_cast<uint8_t>(std::max(row - count, 0)), Door.CursorCol);
      break;
    }
    case 'B': {
      const int count = MoveCount(reader);
      PlaceCursor(static_cast<uint8_t>(std::min(row + count, bottom)), Door.CursorCol);
      break;
    }
    case 'C': {
      const int count = MoveCount(reader);
      PlaceCursor(Door.CursorRow, static_cast<uint8_t>(std::min<int>(col + count, kLastCol)));
      break;
    }
    case 'D': {
      const int count = MoveCount(reader);
      PlaceCursor(Door.CursorRow, static_cast<uint8_t>(std::max(col - count, 0)));
      break;
    }
    case 'H':
    case 'f': {
      // Each call moves the reader on, so the row must be read before the column: "5;10" gives row
      // 4, column 9.
      const uint8_t r = Position(reader, static_cast<uint8_t>(bottom));
      const uint8_t c = Position(reader, kLastCol);
      PlaceCursor(r, c);
      break;
    }
    case 'J': EraseAll(); break;
    case 'K': EraseToEol(); break;
    case 'm':
      // Runs at least once, so an empty list reads as 0 and resets to 7. Numbers build on each
      // other: "0;1" gives 7, then 15.
      do {
        Door.CurrentAttr = ApplyColourNumber(Door.CurrentAttr, reader.ScanNumber());
      } while (!reader.AtEnd() && !reader.not_understood);
      Door.LocalAttr = Door.CurrentAttr;
      break;
    case 's':
      Internals.SavedCol = Door.CursorCol;
      Internals.SavedRow = Door.CursorRow;
      break;
    case 'u': PlaceCursor(Internals.SavedRow, Internals.SavedCol); break;
    default: reader.not_understood = true; break;
  }

  Text sequence;
  sequence += kEsc;
  sequence += '[';
  sequence += Internals.AnsiParams;
  sequence += final_letter;
  if (reader.not_understood) {
    // Shown as the characters it is, on both screens and in the model.
    WriteText(sequence);
  } else {
    // Its effect is already on the model and the local screen.
    SendText(sequence);
  }
}

namespace {

void FeedOne(uint8_t ch) {
  // Tested before the states, so an ESC inside an unfinished sequence abandons it; the next
  // character sets CsiActive afresh.
  if (ch == kEsc) {
    Internals.EscSeen = true;
    return;
  }
  if (ch == kDelete) {
    PutPrintable(kDelete);
    return;
  }
  if (Internals.EscSeen) {
    Internals.EscSeen = false;
    Internals.CsiActive = ch == '[';
    if (Internals.CsiActive) {
      Internals.AnsiParams.clear();
    } else {
      Text pair;
      pair += kEsc;
      pair += ch;
      WriteText(pair);
    }
    return;
  }
  if (Internals.CsiActive) {
    // Upper case serves only the letter test; the dispatch gets the character as read, since it
    // tells 'm' from 'M'.
    const uint8_t upper = UpCaseChar(ch);
    if (upper < 'A' || upper > 'Z') {
      Internals.AnsiParams += ch;
    } else {
      Internals.CsiActive = false;
      AnsiDispatch(ch);
    }
    return;
  }
  if (ch == kEnquiry) return;
  PutChar(ch);
}

}  // namespace

void AnsiFeed(uint8_t ch) {
  // Set for just this character: PutPrintable then carries no word over at the margin, while text
  // written between calls still wraps by words.
  Internals.AnsiFilePlaying = true;
  FeedOne(ch);
  Internals.AnsiFilePlaying = false;
}

}  // namespace quipstack
