#include "platform/sysop/monitor_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/linked_lock_rule.h"
#include "platform/files/paths.h"
#include "platform/sysop/monitor_client.h"
#include "platform/terminal/cp437.h"
#include "platform/sysop/door_log.h"
#include "platform/clock/monotonic_clock.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

constexpr size_t kQueueLimit = 256 * 1024;       // a console this far behind is dropped
// A console that has taken nothing of its queue for this long stopped
// reading (a qsmon stopped with SIGSTOP): the door drops it.
constexpr int64_t kStalledNs = 3000000000;
constexpr int64_t kPublishIntervalNs = 4000000;  // pictures at most every 4 ms unless forced
constexpr int64_t kPumpIntervalNs = 1000000;
constexpr size_t kMaxConsoles = 16;
constexpr int64_t kHelloWithinNs = 2000000000;  // a console that says nothing gives its slot back

int64_t NowNs() { return MonotonicNs(); }

// Whether a door listens on the socket at path. The connect does not wait:
// a full queue (a door stopped with SIGSTOP) is a door all the same.
bool Answers(const std::string& path) {
  monitor::Client client;
  return client.Connect(path) || errno == EAGAIN;
}

// A directory of the door's own, made when missing; nothing when it cannot
// be made or is not fit. Unfit directories are said (`why`) only when
// `say_unfit`.
std::optional<std::string> OwnDir(const std::string& path, bool create, bool say_unfit, std::string& why) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (say_unfit) why = path + " cannot be made: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string unfit;
  // A door keeps to its own directory.
  if (!SafeMonitorDir(path, geteuid(), unfit)) {
    struct stat st {};
    // Not there, or another user's (as root's /run/quipstack is to a BBS's
    // user): the next place is tried. Writable by others: said always.
    const bool open_to_others = lstat(path.c_str(), &st) == 0 && (st.st_mode & 022);
    if (say_unfit || open_to_others) why = unfit;
    return std::nullopt;
  }
  if (access(path.c_str(), W_OK | X_OK) != 0) return std::nullopt;
  return path;
}

}  // namespace

LockDirectoryState TmpDirState(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? LockDirectoryState::kMissing : LockDirectoryState::kTaken;
  std::string unfit;
  return SafeMonitorDir(path, geteuid(), unfit) ? LockDirectoryState::kOwners : LockDirectoryState::kTaken;
}

bool SafeMonitorDir(const std::string& path, unsigned owner, std::string& why) {
  return IsPrivateDirectory(path, owner, why);
}

std::optional<std::string> MonitorDir(bool create, std::string& why) {
  why.clear();
  if (const char* named = std::getenv("QS_MONITOR_DIR"); named && *named) {
    if (std::strcmp(named, "off") == 0) return std::nullopt;
    return OwnDir(named, create, true, why);
  }
  if (auto dir = OwnDir("/run/quipstack", create, false, why)) return dir;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && xdg[0] == '/') {
    if (auto dir = OwnDir(std::string(xdg) + "/quipstack", create, false, why)) return dir;
  }
  // In /tmp a name another user took first is passed over, as for the
  // lock directories, so that nobody can turn the consoles off by taking it.
  const std::string first = "/tmp/quipstack-" + std::to_string(geteuid());
  std::array<LockDirectoryState, kLockDirectoryNames> states{};
  for (int i = 0; i < kLockDirectoryNames; ++i) states[i] = TmpDirState(OwnersDirectoryName(first, i));
  const LockDirectoryChoice choice = ChooseLockDirectory(states);
  if (choice.index < 0) {
    if (why.empty()) why = "every name from " + first + " to " + OwnersDirectoryName(first, kLockDirectoryNames - 1) +
                           " is another user's";
    return std::nullopt;
  }
  std::string last;
  auto dir = OwnDir(OwnersDirectoryName(first, choice.index), create, true, last);
  if (!dir && why.empty()) why = last;
  return dir;
}

namespace {

constexpr std::string_view kSocketPrefix = "node";
constexpr std::string_view kSocketSuffix = ".sock";

}  // namespace

std::string MonitorSocketName(std::string_view id) {
  return std::string(kSocketPrefix) + std::string(id) + std::string(kSocketSuffix);
}

std::optional<std::string> MonitorSocketId(std::string_view name) {
  if (name.size() <= kSocketPrefix.size() + kSocketSuffix.size() || name.substr(0, kSocketPrefix.size()) != kSocketPrefix ||
      name.substr(name.size() - kSocketSuffix.size()) != kSocketSuffix) {
    return std::nullopt;
  }
  return std::string(name.substr(kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size()));
}

