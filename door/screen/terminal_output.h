// The one output path: every character, move, colour and clear reaches the
// caller, the screen model and the local screen in step.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

void PutChar(uint8_t ch);
void WriteText(const Text& text);
void WriteLine(const Text& text);
void GotoColumn(uint8_t col);
void GotoXY(uint8_t col, uint8_t row);
void SetColour(uint8_t attr);
void SetAttrMode(uint8_t mode);
void ClearScreen();
void ClearToEol();
/// Clears from the cursor to the row's end when anything shows there: a
/// text written on a row used before has nothing of the old one beside it.
void ClearUsedRestOfRow();
void Bell();

}  // namespace quipstack

#include "door/global_names.h"
