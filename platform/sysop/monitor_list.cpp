// How a console lists the doors, the same on every machine: it asks them
// all at once under one deadline. Finding their sockets and waiting on them
// are each machine's own (posix/monitor_list.cpp, windows/).
#include "platform/sysop/monitor_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/clock/monotonic_clock.h"
#include "platform/sysop/monitor_client.h"

namespace quipstack::pc::monitor {

namespace {

constexpr int64_t kRetryConnectNs = 20000000;  // a full queue is tried again this often
constexpr int kMessagesPerTurn = 64;            // a door that floods does not keep the others waiting

// One door's row while it is being asked. It ends in done, either with an answer or with the
// reason there is none; a row still open at the deadline gets its text from AskDoors.
struct Asking {
  ListedDoor door;
  std::string path;
  Client client;
  bool connected = false;
  bool done = false;
  int64_t next_try_ns = 0;
};

// Tries to connect; done when that settled the row.
void TryConnect(Asking& a, const TrustedDir& dir, int64_t now) {
  if (a.client.Connect(a.path)) {
    a.connected = true;
    // The listener's user is checked before anything is sent, so a door that fails the check gets
    // no Hello.
    if (const std::string why = UntrustedPeer(a.client.PeerUser(), dir); !why.empty()) {
      a.door.info = "(skipped: " + why + ")";
      a.done = true;
    } else if (!a.client.Hello(Mode::kWatch)) {
      a.door.info = "(closed the connection)";
      a.done = true;
    }
    return;
  }
  // A full queue may empty again, so this row stays open and is tried again 20 ms later; the other
  // errors settle it.
  if (errno == EAGAIN) {
    a.next_try_ns = now + kRetryConnectNs;
    return;
  }
  a.done = true;
  if (errno == ECONNREFUSED) {
    a.door.info = ForgetGoneDoor(a.path);
  } else {
    a.door.info = std::string("(cannot connect: ") + std::strerror(errno) + ")";
  }
}

}  // namespace

bool IsDoorId(std::string_view text) {
  // All digits gives npos, which min turns into the whole length. "12" and "12-345" pass; "1234",
  // "-5" and "7-" do not.
  const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  if (digits == 0 || digits > 3) return false;
  if (digits == text.size()) return true;
  const std::string_view pid = text.substr(digits + 1);
  return text[digits] == '-' && !pid.empty() && pid.size() <= 10 &&
         pid.find_first_not_of("0123456789") == std::string_view::npos;
}

void OrderDoorSockets(std::vector<DoorSocket>& found, size_t limit) {
  // Compared as numbers, so 2 comes before 10. Within a node the id without a dash comes first and
  // the rest go by text: 3, 3-120, 3-45.
  std::sort(found.begin(), found.end(), [](const DoorSocket& a, const DoorSocket& b) {
    const int na = std::atoi(a.id.c_str()), nb = std::atoi(b.id.c_str());
    if (na != nb) return na < nb;
    const bool second_a = a.id.find('-') != std::string::npos, second_b = b.id.find('-') != std::string::npos;
    return second_a != second_b ? second_b : a.id < b.id;
  });
  if (found.size() > limit) found.resize(limit);
}

std::string SocketFor(const std::string& dir, const std::string& id) {
  const std::string second_of = id + "-";
  std::string second;
  for (const DoorSocket& s : DoorSockets(dir)) {
    if (s.id == id) return s.path;
    // Only remembered, because the node's own socket wins wherever it stands in the list. The dash
    // in the prefix keeps "1" from matching "12-7".
    if (second.empty() && id.find('-') == std::string::npos && s.id.rfind(second_of, 0) == 0) second = s.path;
  }
  return second;
}

// Each turn tries the connects that are due, reads what has come without waiting, then sleeps
// until a door stirs, a retry is due or the deadline passes. The rows keep the order of
// DoorSockets, whoever answers first.
std::vector<ListedDoor> AskDoors(const TrustedDir& dir, int deadline_ms) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(deadline_ms) * 1000000;
  std::vector<std::unique_ptr<Asking>> asking;
  for (const DoorSocket& s : DoorSockets(dir.path)) {
    auto a = std::make_unique<Asking>();
    a->door.id = s.id;
    a->path = s.path;
    asking.push_back(std::move(a));
  }
  std::vector<Client*> polled;
  for (;;) {
    const int64_t now = MonotonicNs();
    polled.clear();
    int64_t wake = deadline;
    for (auto& a : asking) {
      if (a->done) continue;
      if (!a->connected && now >= a->next_try_ns) TryConnect(*a, dir, now);
      if (a->done) continue;
      if (!a->connected) {
        wake = std::min(wake, a->next_try_ns);
        continue;
      }
      // Whatever has come: the Info, or the end.
      for (int n = 0; n < kMessagesPerTurn; ++n) {
        const auto m = a->client.Next(0);
        if (!m) break;
        // Messages of other types, such as the Welcome that precedes the Info, are read and passed
        // over.
        if (m->type == Type::kInfo) {
          a->door.answered = true;
          a->door.info = m->payload;
          a->done = true;
          break;
        }
      }
      // Looked at after the reading, so an Info that came just before the door hung up still
      // counts as an answer.
      if (!a->done && a->client.Ended()) {
        a->door.info = "(closed the connection without saying what it does)";
        a->done = true;
      }
      if (a->done) continue;
      polled.push_back(&a->client);
    }
    const bool open = std::any_of(asking.begin(), asking.end(), [](const auto& a) { return !a->done; });
    // Tested after the pass over the doors, so even a deadline of 0 tries each of them once.
    if (!open || now >= deadline) break;
    const int wait_ms = static_cast<int>(std::max<int64_t>(0, (wake - now + 999999) / 1000000));
    WaitForAny(polled, wait_ms);
  }
  std::vector<ListedDoor> listed;
  for (auto& a : asking) {
    if (!a->done) a->door.info = a->connected ? "(no answer)" : "(does not take connections: is its door stopped?)";
    listed.push_back(std::move(a->door));
  }
  return listed;
}

}  // namespace quipstack::pc::monitor
