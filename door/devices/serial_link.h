// The door's only path to the caller: a FOSSIL driver on INT 14h, or the
// BIOS serial service where no FOSSIL answers. A local door makes no call.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// What one status call of the line says.
struct LinkState {
  bool data_ready;  ///< a byte from the caller waits to be read
  bool carrier;  ///< the caller is still connected
};

/// The speed code 0..8 passed to the initialisation call.
uint8_t SpeedCode(const Text& baud);

/// Opens the caller's line for the call (the FOSSIL driver's port at the
/// speed of BaudText, or the BIOS service) and registers CloseLink for the
/// program's end; a local call opens nothing. OpenDoor calls it.
void OpenLink();
/// The link's end-of-program handler: lets everything sent leave the port and
/// gives the port back. Registered by OpenLink; not called directly.
void CloseLink();
/// Sends one byte to the caller, and to the chat log while it is open.
void SendByte(uint8_t b);
/// SendByte for each character of the text; an empty text sends nothing.
void SendText(const Text& text);
/// One status call: whether data is waiting and whether the carrier is there.
LinkState LinkStatus();
/// Reads one byte from the caller; only after LinkStatus said data is ready.
uint8_t ReceiveByte();
/// Throws away everything the caller has typed that the door has not read.
void PurgeInput();
/// The caller's terminal size as the driver knows it (its service 81h);
/// 0 where it does not know.
struct TerminalSize {
  uint16_t columns;  ///< columns, 0 when not known
  uint16_t rows;  ///< rows, 0 when not known
};
/// The caller's terminal size as the line's driver knows it.
TerminalSize CallersTerminalSize();
/// Waits until everything sent has left the port, then PurgeInput: before a
/// question whose answer must not come from keys typed ahead.
void FlushLink();

}  // namespace quipstack

#include "door/global_names.h"
