// The keys the sysop types on the sysop's terminal, as the BIOS gives them:
// curses reads the terminal and knows its function keys; this turns what it
// reads into (character, scan code) pairs, and teaches it the xterm-style
// sequences its terminal description may lack. The drawing is
// sysop_terminal.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sysop/type_ahead.h"

namespace quipstack::pc {

class SysopKeyboard {
 public:
  // Once the curses screen is set up: its key modes and our own sequences.
  void Start();
  // Decodes every key typed so far; true when the window was resized
  // meanwhile (the picture must be drawn again).
  bool Pump();
  bool KeyWaiting() const { return !keys_.empty(); }
  std::optional<uint16_t> PeekKey() const;  // AH = scan code, AL = character
  std::optional<uint16_t> ReadKey();

 private:
  void Push(uint8_t ch, uint8_t scan);
  void DecodeChar(char32_t ch);
  void DecodeFunctionKey(int code);

  TypeAhead keys_;
  std::vector<std::pair<int, uint8_t>> extra_keys_;  // key code -> scan code
};

}  // namespace quipstack::pc