struct MonitorServer::Console {
  UniqueFd fd;
  int64_t accepted_ns = 0;
  monitor::Peer peer;
  std::string out;
  // Pictures left out while it was behind: the newest goes once it has
  // taken its queue.
  bool owes_screen = false;
  int64_t last_taken_ns = 0;  // when it last took bytes, or had none waiting
  bool broken = false;
};

MonitorServer::MonitorServer(const VideoBuffer& video) : video_(video) {}

MonitorServer::~MonitorServer() { Close(); }

void MonitorServer::NoteCallStart(const CallStart& start) {
  if (Listening()) return;
  caller_ = Utf8FromCp437(start.caller);
  speed_ = Utf8FromCp437(start.speed);
  if (start.node < 0 || start.node > 999) return;
  SetLogNode(start.node);
  Listen(start.node);
}

void MonitorServer::Listen(int node) {
  std::string why;
  const auto dir = MonitorDir(true, why);
  if (!dir) {
    if (!why.empty()) LogMessage("sysop consoles: " + why + "; no console can attach to this door\n");
    return;
  }
  node_ = node;
  std::string path = *dir + "/" + MonitorSocketName(std::to_string(node));
  const std::string second = *dir + "/" + MonitorSocketName(std::to_string(node) + "-" + std::to_string(getpid()));
  const std::string temp = *dir + "/.node" + std::to_string(node) + "." + std::to_string(getpid()) + ".new";
  sockaddr_un addr{};
  if (!monitor::SocketAddress(temp, addr) || !monitor::SocketAddress(second, addr)) {
    LogMessage("sysop consoles: the directory name " + *dir + " is too long for a socket\n");
    return;
  }
  monitor::SocketAddress(temp, addr);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  unlink(temp.c_str());
  // 0600 from the start: nobody else can connect even before the rename.
  const mode_t old_mask = umask(0177);
  const bool bound = fd.Valid() && bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  umask(old_mask);
  if (!bound || listen(fd.Get(), 8) != 0) {
    LogMessage("sysop consoles: cannot listen on " + temp + ": " + std::strerror(errno) + "\n");
    unlink(temp.c_str());
    return;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && Answers(path)) {
    // Another door of the same node number: both stay reachable.
    path = second;
    LogMessage("sysop consoles: another door listens as node " + std::to_string(node) + "; this one is " +
               path + "\n");
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    LogMessage("sysop consoles: cannot put the socket at " + path + ": " + std::strerror(errno) + "\n");
    unlink(temp.c_str());
    return;
  }
  if (lstat(path.c_str(), &st) == 0) inode_ = st.st_ino;
  path_ = path;
  listener_ = std::move(fd);
}

bool MonitorServer::Attached() const {
  for (const auto& c : consoles_) {
    if (c->peer.Greeted() && !c->broken) return true;
  }
  return false;
}

