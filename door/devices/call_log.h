// What the door tells the PC about the call, for the sysop's log and the
// sysop's consoles: the call's facts when it starts, how it ended, and
// whether the sysop is chatting with the caller. Nothing of it reaches the
// caller or the local screen.
#pragma once

#include <string_view>

namespace quipstack {

/// The facts of the call, once the command line and the drop file are read.
void SayCallStarted(std::string_view drop_file);
/// How the call ended ("a line added", "hung up"); the PC adds the exit code
/// and the call's length when the program ends. A later word replaces it.
void SayHowTheCallEnded(std::string_view how);
/// The sysop's chat began (true) or ended (false).
void SayChatting(bool chatting);

}  // namespace quipstack

#include "door/global_names.h"
