// What a sync asks of a hub, whatever carries it: one exchange, in one
// transaction, that stores this BBS's new lines and answers with the lines
// to show.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hub {

// A line as the hub keeps it.
struct HubLine {
  int64_t number = 0;  // the hub's order: later lines have larger numbers
  std::string id;
  std::string origin;
  std::string text;  // UTF-8
};

struct ExchangeRequest {
  std::string bbs;
  // This BBS's new lines, oldest first, as id and text (UTF-8). A line
  // whose id the hub has already is left as it is.
  std::vector<std::pair<std::string, std::string>> add;
  // What the hub held at the last exchange: when it holds the same and
  // nothing was added, no lines come back.
  std::string signature;
  size_t newest = 0;                // how many lines to send back at most
  std::set<std::string> blocked;    // origins (folded) not sent back
};

struct ExchangeResult {
  std::string signature;
  bool unchanged = false;       // the hub holds what `signature` said
  std::vector<HubLine> lines;   // the newest visible lines, oldest first
  // How many of the request's lines, the first ones, the hub took: it
  // takes no more than this BBS's line cap leaves room for, and the rest
  // wait on the wall for a later sync.
  size_t taken = 0;
};

class HubLink {
 public:
  virtual ~HubLink() = default;
  // False with the reason when the hub could not be reached, did not answer
  // within its bound, refused (a --bbs that is not this user's BBS among
  // it) or answered what no hub would; nothing was then stored.
  virtual bool Exchange(const ExchangeRequest& request, ExchangeResult& result, std::string& error) = 0;
  // Waits up to `ms` for word that the hub's lines changed; true when it
  // came, false at the end of the wait. A lost connection sets `error`.
  virtual bool WaitForNews(int ms, std::string& error) = 0;
};

}  // namespace hub