void MonitorServer::AddPollFds(std::vector<pollfd>& fds) const {
  if (!listener_.Valid()) return;
  fds.push_back(pollfd{listener_.Get(), POLLIN, 0});
  for (const auto& c : consoles_) {
    fds.push_back(pollfd{c->fd.Get(), static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
  }
}

void MonitorServer::Accept() {
  for (;;) {
    UniqueFd fd(accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.Valid()) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
        (cred.uid != geteuid() && cred.uid != 0)) {
      LogMessage("sysop consoles: refused a console of uid " + std::to_string(cred.uid) + " (pid " +
                 std::to_string(cred.pid) + ")\n");
      continue;
    }
    if (consoles_.size() >= kMaxConsoles) continue;
    auto c = std::make_unique<Console>();
    c->fd = std::move(fd);
    c->accepted_ns = NowNs();
    c->last_taken_ns = c->accepted_ns;
    consoles_.push_back(std::move(c));
  }
}

void MonitorServer::Read(Console& c) {
  char buf[512];
  for (int rounds = 0; rounds < 16 && !c.broken; ++rounds) {
    const ssize_t n = recv(c.fd.Get(), buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      c.broken = true;  // gone, or detached
      return;
    }
    const bool was_greeted = c.peer.Greeted();
    std::vector<uint16_t> keys;
    std::string reply;
    c.peer.Feed(std::string_view(buf, static_cast<size_t>(n)), keys, reply);
    if (!reply.empty()) {
      c.out += reply;
      Write(c);
    }
    if (c.peer.Broken()) {
      c.broken = true;
      return;
    }
    for (const uint16_t key : keys) {
      keys_.Push(key);
    }
    if (!was_greeted && c.peer.Greeted()) Greet(c);
  }
}

void MonitorServer::Write(Console& c) {
  bool took = false;
  for (;;) {
    while (!c.out.empty() && !c.broken) {
      const ssize_t n = send(c.fd.Get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        c.broken = true;
        return;
      }
      c.out.erase(0, static_cast<size_t>(n));
      took = true;
    }
    if (!c.out.empty() || !c.owes_screen || c.broken) break;
    c.owes_screen = false;
    monitor::Append(c.out, monitor::Type::kScreen, FrameText());
  }
  if (took) c.last_taken_ns = NowNs();
  if (c.out.size() > kQueueLimit) c.broken = true;  // it stopped reading: the door does not wait
}

void MonitorServer::Queue(Console& c, monitor::Type type, std::string_view payload) {
  monitor::Append(c.out, type, payload);
  Write(c);
}

void MonitorServer::Greet(Console& c) {
  Queue(c, monitor::Type::kInfo, InfoText());
  Queue(c, monitor::Type::kScreen, FrameText());
}

std::string MonitorServer::InfoText() const {
  // The time field is the last thing on the status bar, whatever the width.
  const int status = video_.Rows() - 1;
  std::string bar;
  for (int col = 0; col < video_.Columns(); ++col) bar += static_cast<char>(video_.At(status, col).ch);
  const size_t end = bar.find_last_not_of(' ');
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
    if (first != std::string::npos) {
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

void MonitorServer::Pump(bool force) {
  if (!listener_.Valid()) return;
  // With no console attached only the idle wait looks at the listener.
  if (!force && consoles_.empty()) return;
  const int64_t now = NowNs();
  if (!force && now - last_pump_ns_ < kPumpIntervalNs) return;
  last_pump_ns_ = now;
  for (auto& c : consoles_) {
    if (!c->peer.Greeted() && now - c->accepted_ns > kHelloWithinNs) c->broken = true;
    if (c->out.empty()) {
      c->last_taken_ns = now;
    } else if (now - c->last_taken_ns > kStalledNs) {
      c->broken = true;
    }
  }
  DropBroken();
  // One poll of our own descriptors, without waiting, tells which need work.
  std::vector<pollfd> fds;
  AddPollFds(fds);
  if (poll(fds.data(), fds.size(), 0) <= 0) return;
  for (size_t i = 1; i < fds.size(); ++i) {
    Console& c = *consoles_[i - 1];
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(c);
    if (fds[i].revents & POLLOUT) Write(c);
  }
  DropBroken();
  if (fds[0].revents & POLLIN) Accept();
}

void MonitorServer::Publish(bool force) {
  if (consoles_.empty()) return;
  const bool changed = video_.generation != sent_generation_ || video_.CursorRow() != sent_cursor_row_ ||
                       video_.CursorCol() != sent_cursor_col_;
  const int64_t now = NowNs();
  const bool bell = bells_.Due(video_.bells, now);
  if (!changed && !bell) return;
  if (!force && !bell && now - last_publish_ns_ < kPublishIntervalNs) return;
  last_publish_ns_ = now;
  std::string frame;
  if (changed) {
    frame = FrameText();
    sent_generation_ = video_.generation;
    sent_cursor_row_ = video_.CursorRow();
    sent_cursor_col_ = video_.CursorCol();
  }
  for (auto& c : consoles_) {
    if (!c->peer.Greeted() || c->broken) continue;
    // Behind (its queue not yet taken): the picture waits for it to catch up.
    const bool behind = !c->out.empty();
    if (!behind) c->last_taken_ns = now;
    if (bell) monitor::Append(c->out, monitor::Type::kBell, {});
    if (changed && behind) c->owes_screen = true;
    if (changed && !behind) monitor::Append(c->out, monitor::Type::kScreen, frame);
    Write(*c);
  }
  DropBroken();
}

std::optional<uint16_t> MonitorServer::PeekKey() const { return keys_.Peek(); }

std::optional<uint16_t> MonitorServer::ReadKey() { return keys_.Read(); }

void MonitorServer::Close() {
  consoles_.clear();
  if (!listener_.Valid()) return;
  listener_.Reset();
  // Only our own socket: another door may have taken the name since.
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_ && S_ISSOCK(st.st_mode)) unlink(path_.c_str());
}

}  // namespace quipstack::pc
