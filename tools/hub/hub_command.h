// qswall's commands for sharing the wall through a hub: "hub" for the
// hub's coordinator and for the BBS's list of blocked origins, "sync" for
// the BBS's sysop.
#pragma once

#include <vector>

#include "tools/shared/wall_tool.h"

std::vector<WallToolCommand> HubCommands();
