// The sysop's keys from the Windows console: its key events carry the
// keyboard's scan code, the character typed and the shift keys held, which
// the shared tables (key_codes.h) turn into what the BIOS gives.
#include "platform/sysop/sysop_keys.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/sysop/key_codes.h"

namespace quipstack::pc {

void SysopKeyboard::Start() {}

void SysopKeyboard::Push(uint8_t ch, uint8_t scan) {
  if (!keys_.Push(static_cast<uint16_t>(scan << 8 | ch))) MessageBeep(MB_OK);  // as the BIOS at a full buffer
}

void SysopKeyboard::DecodeFunctionKey(int) {}

bool SysopKeyboard::Pump() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  bool resized = false;
  for (int rounds = 0; rounds < 16; ++rounds) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(in, &waiting) || waiting == 0) break;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in, records, waiting < 64 ? waiting : 64, &got) || got == 0) break;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      const char32_t ch = k.uChar.UnicodeChar;
      if (!k.bKeyDown) {
        // A character typed as Alt and its number on the keypad comes when
        // Alt is let go.
        if (k.wVirtualKeyCode == VK_MENU && ch != 0) DecodeChar(ch);
        continue;
      }
      const DWORD state = k.dwControlKeyState;
      KeyShifts shifts;
      shifts.shift = (state & SHIFT_PRESSED) != 0;
      shifts.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
      shifts.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
      // Half of a character beyond the first 65536 is nothing a PC has.
      if (ch >= 0xD800 && ch <= 0xDFFF) continue;
      const auto key = KeyOfConsole(static_cast<uint8_t>(k.wVirtualScanCode), ch, shifts);
      if (!key) continue;
      for (WORD n = 0; n < (k.wRepeatCount ? k.wRepeatCount : 1); ++n) {
        Push(static_cast<uint8_t>(*key & 0xFF), static_cast<uint8_t>(*key >> 8));
      }
    }
  }
  return resized;
}

}  // namespace quipstack::pc
