// One sync of a wall with a hub: this BBS's new lines go out, the newest
// lines of every BBS come back, and the wall is rewritten the door's way,
// under its lock, keeping any line a caller adds meanwhile.
#pragma once

#include <string>

#include "app/hub/hub_link.h"
#include "app/hub/hub_text.h"

namespace hub {

struct SyncSettings {
  std::string wall_path;               // the wall's file as the door finds it
  std::string bbs;                     // this BBS's name on the hub
  std::string form = kDefaultForm;     // code page 437
  size_t line_count = 10;              // the wall's LineCount
};

struct SyncOutcome {
  bool ok = false;
  bool hub_failed = false;  // the hub was not reached or refused (the wall is untouched)
  std::string error;
  size_t pushed = 0;     // lines of this BBS sent
  size_t waiting = 0;    // lines of this BBS past the hub's cap, kept for later
  size_t pulled = 0;     // lines of other BBSes new on this wall
  size_t shown = 0;      // the wall's lines afterwards
  bool rewritten = false;
};

SyncOutcome SyncWall(HubLink& link, const SyncSettings& settings);

}  // namespace hub
