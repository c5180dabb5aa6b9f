// The sysop's status bar on the last local row: title and version, speed,
// caller, the LOG flag and the time left (or [CHATTING]).
#pragma once

#include "door/setup/bounded_text.h"

namespace quipstack {

void DrawStatusBar();
void ShowStatusFlags();
void ShowTimeLeft();
void HideStatusBar();
/// The 10-character time text, for example "59:59 left".
Text TimeLeftText();

}  // namespace quipstack

#include "door/global_names.h"
