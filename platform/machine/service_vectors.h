// Which device answers which software interrupt: the one table that both
// machines, the real PC and the scripted one, dispatch the library's calls
// by. A machine gives each device a handler of its own (Video, Line,
// Multitasker, Keyboard, Dos); a vector no device answers leaves the
// registers as they are.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace quipstack::pc {

// The vectors are the seam's (pc.h): the ones the library raises.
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

}  // namespace quipstack::pc
