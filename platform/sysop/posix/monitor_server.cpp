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

void MonitorServer::Listen(int node) {
  const auto dir = ListenPlace();
  if (!dir) return;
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
  if (lstat(path.c_str(), &st) == 0) listener_.inode = st.st_ino;
  path_ = path;
  listener_.fd = std::move(fd);
}

void MonitorServer::AddPollFds(std::vector<pollfd>& fds) const {
  if (!listener_.fd.Valid()) return;
  fds.push_back(pollfd{listener_.fd.Get(), POLLIN, 0});
  for (const auto& c : consoles_) {
    fds.push_back(pollfd{c->channel.fd.Get(), static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
  }
}

void MonitorServer::Accept() {
  for (;;) {
    UniqueFd fd(accept4(listener_.fd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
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
    c->channel.fd = std::move(fd);
    c->accepted_ns = NowNs();
    c->last_taken_ns = c->accepted_ns;
    consoles_.push_back(std::move(c));
  }
}

void MonitorServer::Read(Console& c) {
  char buf[512];
  for (int rounds = 0; rounds < 16 && !c.broken; ++rounds) {
    const ssize_t n = recv(c.channel.fd.Get(), buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      c.broken = true;  // gone, or detached
      return;
    }
    Take(c, std::string_view(buf, static_cast<size_t>(n)));
  }
}

bool MonitorServer::SendQueued(Console& c) {
  bool took = false;
  while (!c.out.empty() && !c.broken) {
    const ssize_t n = send(c.channel.fd.Get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      c.broken = true;
      break;
    }
    c.out.erase(0, static_cast<size_t>(n));
    took = true;
  }
  return took;
}

void MonitorServer::Pump(bool force) {
  if (!listener_.fd.Valid()) return;
  // With no console attached only the idle wait looks at the listener.
  if (!force && consoles_.empty()) return;
  const int64_t now = NowNs();
  if (!force && now - last_pump_ns_ < kPumpIntervalNs) return;
  last_pump_ns_ = now;
  MarkIdle(now);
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

void MonitorServer::Close() {
  consoles_.clear();
  if (!listener_.fd.Valid()) return;
  listener_.fd.Reset();
  // Only our own socket: another door may have taken the name since.
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_ino == listener_.inode && S_ISSOCK(st.st_mode)) unlink(path_.c_str());
}

}  // namespace quipstack::pc
