// The codes the PC and the programs on it agree on: the control characters
// that DOS and the terminals give a meaning to, the last column of the PC's
// 80-column text screen, and the keyboard's scan codes of the sysop's keys. The door library and the PC below it both
// take them from here.
#pragma once

#include <cstdint>

namespace quipstack::pc {

inline constexpr uint8_t kEsc = 27;     // begins a terminal's escape sequence; the Esc key
inline constexpr uint8_t kCtrlZ = 0x1A;  // where a DOS text file ends
inline constexpr uint8_t kLastCol = 79;  // counted from 0

// Scan codes (the high byte of a key from the BIOS keyboard) of the keys the
// sysop uses on the door.
inline constexpr uint8_t kScanEsc = 1;
inline constexpr uint8_t kScanAltC = 46;
inline constexpr uint8_t kScanAltG = 34;
inline constexpr uint8_t kScanAltJ = 36;
inline constexpr uint8_t kScanAltL = 38;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanPgDn = 81;

}  // namespace quipstack::pc
