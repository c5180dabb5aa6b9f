// qswall: the sysop's tool for "quipstak.dat", the wall itself: list the
// lines, take some off, put some on, show the wall on the BBS's web page,
// and share it with other BBSes through a hub. Every change goes through
// the door's own rewrite under the lock.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/hub/hub_command.h"
#include "tools/shared/wall_tool.h"

int main(int argc, char** argv) {
  const bool terminal = ListInColour(isatty(1) != 0, std::getenv("TERM"), std::getenv("NO_COLOR"));
  const int code = RunWallTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, terminal,
                               HubCommands());
  std::cout.flush();
  return code;
}
