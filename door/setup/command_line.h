// The command line: the switches (which run the drop-file readers), the
// caller's name, the usage screen, --version and --help; and the opening
// that starts with it.
#pragma once

#include <string>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Defined with the opening above the rooms (door/open_door.cpp), which it
/// opens one after another.
void OpenDoor(const Text& title);
void ParseCommandLine();
[[noreturn]] void ShowUsage();
/// The drop file the switches named last, "none" when none did: for the
/// line that starts the call in the sysop's log.
const std::string& DropFileNamed();

}  // namespace quipstack

#include "door/global_names.h"
