/*
 * Connects a console to a door's socket and moves bytes without blocking; the only waits are the
 * poll calls, bounded by the caller's time limit. Connect has to succeed first. After that Flush
 * sends what out_ holds and ReadOnce feeds the reader. Both set ended_ when the connection is
 * over, which tells an end from a mere lack of data.
 */
#include "platform/sysop/monitor_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/clock/monotonic_clock.h"
#include "platform/sysop/sysop_terminal.h"

namespace quipstack::pc::monitor {

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The closing NUL must fit as well, hence >= here and size() + 1 in the copy.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool Client::Connect(const std::string& path) {
  sockaddr_un addr{};
  if (!SocketAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return false;
  }
  channel_.fd = UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!channel_.fd.Valid()) return false;
  // A Unix-domain connect completes at once or fails at once (EAGAIN when
  // the listener's queue is full); it never waits for the door to accept.
  int result;
  do {
    result = connect(channel_.fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // The door's server, probing for another door on its name, takes EAGAIN as a live listener, so
    // EINPROGRESS is reported alike. The error is saved across Reset because closing may change
    // errno.
    const int err = errno == EINPROGRESS ? EAGAIN : errno;
    channel_.fd.Reset();
    errno = err;
    return false;
  }
  return true;
}

int Client::Fd() const { return channel_.fd.Get(); }

std::optional<UserId> Client::PeerUser() const {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (!channel_.fd.Valid() || getsockopt(channel_.fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return std::nullopt;
  }
  return cred.uid;
}

bool Client::Flush() {
  while (!out_.empty() && !ended_) {
    const ssize_t n = send(channel_.fd.Get(), out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // A full socket is no failure: the unsent rest stays in out_ for the next call.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    out_.erase(0, static_cast<size_t>(n));
  }
  return !ended_;
}

bool Client::ReadOnce() {
  // Never more than one message's worth waits unread in the reader.
  char buf[16384];
  for (;;) {
    const ssize_t n = recv(channel_.fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // Zero from recv means the door closed its end.
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    reader_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }
}

bool Client::WaitReadable(int wait_ms) {
  pollfd p{channel_.fd.Get(), POLLIN, 0};
  const int ready = poll(&p, 1, wait_ms);
  if (ready < 0 && errno != EINTR) ended_ = true;
  return ready > 0;
}

bool WaitForDoorOrKeys(Client& client, const SysopTerminal& terminal, int ms) {
  pollfd fds[2] = {{client.Connection().fd.Get(), static_cast<short>(POLLIN | (client.WantsToWrite() ? POLLOUT : 0)), 0},
                   {static_cast<int>(terminal.InputWaitable()), POLLIN, 0}};
  if (poll(fds, 2, ms) < 0) return errno == EINTR;
  if (fds[0].revents & POLLOUT) client.Flush();
  // The result speaks of the terminal, not of whether anything arrived: a timeout gives true. A
  // hangup on the door's socket is not reported here.
  return (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace quipstack::pc::monitor
