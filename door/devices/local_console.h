// The sysop's screen through the BIOS video service: the text area above,
// which scrolls, and the status row below it, which only the status
// primitives write. The cursor and colour are kept in the door's state.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Screen width as the BIOS keeps it, read afresh each time.
uint16_t ScreenColumns();

/// Takes the BIOS cursor's position as LocalRow and LocalCol and sets
/// LocalAttr to 7; run once at start-up.
void LocalCursorInit();
/// Asks the screen for rows up to the status row given (a headless PC's
/// screen can grow; a sysop's terminal keeps its size); LocalRows follows
/// what the screen has then.
void LocalGrowRows(uint8_t status_row);
/// The character under the local cursor.
uint8_t LocalCharAt();
/// The attribute under the local cursor.
uint8_t LocalAttrAt();
/// Sounds the bell on the sysop's side only.
void LocalBeep();
/// Scrolls the local text area up by lines in LocalAttr (0 blanks it all);
/// the status row stays as it is.
void LocalScroll(uint8_t lines);
/// Moves the local cursor and keeps LocalRow and LocalCol with it.
void LocalSetCursor(uint8_t row, uint8_t col);
/// Moves the local cursor down one row, keeping its column; on the last text
/// row the text area scrolls up instead.
void LocalLineFeed();
/// A carriage return and a line feed on the local screen.
void LocalNewLine();
/// Writes one character at the local cursor in LocalAttr and moves on,
/// wrapping at the right edge.
void LocalPutChar(uint8_t ch);
/// LocalPutChar for each character of the text.
void LocalWriteText(const Text& text);
/// Blanks the local row from the cursor to its end in LocalAttr; the cursor
/// stays.
void LocalClearToEol();
/// Blanks the local text area and puts the cursor at its top left.
void LocalClear();
/// Writes text on the status row from the column given, in the status bar's
/// colour; the local cursor does not move.
void StatusWrite(uint8_t col, const Text& text);
/// Blanks the whole status row in the attribute given.
void StatusFill(uint8_t attr);

}  // namespace quipstack

#include "door/global_names.h"
