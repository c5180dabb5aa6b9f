// Placeholder driver: every port is a dead line until the real driver lands.
#include "platform/fossil_driver.h"

namespace pc {

struct FossilDriver::Impl {};

FossilDriver::FossilDriver() : impl_(nullptr) {}
FossilDriver::~FossilDriver() = default;

void FossilDriver::Service(Registers& r) {
  switch (r.AH()) {
    case 0x03:
      r.ax = 0;  // no data, no carrier
      break;
    case 0x04:
      r.ax = 0;  // no 1954h: no driver for this port
      break;
    default:
      break;
  }
}

void FossilDriver::Flush() {}
int FossilDriver::InputFd() const { return -1; }
bool FossilDriver::InputBuffered() const { return false; }
void FossilDriver::Pump() {}
bool FossilDriver::UsesStdout() const { return false; }
void FossilDriver::Shutdown() {}

void NoteHangupSignal() {}
bool HangupSignalled() { return false; }

}  // namespace pc
