#include "platform/sysop/key_codes.h"

#include <cstring>

#include "platform/pc_codes.h"
#include "platform/terminal/cp437.h"

namespace quipstack::pc {

namespace {

constexpr uint16_t Key(uint8_t ch, uint8_t scan) { return static_cast<uint16_t>(scan << 8 | ch); }

// The cursor block and the keypad without Num Lock: the key's scan code
// alone, and what Ctrl and Alt make of it (0: nothing).
struct CursorKey {
  uint8_t scan, ctrl, alt;
};
constexpr CursorKey kCursorKeys[] = {
    {71, 119, 151},  // Home
    {72, 141, 152},  // Up
    {73, 132, 153},  // PgUp
    {75, 115, 155},  // Left
    {76, 143, 0},    // keypad 5
    {77, 116, 157},  // Right
    {79, 117, 159},  // End
    {80, 145, 160},  // Down
    {81, 118, 161},  // PgDn
    {82, 146, 162},  // Ins
    {83, 147, 163},  // Del
};

// F1-F10 are scan codes 59-68 on the keyboard; the BIOS gives other codes
// for them with Shift, Ctrl and Alt. F11 and F12 (87, 88 on the keyboard)
// come as 133-140.
std::optional<uint8_t> FunctionKey(uint8_t scan, const KeyShifts& s) {
  if (scan >= 59 && scan <= 68) {
    const uint8_t n = static_cast<uint8_t>(scan - 59);
    if (s.alt) return static_cast<uint8_t>(104 + n);
    if (s.ctrl) return static_cast<uint8_t>(94 + n);
    if (s.shift) return static_cast<uint8_t>(84 + n);
    return scan;
  }
  if (scan == 87 || scan == 88) {
    const uint8_t n = static_cast<uint8_t>(scan - 87);
    if (s.alt) return static_cast<uint8_t>(139 + n);
    if (s.ctrl) return static_cast<uint8_t>(137 + n);
    if (s.shift) return static_cast<uint8_t>(135 + n);
    return static_cast<uint8_t>(133 + n);
  }
  return std::nullopt;
}

}  // namespace

uint8_t AsciiScanCode(char32_t c) {
  static constexpr const char* kRows[] = {
      "\x01",          // unused
      "1234567890-=",  // scan codes 2..13
      "qwertyuiop[]",  // 16..27
      "asdfghjkl;'`",  // 30..41
      "\\zxcvbnm,./",  // 43..53
  };
  static constexpr const char* kShifted[] = {"", "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static constexpr uint8_t kFirst[] = {0, 2, 16, 30, 43};
  if (c == ' ') return 57;
  for (int row = 1; row < 5; ++row) {
    for (const char* set : {kRows[row], kShifted[row]}) {
      if (const char* at = std::strchr(set, static_cast<int>(c)); at && c != 0) {
        return static_cast<uint8_t>(kFirst[row] + (at - set));
      }
    }
  }
  return 0;
}

std::optional<uint16_t> KeyOfChar(char32_t c) {
  switch (c) {
    case 13:
      return Key(13, 28);
    case kEsc:
      return Key(kEsc, 1);
    case 8:
    case 127:
      return Key(8, 14);
    case 9:
      return Key(9, 15);
    case 0:
      return Key(0, 3);
    case 28:
      return Key(28, 43);
    case 29:
      return Key(29, 27);
    case 30:
      return Key(30, 7);
    case 31:
      return Key(31, 12);
    default:
      break;
  }
  if (c >= 1 && c <= 26) return Key(static_cast<uint8_t>(c), AsciiScanCode(U'a' + (c - 1)));
  if (c >= 32 && c < 127) return Key(static_cast<uint8_t>(c), AsciiScanCode(c));
  if (const auto byte = Cp437FromUnicode(c)) return Key(*byte, 0);
  return std::nullopt;
}

std::optional<uint16_t> AltKeyOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Key(0, AsciiScanCode(c | 0x20));
  if (c >= '0' && c <= '9') return Key(0, static_cast<uint8_t>(c == '0' ? 129 : 120 + (c - '1')));
  return std::nullopt;
}

std::optional<uint16_t> KeyOfConsole(uint8_t scan, char32_t ch, KeyShifts shifts) {
  if (const auto f = FunctionKey(scan, shifts)) return Key(0, *f);
  // AltGr is Ctrl and Alt together: what it types is a character.
  if (shifts.alt && !shifts.ctrl) {
    if (ch != 0) return AltKeyOf(ch);
  }
  if (ch == 9 && shifts.shift) return Key(0, 15);
  // Some consoles (wine's) give Esc without its character.
  if (ch == 0 && scan == 1) return Key(kEsc, 1);
  if (ch != 0) return KeyOfChar(ch);
  for (const CursorKey& k : kCursorKeys) {
    if (k.scan != scan) continue;
    if (shifts.alt) return k.alt ? std::optional<uint16_t>(Key(0, k.alt)) : std::nullopt;
    if (shifts.ctrl) return Key(0, k.ctrl);
    return Key(0, k.scan);
  }
  return std::nullopt;
}

}  // namespace quipstack::pc
