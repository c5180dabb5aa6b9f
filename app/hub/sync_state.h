// What sync keeps beside a wall, in files of its own: which hub line each
// wall line is, the lines of this BBS that were given ids but may not have
// reached the hub yet, and the sysop's list of BBSes not shown here. The
// wall itself keeps its plain format; its lines are matched to these by
// their text and order.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/wall.h"

namespace hub {

// Beside the wall: the sync's state, its lock, and the origins blocked here.
std::string SyncStatePath(const std::string& wall_path);
std::string SyncLockPath(const std::string& wall_path);
std::string BlockListPath(const std::string& wall_path);

// A line of the hub is its origin and its id together: ids are unique only
// within their BBS, and any BBS may send ids that another's lines have.
// The origin is kept folded (see FoldedName).
using LineKey = std::pair<std::string, std::string>;
LineKey KeyOf(std::string_view origin, std::string_view id);

// A line of the wall that is a line of the hub.
struct WallEntry {
  std::string origin;
  std::string id;
  OneLiner text;  // as the wall shows it
  bool operator==(const WallEntry&) const = default;
};

struct SyncState {
  // What the hub held at the last exchange, with the settings the wall was
  // made with; a sync that finds the same and no change here writes nothing.
  std::string signature;
  // The wall's lines as the last sync wrote them, oldest first.
  std::vector<WallEntry> known;
  // A rewrite that was about to replace the wall when the sync stopped: the
  // wall is either `known` (and lines added since) or this.
  std::vector<WallEntry> written;
  bool rewriting = false;  // `written` holds such a rewrite
  // Lines of this BBS given ids and not yet part of `known`: a sync that
  // stopped after pushing them gives them the same ids again.
  std::vector<WallEntry> pending;
  // Hub lines the sysop took off this wall: not brought back.
  std::set<LineKey> dropped;
};

// The state at path; a missing file is a fresh state. False with the
// reason when the file is there but cannot be read or is not a state.
bool LoadSyncState(const std::string& path, SyncState& state, std::string& error);
// Writes the state whole (temporary file, sync, rename). 0 or a DOS error.
int SaveSyncState(const std::string& path, const SyncState& state);

// The blocked origins as the sysop gave them, one name a line (case does
// not matter); a missing file blocks none.
std::vector<std::string> LoadBlockList(const std::string& path);
int SaveBlockList(const std::string& path, const std::vector<std::string>& names);
// The names folded, as the hub is asked to leave them out.
std::set<std::string> FoldedNames(const std::vector<std::string>& names);
// The form in which a name is kept and compared: lower case.
std::string FoldedName(std::string_view name);

// A new line id: 128 random bits in hex.
std::string NewLineId();

// The wall read against what the last sync wrote.
struct WallChanges {
  // The wall's lines that are new here, oldest first, with their ids (those
  // of `pending` again where the text and order agree). The seed of a fresh
  // wall is never new.
  std::vector<WallEntry> added;
  // Hub lines that were on the wall and were taken off by hand (not the
  // oldest ones a door lets go when a caller adds a line).
  std::vector<LineKey> removed;
  // Whether the wall is exactly `known`.
  bool same = false;
};
// Matches the wall's lines, in order, to the known ones; what matches none
// is new. When a rewrite may or may not have been done, the one of the two
// that explains more of the wall is taken and becomes `known`.
WallChanges ReadChanges(const std::vector<OneLiner>& wall, SyncState& state, const std::string& bbs);

}  // namespace hub
