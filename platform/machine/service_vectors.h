// Which device answers which software interrupt: the one table that both
// machines, the real PC and the scripted one, dispatch the library's calls
// by. A machine gives each device a handler of its own (Video, Line,
// Multitasker, Keyboard, Dos); a vector no device answers leaves the
// registers as they are.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace pc {

inline constexpr uint8_t kVideoVector = 0x10;        // the BIOS's video services
inline constexpr uint8_t kLineVector = 0x14;         // the FOSSIL driver
inline constexpr uint8_t kMultitaskerVector = 0x15;  // DESQview's calls
inline constexpr uint8_t kKeyboardVector = 0x16;     // the BIOS's keyboard
inline constexpr uint8_t kDosVector = 0x21;          // DOS

template <class Devices>
void DispatchService(Devices& devices, uint8_t vector, Registers& r) {
  switch (vector) {
    case kVideoVector:
      devices.Video(r);
      return;
    case kLineVector:
      devices.Line(r);
      return;
    case kMultitaskerVector:
      devices.Multitasker(r);
      return;
    case kKeyboardVector:
      devices.Keyboard(r);
      return;
    case kDosVector:
      devices.Dos(r);
      return;
    default:
      return;
  }
}

}  // namespace pc
