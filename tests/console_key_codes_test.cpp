// What a console's key events become as BIOS keys (AH scan code, AL
// character): the table both machines' sysop keyboards decode with.
#include "platform/sysop/key_codes.h"

#include <gtest/gtest.h>

namespace {

using quipstack::pc::KeyOfConsole;
using quipstack::pc::KeyShifts;

// The initialisers are positional: shift, then ctrl, then alt. Reordering the fields of KeyShifts
// would silently change what each row below tests.
constexpr KeyShifts kNone{};
constexpr KeyShifts kShift{true, false, false};
constexpr KeyShifts kCtrl{false, true, false};
constexpr KeyShifts kAlt{false, false, true};
// AltGr arrives as Ctrl and Alt together, so a row with both set and a character must yield that
// character, not an Alt key.
constexpr KeyShifts kAltGr{false, true, true};

TEST(ConsoleKeyCodesTest, KeyEventsBecomeTheBiosKeys) {
  struct Case {
    const char* what;
    uint8_t scan;
    // Zero means the event carries no character.
    char32_t ch;
    KeyShifts shifts;
    // Scan code in the high byte, character in the low: 0x1E with 'a' (0x61) makes 0x1E61. The
    // high byte may differ from the scan given: Shift-F1 turns 0x3B into 0x54, and 'A' typed on
    // key 0x10 reports 0x1E.
    uint16_t key;
  };
  const Case cases[] = {
      {"F1", 0x3B, 0, kNone, 0x3B00},
      {"F10", 0x44, 0, kNone, 0x4400},
      {"Shift-F1", 0x3B, 0, kShift, 0x5400},
      {"Ctrl-F2", 0x3C, 0, kCtrl, 0x5F00},
      {"Alt-F10", 0x44, 0, kAlt, 0x7100},
      {"F11", 0x57, 0, kNone, 0x8500},
      {"Alt-F12", 0x58, 0, kAlt, 0x8C00},
      {"Alt-C (the chat)", 0x2E, U'c', kAlt, 0x2E00},
      {"Alt-Shift-G", 0x22, U'G', KeyShifts{true, false, true}, 0x2200},
      {"Alt-1", 0x02, U'1', kAlt, 0x7800},
      {"PgUp (a minute more)", 0x49, 0, kNone, 0x4900},
      {"PgDn", 0x51, 0, kNone, 0x5100},
      {"Ctrl-Left", 0x4B, 0, kCtrl, 0x7300},
      {"Alt-Del", 0x53, 0, kAlt, 0xA300},
      {"Shift-Up is Up", 0x48, 0, kShift, 0x4800},
      {"Enter", 0x1C, U'\r', kNone, 0x1C0D},
      {"Esc", 0x01, 0x1B, kNone, 0x011B},
      {"Esc with no character, as wine gives it", 0x01, 0, kNone, 0x011B},
      {"Backspace", 0x0E, 0x08, kNone, 0x0E08},
      {"Shift-Tab", 0x0F, U'\t', kShift, 0x0F00},
      {"Ctrl-C, not a break", 0x2E, 0x03, kCtrl, 0x2E03},
      {"a", 0x1E, U'a', kNone, 0x1E61},
      {"A on another layout's key: the US key for A", 0x10, U'A', kShift, 0x1E41},
      {"AltGr types a character", 0x10, U'@', kAltGr, 0x0340},
      {"e acute, code page 437 82h", 0x08, U'\u00e9', kNone, 0x0082},
  };
  for (const Case& c : cases) {
    const auto key = KeyOfConsole(c.scan, c.ch, c.shifts);
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(key.has_value()) << c.what;
    EXPECT_EQ(*key, c.key) << c.what;
  }
}

TEST(ConsoleKeyCodesTest, KeysABiosDoesNotReportGiveNothing) {
  struct Case {
    const char* what;
    uint8_t scan;
    char32_t ch;
    KeyShifts shifts;
  };
  // The last row has the scan code of the 'a' row above, so an unmappable character must not fall
  // back to its key.
  const Case cases[] = {
      {"Shift alone", 0x2A, 0, kShift},
      {"Ctrl alone", 0x1D, 0, kCtrl},
      {"Caps Lock", 0x3A, 0, kNone},
      {"the Windows key", 0x5B, 0, kNone},
      {"Alt-keypad 5", 0x4C, 0, kAlt},
      {"a character code page 437 lacks", 0x1E, U'\u0101', kNone},
  };
  for (const Case& c : cases) EXPECT_FALSE(KeyOfConsole(c.scan, c.ch, c.shifts).has_value()) << c.what;
}

}  // namespace
