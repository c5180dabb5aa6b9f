// qswall: the sysop's tool for "quipstak.dat", the wall itself: list the
// lines, take some off, put some on, and show the wall on the BBS's web
// page. Every change goes through the door's own rewrite under the lock.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/shared/wall_tool.h"

int main(int argc, char** argv) {
  const bool terminal = ListInColour(isatty(1) != 0, std::getenv("TERM"), std::getenv("NO_COLOR"));
  const int code = RunWallTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, terminal);
  std::cout.flush();
  return code;
}
