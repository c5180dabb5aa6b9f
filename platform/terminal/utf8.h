// UTF-8, the one decoder and encoder below the seam: the caller's keys on a
// UTF-8 terminal are decoded a byte at a time as they come, the sysop's
// text all at once, by the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quipstack::pc {

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes UTF-8 one byte at a time. A character is the shortest form of a
// code point up to U+10FFFF that is no surrogate; anything else (a byte
// that begins nothing, a stray continuation byte, an overlong form, a
// sequence cut short by the byte after it) is malformed and gives nothing.
class Utf8Decoder {
 public:
  enum class Step {
    kMore,  // the byte is part of a character still to come
    kChar,  // the byte ended a character (an ASCII byte is one at once)
    kBad,   // the byte ended a malformed sequence, or begins nothing
  };
  // One byte; with kChar the character is in ch. A byte that cuts a
  // sequence short counts that sequence malformed and is then taken as
  // what it is itself.
  Step Take(uint8_t b, char32_t& ch);
  // Whether a character is under way (its continuation bytes still due).
  bool Pending() const { return needed_ > 0; }
  // The malformed sequences met so far.
  int Malformed() const { return malformed_; }

 private:
  char32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // bytes of the sequence in all
  int malformed_ = 0;
};

// Decodes UTF-8; nothing when the text is not valid UTF-8 (a bad or cut
// short sequence, an overlong form, a surrogate).
std::optional<std::u32string> DecodeUtf8(std::string_view text);

}  // namespace quipstack::pc
