// The sysop's hot keys and the chat loop.
#pragma once

#include <cstdint>

namespace quipstack {

/// Acts on the sysop's hot key in LocalScanCode: time up and down, a chat,
/// the chat log, a shell, hanging up. InputLine calls it for every key that
/// gives no character; a door's own key loop may too.
void SysopKey();
/// Runs the sysop's chat until it ends or the call does; the code of the last
/// key handled, 0 after the sysop's Esc. Called while ChatMode is set.
uint8_t ReadKey();

}  // namespace quipstack

#include "door/global_names.h"
