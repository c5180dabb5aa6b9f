// The door's copy of the caller's screen, row by row, and the writer of one
// printable character with its word wrap at the right margin.
#pragma once

#include <cstdint>

namespace quipstack {

struct ScreenLine {
  ScreenLine* Next = nullptr;
  uint8_t Chars[80];
  uint8_t Attrs[80];
};

void AllocScreenModel();
void FreeScreenModel();
uint8_t CharAt(uint8_t col);
uint8_t AttrAt(uint8_t col);
void PlaceCursor(uint8_t row, uint8_t col);
void AdvanceLine();
void LineFeed();
void NewLine();
void PutPrintable(uint8_t ch);
void EraseToEol();
void EraseAll();

}  // namespace quipstack

#include "door/global_names.h"
