// The one output path: every character, move, colour and clear reaches the
// caller, the screen model and the local screen in step.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Writes one character to the caller, the model and the local screen. The
/// cursor codes act: 8 left, 10 down, 11 up, 12 clear screen, 13 carriage
/// return, 14 home, 15 end of line, 21 right; every other byte is shown.
void PutChar(uint8_t ch);
/// PutChar for each character of the text.
void WriteText(const Text& text);
/// WriteText, then a new line.
void WriteLine(const Text& text);
/// Moves the caller's cursor to the column on its row, with ANSI or without
/// it.
void GotoColumn(uint8_t col);
/// Moves the caller's cursor to the column and row (from 0).
void GotoXY(uint8_t col, uint8_t row);
/// Makes the PC attribute the colour of what follows; sends nothing when it
/// is the colour already in force.
void SetColour(uint8_t attr);
/// Sends one ANSI attribute mode to the caller and keeps CurrentAttr with it:
/// 0 reset, 1 bright, 2 underline, 3 blink, 4 reverse, 5 hidden; nothing
/// without ANSI.
void SetAttrMode(uint8_t mode);
/// Clears the caller's screen and the local text area and homes both cursors.
void ClearScreen();
/// Clears the caller's row from the cursor to its end.
void ClearToEol();
/// Clears from the cursor to the row's end when anything shows there: a
/// text written on a row used before has nothing of the old one beside it.
void ClearUsedRestOfRow();
/// Rings the caller's bell (the local one when the last key was the local G
/// key).
void Bell();

}  // namespace quipstack

#include "door/global_names.h"
