// The program's arguments in UTF-8, as every name is inside the door.
#pragma once

#include <string>
#include <vector>

namespace quipstack::pc {

// argv as given; on Windows, where main's argv is in the ANSI code page,
// the process's own arguments are read again from its UTF-16 command line
// (any other argument list, a test's, is taken as it is).
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

}  // namespace quipstack::pc
