// The sysop's screen through the BIOS video service: the text area above,
// which scrolls, and the status row below it, which only the status
// primitives write. The cursor and colour are kept in the door's state.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Screen width as the BIOS keeps it, read afresh each time.
uint16_t ScreenColumns();

void LocalCursorInit();
/// Asks the screen for rows up to the status row given (a headless PC's
/// screen can grow; a sysop's terminal keeps its size); LocalRows follows
/// what the screen has then.
void LocalGrowRows(uint8_t status_row);
uint8_t LocalCharAt();
uint8_t LocalAttrAt();
void LocalBeep();
void LocalScroll(uint8_t lines);
void LocalSetCursor(uint8_t row, uint8_t col);
void LocalLineFeed();
void LocalNewLine();
void LocalPutChar(uint8_t ch);
void LocalWriteText(const Text& text);
void LocalClearToEol();
void LocalClear();
void StatusWrite(uint8_t col, const Text& text);
void StatusFill(uint8_t attr);

}  // namespace quipstack

#include "door/global_names.h"
