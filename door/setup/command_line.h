// Opening the door: the command line, the chat log's name, the time limit,
// the serial link, the screen model and the banner.
#pragma once

#include "door/setup/bounded_text.h"

namespace quipstack {

void OpenDoor(const Text& title);
void ParseCommandLine();
[[noreturn]] void ShowUsage();

}  // namespace quipstack

#include "door/global_names.h"
