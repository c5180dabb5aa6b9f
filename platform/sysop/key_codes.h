// What the BIOS gives for a key (AH the scan code, AL the character), from
// what a machine's console says was typed: the tables both machines' key
// readers decode with (posix/sysop_keys.cpp from curses, windows/ from the
// console's key events).
#pragma once

#include <cstdint>
#include <optional>

namespace quipstack::pc {

// The US keyboard's scan code for a printable ASCII character; 0 for none.
uint8_t AsciiScanCode(char32_t c);

// A typed character: controls with the scan codes of their keys (Enter,
// Esc, Backspace, Tab, Ctrl-letters), ASCII with the US keyboard's, and a
// character of code page 437 with none. Nothing for what a PC cannot type.
std::optional<uint16_t> KeyOfChar(char32_t c);

// Alt with a letter or a digit, as the BIOS gives it (character 0).
std::optional<uint16_t> AltKeyOf(char32_t c);

// The shift keys held with a key.
struct KeyShifts {
  bool shift = false, ctrl = false, alt = false;
};

// A key as a console reports it: the keyboard's own scan code (set 1, as
// Windows gives it) and the character it typed, 0 when none. Function keys,
// the cursor block and the keypad come with the BIOS's scan codes for their
// shift states; Alt with a letter or digit as AltKeyOf; characters as
// KeyOfChar. Nothing for the shift keys themselves and for keys a PC BIOS
// does not report.
std::optional<uint16_t> KeyOfConsole(uint8_t scan, char32_t ch, KeyShifts shifts);

}  // namespace quipstack::pc
