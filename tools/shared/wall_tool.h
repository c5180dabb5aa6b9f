// qswall, the sysop's tool for the wall file, as a function of its
// arguments, so that tests and fuzzing run it the way the program does.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/wall_config.h"

// A command that lives outside this tool (the hub's), given the wall as
// --file named it and the configuration beside it, if there is one.
struct WallToolCommand {
  std::string name;
  std::string usage;  // its lines in the help, already indented
  std::function<int(const std::string& wall, const std::optional<WallConfig>& config,
                    const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>
      run;
};

// Runs qswall with the arguments after the program's name; `terminal` says
// that `out` is a terminal, where list draws the lines in their colours.
// The exit code: 0 done, 1 refused or failed (nothing changed), 2 usage.
int RunWallTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                const std::vector<WallToolCommand>& more = {});

// Whether list may colour its output: the output is a terminal, TERM names
// one that shows colours (set, not "dumb"), and NO_COLOR is unset or empty.
bool ListInColour(bool output_is_terminal, const char* term, const char* no_color);
