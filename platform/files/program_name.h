// The program's own short name (the door's, or another door's on the
// library), as its messages and log lines begin.
#pragma once

namespace quipstack::pc {

// "quipstack" for /usr/bin/quipstack or C:\Doors\quipstack.exe.
const char* ProgramName();

}  // namespace quipstack::pc
