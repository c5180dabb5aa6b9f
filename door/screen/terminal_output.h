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
void Bell();

}  // namespace quipstack

#include "door/global_names.h"
