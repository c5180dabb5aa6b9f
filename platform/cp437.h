// Code page 437, the door's character set, as Unicode: the glyph of each
// byte, the byte that shows a Unicode character, and UTF-8. Serves the
// sysop's terminal, the caller's UTF-8 translator and the tools alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// The Unicode glyph of each code page 437 byte, control codes included.
char32_t Cp437Glyph(uint8_t byte);
// The code page 437 byte that shows a Unicode character, if there is one.
std::optional<uint8_t> Cp437FromUnicode(char32_t ch);
// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// Appends the UTF-8 of a code page 437 byte's glyph.
void AppendCp437AsUtf8(std::string& out, uint8_t byte);

}  // namespace pc
