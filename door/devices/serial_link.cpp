#include "door/devices/serial_link.h"

#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "platform/pc.h"

namespace quipstack {

namespace {

// Loads AH and the port, as every INT 14h call has them.
pc::Registers& PortRegisters(uint8_t ah) {
  pc::Registers& r = Internals.ServiceRegisters;
  r = pc::Registers{};
  r.SetAH(ah);
  r.dx = Door.ComPort;
  return r;
}

}  // namespace

uint8_t SpeedCode(const Text& baud) {
  if (baud == "19200") return 8;
  if (baud.empty()) return 0;
  static constexpr char kFirstDigits[] = " 361249";
  for (uint8_t i = 0; i < 7; ++i) {
    if (static_cast<uint8_t>(kFirstDigits[i]) == baud[0]) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

// Tells the driver which inherited line a DOOR32.SYS handed over, before
// the port is initialised: AH = 80h, AL = the comm type, BX:CX = the handle
// (FFFF:FFFFh when the file gave none). A driver setting for the port wins.
static void NameHandedLine() {
  pc::Registers& r = PortRegisters(0x80);
  r.SetAL(Internals.HandedLineType);
  const uint32_t handle = static_cast<uint32_t>(Internals.HandedLineHandle);
  r.bx = static_cast<uint16_t>(handle >> 16);
  r.cx = static_cast<uint16_t>(handle & 0xFFFF);
  pc::Intr(pc::kLineVector, r);
}

void OpenLink() {
  if (IsLocalCall()) return;
  if (Internals.HandedLineType != 0) NameHandedLine();
  pc::Registers& r = PortRegisters(0x04);
  r.SetAL(0x00);
  r.bx = 0x0000;
  r.SetCH(0x03);
  r.SetCL(SpeedCode(Door.BaudText));
  pc::Intr(pc::kLineVector, r);
  if (!Door.FossilActive && r.ax == 0x1954) {
    Internals.SavedExitHook = pc::ExitProc();
    pc::SetExitProc(CloseLink);
    Door.FossilActive = true;
  }
}

void CloseLink() {
  pc::SetExitProc(Internals.SavedExitHook);
  pc::Registers& drain = PortRegisters(0x08);
  drain.bx = 0x0000;
  pc::Intr(pc::kLineVector, drain);
  pc::Registers& release = PortRegisters(0x05);
  pc::Intr(pc::kLineVector, release);
}

void SendByte(uint8_t b) {
  if (!IsLocalCall()) {
    pc::Registers& status = PortRegisters(0x03);
    pc::Intr(pc::kLineVector, status);
    if (status.AL() & 0x80) [[likely]] {
      pc::Registers& send = PortRegisters(0x01);
      send.SetAL(b);
      pc::Intr(pc::kLineVector, send);
    } else {
      SetCallEnd(CallEnd::HungUp);
      Door.Online = false;
    }
  }
  if (Door.LogOpen) Internals.LogFile.Put(b);
}

TerminalSize CallersTerminalSize() {
  if (IsLocalCall()) return TerminalSize{0, 0};
  pc::Registers& r = PortRegisters(0x81);
  r.cx = 0;
  pc::Intr(pc::kLineVector, r);
  // A driver without the service leaves CX as it was: unknown.
  if (r.cx == 0) return TerminalSize{0, 0};
  return TerminalSize{r.cx, r.dx};
}

void SendText(const Text& text) {
  for (size_t i = 0; i < text.size(); ++i) SendByte(text[i]);
}

LinkState LinkStatus() {
  // A local door has no line to ask: nothing waits and nothing was lost.
  if (IsLocalCall()) return LinkState{false, true};
  pc::Registers& r = PortRegisters(0x03);
  pc::Intr(pc::kLineVector, r);
  return LinkState{(r.AH() & 0x01) != 0, (r.AL() & 0x80) != 0};
}

uint8_t ReceiveByte() {
  if (IsLocalCall()) return 0;
  pc::Registers& r = PortRegisters(0x02);
  pc::Intr(pc::kLineVector, r);
  return r.AL();
}

void PurgeInput() {
  if (Door.FossilActive) {
    pc::Registers& r = PortRegisters(0x0A);
    r.bx = 0x0000;
    pc::Intr(pc::kLineVector, r);
  } else if (!IsLocalCall()) {
    while (LinkStatus().data_ready) ReceiveByte();
  }
}

void FlushLink() {
  if (Door.FossilActive) {
    pc::Registers& r = PortRegisters(0x08);
    r.bx = 0x0000;
    pc::Intr(pc::kLineVector, r);
  }
  PurgeInput();
}

}  // namespace quipstack
