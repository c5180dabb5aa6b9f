// Lines that are sockets: an inherited, connected descriptor, or one telnet
// caller accepted on a listening address.
#include <fcntl.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sysop/door_log.h"
#include "platform/line/posix/poll_unless_hung_up.h"
#include "platform/line/serial_line.h"

namespace quipstack::pc {


bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}


namespace {

int ListenAndAccept(const std::string& setting, std::string& why, bool& listened) {
  std::string host, port;
  if (!SplitLoopbackAddress(setting, host, port, why)) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    why = "cannot use address " + host + ":" + port + ": " + gai_strerror(rc);
    return -1;
  }
  int listener = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (listener < 0) continue;
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener, a->ai_addr, a->ai_addrlen) == 0 && listen(listener, 1) == 0) break;
    why = std::string("cannot listen on ") + host + ":" + port + ": " + std::strerror(errno);
    close(listener);
    listener = -1;
  }
  freeaddrinfo(found);
  if (listener < 0) {
    if (why.empty()) why = "cannot listen on " + host + ":" + port;
    return -1;
  }
  // In raw mode the sysop's Ctrl-C is only a key: the wait watches the
  // keyboard so that the sysop can end it.
  const LineGiveUpHook give_up = CurrentLineGiveUpHook();
  const int keyboard = static_cast<int>(CurrentLineGiveUpKeyboard());
  bool watch_keys = give_up && keyboard >= 0;
  std::string waiting = "Waiting for a telnet caller on " + host + ":" + port;
  if (watch_keys) waiting += " (Esc gives up)";
  // In the log (which holds messages back only while a terminal shows the
  // screen), and on the sysop's terminal where there is one.
  if (const LineNoticeHook notice = CurrentLineNoticeHook(); notice && notice(waiting.c_str())) {
    LogShownMessage(waiting + "\n");
  } else {
    LogMessage(waiting + "\n");
  }
  listened = true;
  int caller = -1;
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {keyboard, POLLIN, 0}};
    const int ready = PollUnlessHungUp(fds, watch_keys ? 2 : 1, -1);
    if (HangupSignalled()) {
      why = "stopped while waiting for a caller";
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      why = std::string("cannot wait for a caller: ") + std::strerror(errno);
      break;
    }
    if (watch_keys && fds[1].revents) {
      if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        watch_keys = false;  // no keyboard any more; the hang-up signal ends the wait
      } else if (give_up()) {
        why = "the sysop gave up waiting for a caller";
        break;
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) break;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
    why = std::string("accept failed: ") + std::strerror(errno);
    break;
  }
  close(listener);  // one caller per run
  return caller;
}

}  // namespace

int AcceptTelnetCaller(const std::string& setting, std::string& why) {
  // A door that never listened (a bad setting, a port in use) had no call
  // to miss: its log says why it ended, not that no caller came.
  bool listened = false;
  const int caller = ListenAndAccept(setting, why, listened);
  if (caller < 0 && listened) NoteNoCaller();
  return caller;
}

// A close with unread input resets the connection, and a reset throws away
// what is still on its way. So the end is announced, the caller's late keys
// are read and dropped until everything sent has been acknowledged (or the
// caller hangs up, or the time is up), and only then is the socket closed.
void CloseSocketGently(int fd) {
  shutdown(fd, SHUT_WR);
  const int64_t end = MonotonicNs() + static_cast<int64_t>(HangupSignalled() ? kHangupDrainMs : kShutdownDrainMs) * 1000000LL;
  char buf[4096];
  for (;;) {
    ssize_t n = 0;
    while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;  // the caller is gone
#ifdef SIOCOUTQ
    int unacknowledged = 0;
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0) break;
#endif
    if (MonotonicNs() >= end) break;
    pollfd in{fd, POLLIN, 0};
    poll(&in, 1, 10);
  }
  close(fd);
}

// The process's end may close an inherited socket with the caller's keys
// unread, which resets the connection. Its input is left alone; it may
// belong to whoever hands the line on.
void WaitUntilAcknowledged(int fd) {
#ifdef SIOCOUTQ
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  if (addr.ss_family != AF_INET && addr.ss_family != AF_INET6) return;  // no resets elsewhere
  const int64_t end = MonotonicNs() + static_cast<int64_t>(HangupSignalled() ? kHangupDrainMs : kShutdownDrainMs) * 1000000LL;
  for (;;) {
    int unacknowledged = 0;
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0 || MonotonicNs() >= end) return;
    pollfd gone{fd, 0, 0};  // only hang-ups and errors
    if (poll(&gone, 1, 10) > 0) return;
  }
#else
  (void)fd;
#endif
}

}  // namespace quipstack::pc
