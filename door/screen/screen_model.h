// The door's copy of the caller's screen, row by row, and the writer of one
// printable character with its word wrap at the right margin.
#pragma once

#include <cstdint>

namespace quipstack {

/// One row of the model of the caller's screen.
struct ScreenLine {
  ScreenLine* Next = nullptr;  ///< the row below; none for the bottom row
  uint8_t Chars[80];  ///< the row's characters
  uint8_t Attrs[80];  ///< their attributes
};

/// Builds the screen model for UserRows rows, blank, and sets CurrentAttr to
/// 15. OpenDoor calls it; without memory the door runs on without a model.
void AllocScreenModel();
/// Gives the screen model back (a door's tests do, between calls).
void FreeScreenModel();
/// The character at the column of the caller's cursor row.
uint8_t CharAt(uint8_t col);
/// The attribute at the column of the caller's cursor row.
uint8_t AttrAt(uint8_t col);
/// Puts the model's cursor (and the local cursor) at the row and column,
/// within the caller's screen.
void PlaceCursor(uint8_t row, uint8_t col);
/// Moves the model's cursor to the next row, scrolling the model at its
/// bottom.
void AdvanceLine();
/// A line feed to the caller, in the model and on the local screen.
void LineFeed();
/// A carriage return and a line feed to the caller, in the model and on the
/// local screen.
void NewLine();
/// Writes one printable character at the cursor in CurrentAttr, with the word
/// wrap at the right margin.
void PutPrintable(uint8_t ch);
/// Blanks the model's cursor row from the cursor to its end.
void EraseToEol();
/// Blanks the whole model and puts its cursor at the top left.
void EraseAll();

}  // namespace quipstack

#include "door/global_names.h"
