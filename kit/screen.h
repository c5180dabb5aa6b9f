/// @file
/// The caller's screen as the door sees it: clearing it, a clear to the end
/// of the row that works for every caller, and a copy of the screen to put
/// back after the sysop's chat (or anything else that draws over it).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "door/screen/terminal_output.h"

namespace quipstack::kit {

/// Clears the caller's screen, the model of it and the sysop's copy, and
/// puts the cursor at the top left (a caller without ANSI gets a form feed):
/// the library's ClearScreen under the kit's name, so that a door using
/// both names finds one function.
using quipstack::ClearScreen;

/// Blanks the caller's row from the cursor to its end and leaves the cursor
/// where it was. A caller with ANSI gets the library's ClearToEol; a caller
/// without it gets spaces over what the row still shows and the cursor moved
/// back, since ClearToEol sends nothing there. On a plain terminal the last
/// column is left alone: a character written there would move the cursor to
/// the next row.
void ClearToEndOfLine();

/// The caller's whole screen, the cursor and the colour, taken from the
/// library's model of the caller's screen.
class ScreenSnapshot {
 public:
  /// The screen as it is now; an empty snapshot when the library has no
  /// model (it could not get the memory for one).
  static ScreenSnapshot Take();

  /// Whether the snapshot holds no screen.
  bool Empty() const { return rows_.empty(); }

  /// Makes the screen what it was: the model gets the snapshot's rows back and
  /// both the caller's and the sysop's screens are painted again from it, the
  /// cursor and the colour as they were. Does nothing for an empty snapshot.
  void Restore() const;

 private:
  struct Row {
    std::array<uint8_t, 80> chars;
    std::array<uint8_t, 80> attrs;
  };
  std::vector<Row> rows_;
  uint8_t cursor_row_ = 0;
  uint8_t cursor_col_ = 0;
  uint8_t attr_ = 7;
};

}  // namespace quipstack::kit
