// What the door's monitor does the same on every machine: the consoles'
// names, what they are told (the information, the screen, the bells) and
// what their bytes ask for. The connections are each machine's own
// (posix/monitor_server.cpp, windows/monitor_server.cpp).
#include "platform/sysop/monitor_server.h"

#include <algorithm>

#include "platform/clock/monotonic_clock.h"
#include "platform/pc.h"
#include "platform/sysop/door_log.h"
#include "platform/terminal/cp437.h"

namespace quipstack::pc {

namespace {

constexpr int64_t kPublishIntervalNs = 4000000;  // pictures at most every 4 ms unless forced

}  // namespace

namespace {

constexpr std::string_view kSocketPrefix = "node";
constexpr std::string_view kSocketSuffix = ".sock";

}  // namespace

std::string MonitorSocketName(std::string_view id) {
  return std::string(kSocketPrefix) + std::string(id) + std::string(kSocketSuffix);
}

std::optional<std::string> MonitorSocketId(std::string_view name) {
  // The name must be longer than prefix and suffix together, so the id is never empty: "node.sock"
  // is refused, "node12-345.sock" gives "12-345".
  if (name.size() <= kSocketPrefix.size() + kSocketSuffix.size() || name.substr(0, kSocketPrefix.size()) != kSocketPrefix ||
      name.substr(name.size() - kSocketSuffix.size()) != kSocketSuffix) {
    return std::nullopt;
  }
  return std::string(name.substr(kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size()));
}

MonitorServer::MonitorServer(const VideoBuffer& video) : video_(video) {}

MonitorServer::~MonitorServer() { Close(); }

// While the door listens, the caller, speed and node it already has stay. A node outside 0 to 999
// opens no socket; IsDoorId likewise takes at most three digits.
void MonitorServer::NoteCallStart(const CallStart& start) {
  if (Listening()) return;
  caller_ = Utf8FromCp437(start.caller);
  speed_ = Utf8FromCp437(start.speed);
  if (start.node < 0 || start.node > 999) return;
  SetLogNode(start.node);
  Listen(start.node);
}

std::optional<std::string> MonitorServer::ListenPlace() const {
  std::string why;
  const auto dir = MonitorDir(true, why);
  if (!dir && !why.empty()) LogMessage("sysop consoles: " + why + "; no console can attach to this door\n");
  return dir;
}

bool MonitorServer::Attached() const {
  for (const auto& c : consoles_) {
    if (c->peer.Greeted() && !c->broken) return true;
  }
  return false;
}

// Feeds one console's bytes to its Peer and acts on the result. was_greeted is read before the
// feed, so the Info and the first Screen go out once, on the feed that brings the Hello, and
// follow its Welcome.
void MonitorServer::Take(Console& c, std::string_view bytes) {
  const bool was_greeted = c.peer.Greeted();
  std::vector<uint16_t> keys;
  std::string reply;
  c.peer.Feed(bytes, keys, reply);
  // Sent before the test for a broken peer, so that a console of another version still gets the
  // Welcome naming this door's version.
  if (!reply.empty()) {
    c.out += reply;
    Write(c);
  }
  // Keys that came ahead of a bad message in the same bytes are dropped along with it.
  if (c.peer.Broken()) {
    c.broken = true;
    return;
  }
  for (const uint16_t key : keys) {
    keys_.Push(key);
  }
  if (!was_greeted && c.peer.Greeted()) Greet(c);
}

void MonitorServer::Queue(Console& c, monitor::Type type, std::string_view payload) {
  monitor::Append(c.out, type, payload);
  Write(c);
}

void MonitorServer::Greet(Console& c) {
  Queue(c, monitor::Type::kInfo, InfoText());
  // The first picture cannot be left to Publish, which sends one only after a change: on a still
  // screen a new console would see nothing.
  Queue(c, monitor::Type::kScreen, FrameText());
}

std::string MonitorServer::InfoText() const {
  // The time field is the last thing on the status bar, whatever the width.
  const int status = video_.Rows() - 1;
  std::string bar;
  for (int col = 0; col < video_.Columns(); ++col) bar += static_cast<char>(video_.At(status, col).ch);
  const size_t end = bar.find_last_not_of(' ');
  // The ten characters that end at the last one not blank: with end at 79, columns 70 to 79. A
  // shorter bar gives an empty field.
  const std::string left = end != std::string::npos && end >= 9 ? bar.substr(end - 9, 10) : "";
  std::string activity = "running";
  if (activity_ == DoorActivity::kChatting) {
    activity = "in a chat";
  } else if (waiting_) {
    // Where the cursor waits says what for: the question or the field.
    std::string row;
    for (int col = 0; col < video_.Columns(); ++col) row += static_cast<char>(video_.At(video_.CursorRow(), col).ch);
    const size_t first = row.find_first_not_of(' ');
    const size_t last = row.find_last_not_of(' ');
    activity = "waiting";
    constexpr size_t kShown = 40;
    // On a blank row both searches find nothing, and the activity stays a plain "waiting".
    if (first != std::string::npos) {
      // Cut while the text is still one byte per character; cutting after the conversion could
      // split a UTF-8 sequence.
      const std::string text = row.substr(first, std::min(last - first + 1, kShown));
      activity += " at \"" + Utf8FromCp437(text) + (last - first + 1 > kShown ? "...\"" : "\"");
    }
  }
  return monitor::EncodeInfo({{"node", std::to_string(node_)},
                              {"caller", caller_},
                              {"speed", speed_},
                              {"left", Utf8FromCp437(left)},
                              {"activity", activity}});
}

std::string MonitorServer::FrameText() const {
  monitor::Frame f;
  // Held to the sizes DecodeFrame accepts; rows and columns beyond them are left out of the
  // picture.
  f.rows = std::min(video_.Rows(), monitor::kMostScreenRows);
  f.columns = std::min(video_.Columns(), monitor::kMostScreenColumns);
  f.cursor_row = video_.CursorRow();
  f.cursor_col = video_.CursorCol();
  f.cells.reserve(static_cast<size_t>(f.rows * f.columns * 2));
  for (int row = 0; row < f.rows; ++row) {
    for (int col = 0; col < f.columns; ++col) {
      f.cells += static_cast<char>(video_.At(row, col).ch);
      f.cells += static_cast<char>(video_.At(row, col).attr);
    }
  }
  return monitor::EncodeFrame(f);
}

void MonitorServer::DropBroken() {
  std::erase_if(consoles_, [](const auto& c) { return c->broken; });
}

// Sends the greeted consoles what has changed. force lifts the 4 ms interval but not the need for
// a change or a bell, and a bell lifts the interval too.
void MonitorServer::Publish(bool force) {
  if (consoles_.empty()) return;
  const bool changed = video_.generation != sent_generation_ || video_.CursorRow() != sent_cursor_row_ ||
                       video_.CursorCol() != sent_cursor_col_;
  const int64_t now = MonotonicNs();
  const bool bell = bells_.Due(video_.bells, now);
  if (!changed && !bell) return;
  // Leaves before the sent_ fields are updated, so the change still counts as unsent and a later
  // call picks it up.
  if (!force && !bell && now - last_publish_ns_ < kPublishIntervalNs) return;
  last_publish_ns_ = now;
  std::string frame;
  if (changed) {
    frame = FrameText();
    // These marks are shared by all the consoles; one that misses this picture is remembered by
    // its own owes_screen.
    sent_generation_ = video_.generation;
    sent_cursor_row_ = video_.CursorRow();
    sent_cursor_col_ = video_.CursorCol();
  }
  for (auto& c : consoles_) {
    if (!c->peer.Greeted() || c->broken) continue;
    // Behind (its queue not yet taken): the picture waits for it to catch up.
    const bool behind = !c->out.empty();
    // With nothing queued the console cannot be stalled, so its time starts afresh with what is
    // appended below.
    if (!behind) c->last_taken_ns = now;
    if (bell) monitor::Append(c->out, monitor::Type::kBell, {});
    // A flag and not a frame: however many pictures it misses, it is owed a single one, drawn from
    // the screen as it is when Write gets to it.
    if (changed && behind) c->owes_screen = true;
    if (changed && !behind) monitor::Append(c->out, monitor::Type::kScreen, frame);
    Write(*c);
  }
  // Erased only here, since removing a console inside the loop would invalidate its iterator.
  DropBroken();
}

// Sends what the connection takes; once the queue is empty and a picture is owed, it adds the
// current screen and sends again. The flag is cleared first, so one debt gives one picture. A
// console that fails is only marked broken, because callers may be looping over consoles_.
void MonitorServer::Write(Console& c) {
  bool took = false;
  for (;;) {
    took |= SendQueued(c);
    if (!c.out.empty() || !c.owes_screen || c.broken) break;
    c.owes_screen = false;
    monitor::Append(c.out, monitor::Type::kScreen, FrameText());
  }
  if (c.broken) return;
  if (took) c.last_taken_ns = MonotonicNs();
  if (c.out.size() > kQueueLimit) c.broken = true;  // it stopped reading: the door does not wait
}

// Marks consoles that sent no Hello in time or have stopped taking their queue; DropBroken does
// the erasing. now must come from the monotonic clock, as last_taken_ns does.
void MonitorServer::MarkIdle(int64_t now) {
  for (auto& c : consoles_) {
    if (!c->peer.Greeted() && now - c->accepted_ns > kHelloWithinNs) c->broken = true;
    if (c->out.empty()) {
      // Time with nothing to send does not count as stalling.
      c->last_taken_ns = now;
    } else if (now - c->last_taken_ns > kStalledNs) {
      c->broken = true;
    }
  }
}

std::optional<uint16_t> MonitorServer::PeekKey() const { return keys_.Peek(); }

std::optional<uint16_t> MonitorServer::ReadKey() { return keys_.Read(); }

}  // namespace quipstack::pc
