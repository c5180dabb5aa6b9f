// qscfg, the sysop's tool for "quipstak.cfg", as a function of its
// arguments: it writes to standard output and standard error.
#pragma once

#include <string>
#include <vector>

// Runs qscfg with the arguments after the program's name; the exit code
// (tools/shared/exit_codes.h).
int RunConfigTool(const std::vector<std::string>& args);
