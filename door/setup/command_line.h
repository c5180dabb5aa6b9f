// The command line: the switches (which run the drop-file readers), the
// caller's name, the usage screen, --version and --help; and the opening
// that starts with it.
#pragma once

#include <string>

#include "door/setup/bounded_text.h"

namespace quipstack {

// Defined with the opening above the rooms (door/open_door.cpp), which it
// opens one after another.
/// Opens the door, once, after InitDoor and after the door has set
/// AuthorText, ProgramName, ProgramVersion and any switches of its own: reads
/// the command line and the drop file, names the chat log, starts the time
/// limit, opens the line and the screen model and shows the banner. With no
/// arguments it shows the usage screen and ends the program. The title is the
/// door's short name, at most 8 characters.
void OpenDoor(const Text& title);
/// Reads the command line's switches and names into the door's state;
/// OpenDoor calls it.
void ParseCommandLine();
/// Writes the usage screen (the switches and their help texts) to standard
/// output and ends the program with exit code 0; OpenDoor calls it.
[[noreturn]] void ShowUsage();
/// The drop file the switches named last, "none" when none did: for the
/// line that starts the call in the sysop's log.
const std::string& DropFileNamed();

}  // namespace quipstack

#include "door/global_names.h"
