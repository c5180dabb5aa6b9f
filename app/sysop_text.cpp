/*
 * Carries text between the sysop's UTF-8 and the door's code page 437 bytes. The way in is strict
 * and stops with a message at the first character it refuses; the way out takes any byte, spelling
 * those below 20h in hex.
 */
#include "app/sysop_text.h"

#include <cstdio>

#include "platform/terminal/cp437.h"

namespace pc = quipstack::pc;

std::optional<std::string> Cp437FromSysop(std::string_view typed, std::string_view what, std::string& error) {
  char32_t missing = 0;
  const auto bytes = pc::Cp437FromUtf8(typed, missing);
  if (!bytes) {
    char code[16];
    // Padded to at least four digits: the euro sign gives U+20AC.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
    error = std::string(what) + ": the character " + code + " is not in code page 437, which the door shows";
    return std::nullopt;
  }
  // Unsigned, since as negative signed chars the bytes from 80h up would pass for control codes.
  for (unsigned char c : *bytes) {
    if (c < 0x20 || c == 0x7F) {  // 7Fh (DEL, or the house glyph) deletes to the left
      error = std::string(what) + " holds a control character, which the door would act on instead of showing";
      return std::nullopt;
    }
  }
  return bytes;
}

std::string ShownToSysop(std::string_view bytes, bool quoted) {
  std::string s = quoted ? "\"" : "";
  for (unsigned char c : bytes) {
    if (quoted && (c == '"' || c == '\\')) {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      char hex[8];
      // Byte 1Bh becomes the four characters \x1B.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      pc::AppendUtf8(s, pc::Cp437Glyph(c));
    }
  }
  return quoted ? s + "\"" : s;
}
