// The door's only path to the caller: a FOSSIL driver on INT 14h, or the
// BIOS serial service where no FOSSIL answers. A local door makes no call.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

struct LinkState {
  bool data_ready;
  bool carrier;
};

/// The speed code 0..8 passed to the initialisation call.
uint8_t SpeedCode(const Text& baud);

void OpenLink();
void CloseLink();
void SendByte(uint8_t b);
void SendText(const Text& text);
LinkState LinkStatus();
uint8_t ReceiveByte();
void PurgeInput();
/// The caller's terminal size as the driver knows it (its service 81h);
/// 0 where it does not know.
struct TerminalSize {
  uint16_t columns;
  uint16_t rows;
};
TerminalSize CallersTerminalSize();
void FlushLink();

}  // namespace quipstack

#include "door/global_names.h"
