/*
 * Packs each typed character that KeyOfChar knows into the type-ahead buffer as a BIOS key; the
 * rest are dropped.
 */
#include "platform/sysop/sysop_keys.h"

#include "platform/sysop/key_codes.h"

namespace quipstack::pc {

void SysopKeyboard::DecodeChar(char32_t c) {
  if (const auto key = KeyOfChar(c)) Push(static_cast<uint8_t>(*key & 0xFF), static_cast<uint8_t>(*key >> 8));
}

std::optional<uint16_t> SysopKeyboard::PeekKey() const { return keys_.Peek(); }

std::optional<uint16_t> SysopKeyboard::ReadKey() { return keys_.Read(); }

}  // namespace quipstack::pc
