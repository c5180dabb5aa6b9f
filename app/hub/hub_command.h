// qswall's commands for sharing the wall through a hub: "hub" for the
// hub's coordinator and for the BBS's list of blocked origins, "sync" for
// the BBS's sysop.
#pragma once

#include <vector>

#include "app/wall_tool.h"

// Exit codes besides qswall's 0 (done), 1 (refused or failed here) and 2
// (usage): the hub could not be reached, did not answer in time or refused;
// the wall is as it was.
inline constexpr int kExitHubFailed = 3;

std::vector<WallToolCommand> HubCommands();
