// What the sysop's tools print for --version: the tool's name and the
// version of the Quipstack it belongs to, the project's version as the
// build gives it (CMakeLists.txt), the same that the door prints.
#pragma once

#include <string>
#include <string_view>

#include "app/program.h"

inline std::string ToolVersionLine(std::string_view tool) {
  return std::string(tool) + " (" + kProgramName + ") " + kProgramVersion + "\n";
}
