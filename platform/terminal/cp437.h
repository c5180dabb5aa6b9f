// Code page 437, the character set the door shows, and the UTF-8 that the
// sysop's terminals and tools speak.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/utf8.h"  // AppendUtf8, DecodeUtf8

namespace quipstack::pc {

// The Unicode glyph of each code page 437 byte, control codes included.
char32_t Cp437Glyph(uint8_t byte);
// The code page 437 byte that shows a Unicode character, if there is one.
std::optional<uint8_t> Cp437FromUnicode(char32_t ch);

// Text a sysop typed, as code page 437 bytes: valid UTF-8 is translated
// character by character, anything else is taken as code page 437 bytes
// already. A character that code page 437 lacks, or holds only in the place
// of a control code (the smileys, arrows and suits below 20h), gives nothing
// and is left in `missing`.
std::optional<std::string> Cp437FromUtf8(std::string_view text, char32_t& missing);

// Code page 437 bytes as UTF-8, each byte as its glyph.
std::string Utf8FromCp437(std::string_view bytes);

}  // namespace quipstack::pc
