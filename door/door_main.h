// A door's whole main: starts the PC under the door (the Linux process, its
// terminal and serial lines), hands it the command line, runs InitDoor and
// then the door's own entry.
//
//   int main(int argc, char** argv) { RunDoor(argc, argv, RunMyDoor); }
#pragma once

namespace quipstack {

/// Does not return: when the entry returns, the program ends with exit code
/// 0 through the end-of-program chain (the serial link is drained and let go),
/// as it does when the entry calls pc::Halt itself.
[[noreturn]] void RunDoor(int argc, char** argv, void (*entry)());

}  // namespace quipstack

#include "door/global_names.h"
