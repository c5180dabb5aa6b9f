#include "platform/terminal/terminal_translator.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/terminal/cp437.h"

namespace pc {

namespace {

constexpr uint8_t kBell = 7, kBackspace = 8, kTab = 9, kLineFeed = 10, kFormFeed = 12, kReturn = 13, kEsc = 27;
constexpr int kLastCol = 79;

// What a BBS terminal does on a clear and a VT-style one leaves out.
constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";
constexpr char kHome[] = "\x1b[H";

}  // namespace

TerminalKind ParseTerminalKind(const char* value, bool& ok) {
  ok = true;
  if (value == nullptr || std::strcmp(value, "bbs") == 0 || *value == '\0') return TerminalKind::kBbs;
  if (std::strcmp(value, "utf8") == 0 || std::strcmp(value, "utf-8") == 0) return TerminalKind::kUtf8;
  if (std::strcmp(value, "auto") == 0) return TerminalKind::kAuto;
  ok = false;
  return TerminalKind::kBbs;
}

// ---- the way out ------------------------------------------------------------

void Utf8Output::Put(uint8_t b, std::string& out) {
  switch (state_) {
    case State::kText:
      switch (b) {
        case kEsc:
          out.push_back(static_cast<char>(b));
          state_ = State::kEscape;
          return;
        case kBell:
        case kLineFeed:
          out.push_back(static_cast<char>(b));
          return;
        case kBackspace:
          out.push_back(static_cast<char>(b));
          col_ = std::max(col_ - 1, 0);
          return;
        case kTab:
          out.push_back(static_cast<char>(b));
          col_ = std::min((col_ / 8 + 1) * 8, kLastCol);
          return;
        case kReturn:
          out.push_back(static_cast<char>(b));
          col_ = 0;
          return;
        case kFormFeed:
          // A VT-style terminal takes a form feed for a line feed.
          out.push_back(static_cast<char>(b));
          out += kClearAndHome;
          col_ = 0;
          return;
        default:
          Character(b, out);
          return;
      }
    case State::kEscape:
      out.push_back(static_cast<char>(b));
      if (b == '[') {
        state_ = State::kCsi;
        params_len_ = 0;
      } else if (b != kEsc) {
        state_ = State::kText;  // a two-byte escape
      }
      return;
    case State::kCsi:
      out.push_back(static_cast<char>(b));
      if (b == kEsc) {
        state_ = State::kEscape;  // the terminal abandons the sequence too
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kText;
        EndSequence(b, out);
      } else if (params_len_ < static_cast<int>(sizeof params_)) {
        params_[params_len_++] = static_cast<char>(b);
      }
      return;
  }
}

void Utf8Output::Character(uint8_t b, std::string& out) {
  AppendUtf8(out, Cp437Glyph(b));
  if (++col_ > kLastCol) {
    // A BBS terminal is on the next row now; a VT-style one waits for the
    // next character before it wraps.
    out += "\r\n";
    col_ = 0;
  }
}

// The n-th number of the parameters, counted from 0; -1 when it is empty or
// missing.
int Utf8Output::Param(int index) const {
  int field = 0;
  int value = -1;
  for (int i = 0; i < params_len_; ++i) {
    const char c = params_[i];
    if (c == ';') {
      if (field == index) return value;
      ++field;
      value = -1;
    } else if (c >= '0' && c <= '9' && field == index) {
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
    }
  }
  return field == index ? value : -1;
}

void Utf8Output::EndSequence(uint8_t final_byte, std::string& out) {
  const int count = std::max(Param(0), 1);
  switch (final_byte) {
    case 'C': col_ = std::min(col_ + count, kLastCol); break;
    case 'D': col_ = std::max(col_ - count, 0); break;
    case 'H':
    case 'f': col_ = std::clamp(Param(1) - 1, 0, kLastCol); break;
    case 'J':
      // A BBS terminal clears all of the screen and homes the cursor,
      // whatever the parameter.
      out += params_len_ == 1 && params_[0] == '2' ? kHome : kClearAndHome;
      col_ = 0;
      break;
    case 's': saved_col_ = col_; break;
    case 'u': col_ = saved_col_; break;
    default: break;
  }
}

// ---- the way in -------------------------------------------------------------

void Utf8Input::Take(uint8_t b, std::deque<uint8_t>& input) {
  if (needed_ > 0 && (b & 0xC0) == 0x80) {
    code_ = (code_ << 6) | (b & 0x3F);
    if (--needed_ > 0) return;
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code_ >= kLeast[length_] && code_ <= 0x10FFFF && (code_ < 0xD800 || code_ > 0xDFFF);
    // Only characters above ASCII: a glyph that code page 437 keeps among
    // its control codes (the note that is byte 13) must not become a key.
    if (valid) {
      if (const std::optional<uint8_t> byte = Cp437FromUnicode(code_); byte && *byte >= 0x80) input.push_back(*byte);
    }
    return;
  }
  // Anything else ends a sequence that was cut short: it is dropped.
  needed_ = 0;
  if (b < 0x80) {
    input.push_back(b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    code_ = b & 0x1F, needed_ = 1, length_ = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    code_ = b & 0x0F, needed_ = 2, length_ = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    code_ = b & 0x07, needed_ = 3, length_ = 4;
  }
  // A stray continuation byte, C0, C1 and F5..FF begin nothing.
}

}  // namespace pc
