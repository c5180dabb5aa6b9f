// The door connecting to the BBS: a port the BBS opened for this call,
// connected to with a bounded wait, so a BBS that is not there (refused) or
// not answering makes a dead line instead of a hang.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/line/posix/poll_unless_hung_up.h"
#include "platform/line/serial_line.h"

namespace quipstack::pc {

namespace {

constexpr int kConnectWaitMs = 5000;  // the whole connect, over every address

// Waits until a non-blocking connect has finished; 0 or the errno it failed
// with (ETIMEDOUT when the deadline passed).
int FinishConnect(int fd, int64_t deadline_ns) {
  for (;;) {
    if (HangupSignalled()) return EINTR;
    const int64_t left_ms = (deadline_ns - MonotonicNs()) / 1000000;
    if (left_ms <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int ready = PollUnlessHungUp(&p, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

}  // namespace

int ConnectToBbs(const std::string& address, std::string& why) {
  std::string host, port;
  if (!SplitLoopbackAddress(address, host, port, why)) return -1;
  const std::string shown = host + ":" + port;
  if (host.empty()) {
    why = "\"" + address + "\" names no host to connect to (connect:[host:]port)";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    why = "cannot use address " + shown + ": " + gai_strerror(rc);
    return -1;
  }
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(kConnectWaitMs) * 1000000LL;
  int connected = -1;
  int last_error = ECONNREFUSED;
  for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    int err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) err = FinishConnect(fd, deadline);
    if (err == 0) {
      connected = fd;
    } else {
      last_error = err;
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (connected >= 0) return connected;
  if (last_error == ECONNREFUSED) {
    why = "the BBS refused the connection to " + shown + " (nothing listens there)";
  } else if (last_error == ETIMEDOUT) {
    why = "no answer from " + shown + " within " + std::to_string(kConnectWaitMs / 1000) + " seconds";
  } else if (last_error == EINTR) {
    why = "stopped while connecting to " + shown;
  } else {
    why = "cannot connect to " + shown + ": " + std::strerror(last_error);
  }
  return -1;
}

}  // namespace quipstack::pc
