/*
 * Encodes code points as UTF-8 and decodes them again, six bits for each continuation byte. The
 * decoder keeps its half-built character between calls, so bytes may come one at a time;
 * DecodeUtf8 drives a fresh decoder over a whole text and judges the result only at the end.
 */
#include "platform/terminal/utf8.h"

namespace quipstack::pc {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2500 goes out as E2 94 80.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Utf8Decoder::Step Utf8Decoder::Take(uint8_t b, char32_t& ch) {
  if (needed_ > 0 && (b & 0xC0) == 0x80) {
    code_ = (code_ << 6) | (b & 0x3F);
    if (--needed_ > 0) return Step::kMore;
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 arrives here with code 0, below the 0x800 that three bytes must reach: overlong.
    // needed_ is already 0, so the next byte starts afresh.
    if (code_ < kLeast[length_] || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) {
      ++malformed_;
      return Step::kBad;
    }
    ch = code_;
    return Step::kChar;
  }
  // There is no return here: in E2 41 the E2 is counted and 41 still comes out as 'A'.
  if (needed_ > 0) {
    ++malformed_;  // cut short: dropped whole
    needed_ = 0;
  }
  if (b < 0x80) {
    ch = b;
    return Step::kChar;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    code_ = b & 0x1F, needed_ = 1, length_ = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    code_ = b & 0x0F, needed_ = 2, length_ = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    code_ = b & 0x07, needed_ = 3, length_ = 4;
  } else {
    // A stray continuation byte; C0 and C1 (only ever overlong); F5 and
    // above (beyond U+10FFFF).
    ++malformed_;
    return Step::kBad;
  }
  return Step::kMore;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  Utf8Decoder decoder;
  for (char c : text) {
    char32_t ch = 0;
    if (decoder.Take(static_cast<uint8_t>(c), ch) == Utf8Decoder::Step::kChar) out.push_back(ch);
  }
  // A text that ends in mid-character has no next byte to get it counted; only Pending() shows it.
  if (decoder.Malformed() != 0 || decoder.Pending()) return std::nullopt;
  return out;
}

}  // namespace quipstack::pc
