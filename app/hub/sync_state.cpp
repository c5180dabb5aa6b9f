#include "app/hub/sync_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <unordered_map>

#include "app/wall_edit.h"
#include "platform/files/files.h"
#include "platform/files/door_files.h"

namespace hub {

namespace {

constexpr std::string_view kStateHeading = "quipstack hub sync state 1";
constexpr const char* kStateName = "quipstak.hub";
constexpr const char* kBlockName = "quipstak.hbl";

std::string Beside(const std::string& wall_path, const char* name) {
  return (std::filesystem::path(wall_path).parent_path() / name).string();
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + 1);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  // An empty field still takes a word of its own.
  return out.empty() ? "-" : out;
}

bool FromHex(std::string_view hex, std::string& bytes) {
  bytes.clear();
  if (hex == "-") return true;
  if (hex.size() % 2) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = value(hex[i]), low = value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

bool ReadText(const std::string& path, std::string& text, bool& missing) {
  missing = false;
  if (pc::ReadDoorFile(path, text)) return true;
  missing = errno == ENOENT;
  return false;
}

void PutEntry(std::string& out, const char* kind, const WallEntry& entry) {
  out += kind;
  out += ' ' + Hex(entry.origin) + ' ' + Hex(entry.id) + ' ' + Hex(entry.text.view()) + '\n';
}

// The first position of each text among the entries, and those after it,
// so that matching a wall of thousands of lines stays quick.
class Positions {
 public:
  explicit Positions(const std::vector<WallEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) at_[std::string(entries[i].text.view())].push_back(i);
  }
  // The first position of text at or after from; npos when none.
  size_t Next(std::string_view text, size_t from) const {
    const auto found = at_.find(std::string(text));
    if (found == at_.end()) return std::string::npos;
    const auto it = std::lower_bound(found->second.begin(), found->second.end(), from);
    return it == found->second.end() ? std::string::npos : *it;
  }

 private:
  std::unordered_map<std::string, std::vector<size_t>> at_;
};

struct Match {
  size_t count = 0;
  std::vector<size_t> of_line;  // the entry each wall line is, or npos
};

Match MatchLines(const std::vector<OneLiner>& wall, const std::vector<WallEntry>& entries) {
  Match match;
  match.of_line.assign(wall.size(), std::string::npos);
  const Positions positions(entries);
  size_t from = 0;
  for (size_t i = 0; i < wall.size(); ++i) {
    const size_t at = positions.Next(wall[i].view(), from);
    if (at == std::string::npos) continue;
    match.of_line[i] = at;
    from = at + 1;
    ++match.count;
  }
  return match;
}

// How many of the lines that match no entry match pending ones, in order.
size_t PendingMatches(const std::vector<OneLiner>& wall, const Match& match, const std::vector<WallEntry>& pending) {
  const Positions positions(pending);
  size_t from = 0, count = 0;
  for (size_t i = 0; i < wall.size(); ++i) {
    if (match.of_line[i] != std::string::npos) continue;
    const size_t at = positions.Next(wall[i].view(), from);
    if (at == std::string::npos) continue;
    from = at + 1;
    ++count;
  }
  return count;
}

}  // namespace

std::string SyncStatePath(const std::string& wall_path) { return Beside(wall_path, kStateName); }
std::string SyncLockPath(const std::string& wall_path) { return Beside(wall_path, kStateName) + kLockFileSuffix; }
std::string BlockListPath(const std::string& wall_path) { return Beside(wall_path, kBlockName); }

bool LoadSyncState(const std::string& path, SyncState& state, std::string& error) {
  state = SyncState{};
  std::string text;
  bool missing = false;
  if (!ReadText(path, text, missing)) {
    if (missing) return true;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kStateHeading) {
    error = path + " is not a sync state file of this program";
    return false;
  }
  for (size_t number = 2; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string kind, a, b, c;
    words >> kind >> a >> b >> c;
    WallEntry entry;
    std::string text_bytes;
    bool ok = true;
    if (kind == "known" || kind == "written" || kind == "pending") {
      ok = FromHex(a, entry.origin) && FromHex(b, entry.id) && FromHex(c, text_bytes);
      entry.text = OneLiner(text_bytes);
      auto& list = kind == "known" ? state.known : kind == "written" ? state.written : state.pending;
      list.push_back(std::move(entry));
    } else if (kind == "signature") {
      ok = FromHex(a, state.signature);
    } else if (kind == "rewriting") {
      state.rewriting = true;
    } else if (kind == "dropped") {
      // An older file kept only the id, which cannot tell whose line it
      // was: such a line is forgotten (and may come back once).
      std::string origin, id;
      ok = FromHex(a, origin) && (b.empty() || FromHex(b, id));
      if (ok && !b.empty()) state.dropped.insert(KeyOf(origin, id));
    } else {
      ok = kind.empty();
    }
    if (!ok) {
      error = path + " line " + std::to_string(number) + " is damaged; move the file away to start afresh";
      return false;
    }
  }
  return true;
}

