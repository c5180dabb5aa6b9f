// qscfg: the sysop's tool for "quipstak.cfg", the wall's 122-byte
// configuration record. The door only ever reads the file; this makes it,
// shows it and changes it, and never leaves it half written.
#include <iostream>
#include <string>
#include <vector>

#include "tools/shared/config_tool.h"

int main(int argc, char** argv) {
  const int code = RunConfigTool(std::vector<std::string>(argv + 1, argv + argc));
  std::cout.flush();
  return code;
}
