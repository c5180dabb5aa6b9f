#include "app/hub/wall_sync.h"

#include <algorithm>
#include <unordered_set>

#include "app/hub/sync_state.h"
#include "app/wall_edit.h"
#include "platform/files/files.h"

namespace hub {

namespace {

constexpr int kSyncLockWaitMs = 10000;

// The settings a wall was made with belong to what it shows: a change of
// LineCount, form or blocked list rewrites it even when the hub is the same.
std::string SettingsMark(const SyncSettings& settings, const std::set<std::string>& blocked) {
  std::string mark = "|lines=" + std::to_string(settings.line_count) + "|form=" + settings.form + "|blocked=";
  for (const std::string& name : blocked) mark += name + ",";
  return mark;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

SyncOutcome SyncWall(HubLink& link, const SyncSettings& settings) {
  SyncOutcome outcome;
  const std::string& path = settings.wall_path;
  const size_t keep = std::max<size_t>(settings.line_count, 1);

  // One sync of a wall at a time: cron's and a following one may meet.
  pc::ExclusiveLock sync_lock;
  if (sync_lock.Acquire(SyncLockPath(path), kSyncLockWaitMs) != 0) {
    outcome.error = "another sync of this wall has been running for 10 seconds (or " + SyncLockPath(path) +
                    " cannot be opened); nothing changed";
    return outcome;
  }

  SyncState state;
  if (!LoadSyncState(SyncStatePath(path), state, outcome.error)) return outcome;
  WallRead read = ReadWall(path);
  if (!read.error.empty() && !read.missing) {
    outcome.error = read.error;
    return outcome;
  }

  // The new lines get their ids, kept before they go out, so that a sync
  // stopped half way sends the same lines with the same ids next time.
  const bool was_rewriting = state.rewriting;
  WallChanges changes = ReadChanges(read.lines, state, settings.bbs);
  state.pending = changes.added;
  state.dropped.insert(changes.removed.begin(), changes.removed.end());
  if (!changes.added.empty() || !changes.removed.empty() || was_rewriting) {
    if (const int e = SaveSyncState(SyncStatePath(path), state)) {
      outcome.error = "cannot write " + SyncStatePath(path) + ": " + DosErrorText(e) + "; nothing changed";
      return outcome;
    }
  }

  const std::set<std::string> blocked = FoldedNames(LoadBlockList(BlockListPath(path)));
  const std::string mark = SettingsMark(settings, blocked);
  ExchangeRequest request;
  request.bbs = settings.bbs;
  for (const WallEntry& e : changes.added) request.add.emplace_back(e.id, HubTextFromWall(e.text.view()));
  if (changes.same && !state.signature.empty() && EndsWith(state.signature, mark)) {
    request.signature = state.signature.substr(0, state.signature.size() - mark.size());
  }
  request.newest = keep + state.dropped.size();
  request.blocked = blocked;

  ExchangeResult result;
  if (!link.Exchange(request, result, outcome.error)) {
    outcome.hub_failed = true;
    return outcome;
  }
  // The lines past the hub's cap for this BBS stay on the wall as lines
  // typed meanwhile do, and go out at a later sync.
  result.taken = std::min(result.taken, request.add.size());
  outcome.pushed = result.taken;
  outcome.waiting = request.add.size() - result.taken;
  if (result.unchanged && request.add.empty()) {
    outcome.ok = true;
    outcome.shown = read.lines.size();
    return outcome;
  }

  // What the wall shows: the newest lines of every BBS, less those the
  // sysop took off here. Ids taken off that have left the hub's newest
  // lines need no longer be remembered.
  std::set<LineKey> known_lines;
  for (const WallEntry& e : state.known) known_lines.insert(KeyOf(e.origin, e.id));
  std::set<LineKey> still_dropped;
  std::vector<WallEntry> shown;
  const std::string own = FoldedName(settings.bbs);
  for (const HubLine& line : result.lines) {
    if (const LineKey key = KeyOf(line.origin, line.id); state.dropped.count(key)) {
      still_dropped.insert(key);
      continue;
    }
    const bool mine = FoldedName(line.origin) == own;
    shown.push_back(WallEntry{line.origin, line.id, WallLineFromHub(line.text, line.origin, mine, settings.form)});
  }
  state.dropped = std::move(still_dropped);
  std::unordered_set<std::string> sent;
  for (size_t i = 0; i < result.taken; ++i) sent.insert(request.add[i].first);
  const std::vector<WallEntry> sent_entries(changes.added.begin(),
                                            changes.added.begin() + static_cast<std::ptrdiff_t>(result.taken));

  std::vector<WallEntry> late;
  std::string message;
  const bool done = EditWall(path, true, [&](std::vector<OneLiner>& lines, std::string& why) {
    // The wall as it is now: lines callers added since it was read stay,
    // after the lines from the hub, and go out at the next sync.
    SyncState now = state;
    WallChanges changed = ReadChanges(lines, now, settings.bbs);
    late.clear();
    for (WallEntry& e : changed.added) {
      if (!sent.count(e.id)) late.push_back(std::move(e));
    }
    std::vector<WallEntry> written = shown;
    if (!changed.removed.empty()) {
      const std::set<LineKey> gone(changed.removed.begin(), changed.removed.end());
      std::erase_if(written, [&](const WallEntry& e) { return gone.count(KeyOf(e.origin, e.id)) != 0; });
      state.dropped.insert(gone.begin(), gone.end());
    }
    const size_t room = keep > late.size() ? keep - late.size() : 0;
    if (written.size() > room) written.erase(written.begin(), written.end() - static_cast<std::ptrdiff_t>(room));

    std::vector<OneLiner> wall;
    wall.reserve(written.size() + late.size());
    for (const WallEntry& e : written) wall.push_back(e.text);
    for (const WallEntry& e : late) wall.push_back(e.text);
    state.written = std::move(written);
    state.rewriting = true;
    state.pending = sent_entries;
    state.pending.insert(state.pending.end(), late.begin(), late.end());
    state.signature.clear();
    const bool same = wall.size() == lines.size() &&
                      std::equal(wall.begin(), wall.end(), lines.begin(),
                                 [](const OneLiner& a, const OneLiner& b) { return a.view() == b.view(); });
    if (same) return EditOutcome::kKeep;
    // Said before the wall changes: a sync stopped between the two finds
    // out from the wall which of the two it holds.
    if (const int e = SaveSyncState(SyncStatePath(path), state)) {
      why = "cannot write " + SyncStatePath(path) + ": " + DosErrorText(e) + "; nothing changed";
      return EditOutcome::kRefuse;
    }
    lines = std::move(wall);
    outcome.rewritten = true;
    return EditOutcome::kWrite;
  }, message);
  if (!done) {
    outcome.error = message;
    return outcome;
  }

  for (const WallEntry& e : state.written) {
    if (!known_lines.count(KeyOf(e.origin, e.id)) && FoldedName(e.origin) != own) ++outcome.pulled;
  }
  outcome.shown = state.written.size() + late.size();
  state.known = std::move(state.written);
  state.written.clear();
  state.rewriting = false;
  state.pending = late;
  state.signature = result.signature + mark;
  if (const int e = SaveSyncState(SyncStatePath(path), state)) {
    outcome.error = "the wall is synced, but " + SyncStatePath(path) + " cannot be written: " + DosErrorText(e);
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace hub