int SaveSyncState(const std::string& path, const SyncState& state) {
  std::string out(kStateHeading);
  out += "\nsignature " + Hex(state.signature) + "\n";
  for (const WallEntry& e : state.known) PutEntry(out, "known", e);
  if (state.rewriting) {
    out += "rewriting\n";
    for (const WallEntry& e : state.written) PutEntry(out, "written", e);
  }
  for (const WallEntry& e : state.pending) PutEntry(out, "pending", e);
  for (const auto& [origin, id] : state.dropped) out += "dropped " + Hex(origin) + ' ' + Hex(id) + "\n";
  return pc::ReplaceFile(path, out);
}

std::string FoldedName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

LineKey KeyOf(std::string_view origin, std::string_view id) { return {FoldedName(origin), std::string(id)}; }

std::vector<std::string> LoadBlockList(const std::string& path) {
  std::vector<std::string> names;
  std::set<std::string> folded;
  std::string text;
  bool missing = false;
  if (!ReadText(path, text, missing)) return names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] != '#' && folded.insert(FoldedName(line)).second) names.push_back(line);
  }
  return names;
}

std::set<std::string> FoldedNames(const std::vector<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& name : names) out.insert(FoldedName(name));
  return out;
}

int SaveBlockList(const std::string& path, const std::vector<std::string>& names) {
  std::string out = "# BBSes whose lines this wall does not show (qswall hub block/unblock)\n";
  for (const std::string& name : names) out += name + "\n";
  return pc::ReplaceFile(path, out);
}

std::string NewLineId() {
  // The system's randomness seeds one generator for the process: asking it
  // for every id costs a trip to the hypervisor on some machines, and 256
  // bits of seed keep two processes' ids apart as well.
  static std::mt19937_64 generator = [] {
    std::random_device source;
    std::seed_seq seed{source(), source(), source(), source(), source(), source(), source(), source()};
    return std::mt19937_64(seed);
  }();
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                static_cast<unsigned long long>(generator()));
  return text;
}

WallChanges ReadChanges(const std::vector<OneLiner>& wall, SyncState& state, const std::string& bbs) {
  Match match = MatchLines(wall, state.known);
  if (state.rewriting) {
    // Before the rewrite the wall was known lines and then this BBS's new
    // ones; after it, the written lines and the new ones that were not
    // sent yet. Both kinds of new line wait in `pending`, and more may have
    // come since. Only the written wall holds lines of other BBSes that
    // were new; without them the two read the same, and on a tie the known
    // lines are kept: their new lines then go out again with the ids they
    // had, which the hub already holds.
    Match rewritten = MatchLines(wall, state.written);
    if (rewritten.count + PendingMatches(wall, rewritten, state.pending) >
        match.count + PendingMatches(wall, match, state.pending)) {
      state.known = std::move(state.written);
      match = std::move(rewritten);
    }
    state.written.clear();
    state.rewriting = false;
    state.signature.clear();
  }

  WallChanges changes;
  std::vector<bool> used(state.known.size(), false);
  size_t first_used = std::string::npos;
  for (size_t at : match.of_line) {
    if (at == std::string::npos) continue;
    used[at] = true;
    first_used = std::min(first_used, at);
  }
  for (size_t k = 0; first_used != std::string::npos && k < state.known.size(); ++k) {
    if (k > first_used && !used[k]) changes.removed.push_back(KeyOf(state.known[k].origin, state.known[k].id));
  }
  changes.same = match.count == wall.size() && wall.size() == state.known.size();

  const std::string seed = SeedLine();
  const Positions pending(state.pending);
  size_t from = 0;
  for (size_t i = 0; i < wall.size(); ++i) {
    if (match.of_line[i] != std::string::npos) continue;
    const std::string_view text = wall[i].view();
    if (text == kBlankLine || text == seed) continue;
    WallEntry entry{bbs, {}, wall[i]};
    const size_t at = pending.Next(text, from);
    if (at != std::string::npos) {
      entry.id = state.pending[at].id;
      from = at + 1;
    } else {
      entry.id = NewLineId();
    }
    changes.added.push_back(std::move(entry));
  }
  return changes;
}

}  // namespace hub
