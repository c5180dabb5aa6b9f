#include "door/input/key_input.h"

#include "door/devices/serial_link.h"
#include "door/devices/status_bar.h"
#include "door/screen/screen_model.h"
#include "door/screen/screen_repaint.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack {

namespace {

constexpr int32_t kDayHundredths = 8640000;
constexpr int32_t kDaySeconds = 86400;
constexpr uint8_t kRedrawRequest = 18;  // Ctrl-R from the caller
constexpr uint8_t kMessageColour = 12;  // light red

// INT 16h AH = 01h: a local key is waiting (the key stays in the buffer).
bool LocalKeyWaiting() {
  pc::Registers& r = Internals.ServiceRegisters;
  r = pc::Registers{};
  r.SetAH(0x01);
  pc::Intr(pc::kKeyboardVector, r);
  return !r.zf;
}

struct LocalKey {
  uint8_t ch;
  uint8_t scan;
};

// INT 16h AH = 00h: the key itself, character code in AL, scan code in AH.
LocalKey ReadLocalKey() {
  pc::Registers& r = Internals.ServiceRegisters;
  r = pc::Registers{};
  r.SetAH(0x00);
  pc::Intr(pc::kKeyboardVector, r);
  return LocalKey{r.AL(), r.AH()};
}

// The time since start, read afresh; a wait that runs past midnight keeps
// counting from where it stood.
int32_t HundredthsSince(int32_t start) {
  int32_t waited = DayHundredths() - start;
  if (waited < 0) waited += kDayHundredths;
  return waited;
}

void SayAndEnd(const Text& message, CallEnd reason) {
  SetCallEnd(reason);
  SetColour(kMessageColour);
  NewLine();
  WriteLine(message);
  Door.Online = false;
}

}  // namespace

bool KeyWaiting() {
  if (LocalKeyWaiting()) return true;
  if (IsLocalCall()) return false;
  const LinkState link = LinkStatus();
  if (!link.carrier) {
    SetCallEnd(CallEnd::HungUp);
    Door.Online = false;
  }
  // A byte that arrived just before the carrier went is still handed over.
  return link.data_ready;
}

void TickTime() {
  const int32_t now = DayHundredths() / 100;
  if (!Door.ChatMode && now != Internals.LastSecond && Door.SecondsLeft > 0) {
    int32_t elapsed = now - Internals.LastSecond;
    if (now < Internals.LastSecond) elapsed += kDaySeconds;
    // The tick clock's day runs some 30 seconds past 86,400; crossing
    // midnight from those last seconds must not give the caller time back.
    if (elapsed < 0) elapsed = 0;
    Door.SecondsLeft -= elapsed;
    Internals.LastSecond = now;
    ShowTimeLeft();
    return;
  }
  // A chat is never charged later: the clock moves with it.
  if (Door.ChatMode) Internals.LastSecond = now;
  if (Door.DesqviewVersion != 0) {
    pc::Registers& r = Internals.ServiceRegisters;
    r = pc::Registers{};
    r.ax = 0x1000;
    pc::Intr(pc::kMultitaskerVector, r);
  }
}

uint8_t GetKey() {
  bool warned = false;
  const int32_t start = DayHundredths();

  for (;;) {
    if (KeyWaiting()) break;
    if (!Door.Online) break;
    if (Door.SecondsLeft <= 0) break;
    if (!Door.ChatMode && HundredthsSince(start) >= IdleLimit) break;
    TickTime();
    if (!Door.ChatMode && !warned && HundredthsSince(start) > IdleWarning) {
      Bell();
      if (!Door.Texts.IdleWarning.empty()) WriteText(Door.Texts.IdleWarning);
      warned = true;
    }
  }

  if (!Door.ChatMode && HundredthsSince(start) >= IdleLimit) {
    SayAndEnd(Door.Texts.IdleEnd, CallEnd::Idle);
  }
  if (Door.SecondsLeft <= 0) SayAndEnd(Door.Texts.TimeUp, CallEnd::TimeUp);

  // The sysop's keyboard comes first, even after either message.
  if (LocalKeyWaiting()) {
    const LocalKey key = ReadLocalKey();
    // Scan code 0: a character typed with Alt and the numeric keypad.
    Door.LocalScanCode = key.scan == 0 ? 255 : key.scan;
    return key.ch;
  }
  if (!IsLocalCall() && LinkStatus().data_ready) {
    const uint8_t c = ReceiveByte();
    Door.LocalScanCode = 0;
    if (c == kRedrawRequest) {
      RedrawRemote();
      // What the caller typed while the repaint went out is dropped with it.
      FlushLink();
      return 0;
    }
    return c;
  }
  Door.LocalScanCode = 0;
  return 0;
}

}  // namespace quipstack
