// The sysop's status bar on the last local row: title and version, speed,
// caller, the LOG flag and the time left (or [CHATTING]).
#pragma once

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Draws the whole status bar on the last local row: the door's title and
/// version, the speed, the caller, the flags and the time left.
void DrawStatusBar();
/// Shows the LOG flag (the chat log is open) on the status bar.
void ShowStatusFlags();
/// Shows the time left (or [CHATTING] during a chat) on the status bar.
void ShowTimeLeft();
/// Blanks the status row.
void HideStatusBar();
/// The 10-character time text, for example "59:59 left".
Text TimeLeftText();

}  // namespace quipstack

#include "door/global_names.h"
