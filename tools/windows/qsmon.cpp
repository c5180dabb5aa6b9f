// qsmon on Windows, until the doors serve their sysop's console there: it
// answers --help and --version as on Linux and says plainly that there is
// nothing to list or attach to, instead of looking for doors that cannot
// be found.
#include <cstdio>
#include <cstring>

#include "tools/shared/exit_codes.h"
#include "tools/shared/version.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs("usage: qsmon [--dir DIR] [--watch] [<node>]\n"
               "       qsmon --help | --version\n"
               "On Windows the doors do not serve a sysop's console yet: there is no door to list or attach to.\n",
               stdout);
    return kExitOk;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(ToolVersionLine("qsmon").c_str(), stdout);
    return kExitOk;
  }
  std::fputs("qsmon: on Windows the doors do not serve a sysop's console yet, so no door can be listed or "
             "attached to; the door's log shows each call\n",
             stderr);
  return kExitFailed;
}
