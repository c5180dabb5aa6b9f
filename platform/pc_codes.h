// The codes the PC and the programs on it agree on: the control characters
// that DOS and the terminals give a meaning to, and the last column of the
// PC's 80-column text screen. The door library and the PC below it both
// take them from here.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint8_t kEsc = 27;     // begins a terminal's escape sequence; the Esc key
inline constexpr uint8_t kCtrlZ = 0x1A;  // where a DOS text file ends
inline constexpr uint8_t kLastCol = 79;  // counted from 0

}  // namespace pc
