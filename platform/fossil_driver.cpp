#include "platform/fossil_driver.h"

#include <fcntl.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

namespace pc {

namespace {

volatile sig_atomic_t g_hangup = 0;

void OnHangupSignal(int) { g_hangup = 1; }

FossilDriver::NoticeHook g_notice_hook = nullptr;
FossilDriver::GiveUpHook g_give_up_hook = nullptr;
int g_give_up_fd = -1;
bool g_hold_messages = false;
std::vector<std::string> g_held_messages;

void SayOnStderr(const std::string& text) {
  if (g_hold_messages) {
    g_held_messages.push_back(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Nanoseconds of the monotonic clock; a vDSO call, no system call.
int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

constexpr int64_t kPumpIntervalNs = 1000000;      // status pumps at most every 1 ms
constexpr int64_t kDcdIntervalNs = 20000000;     // modem lines are read every 20 ms when idle
constexpr int64_t kOutputAgeNs = 5000000;         // a byte waits at most 5 ms
constexpr size_t kOutputBufferSize = 16384;       // one large write
constexpr size_t kInputBufferLimit = 65536;       // beyond this, reading pauses
constexpr int kStuckOutputMs = 60000;             // a caller not reading for a minute is gone
constexpr int kShutdownDrainMs = 5000;            // program end waits this long at most

// Telnet bytes.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3;

bool WeOffer(uint8_t opt) { return opt == kOptBinary || opt == kOptEcho || opt == kOptSga; }
bool WeAccept(uint8_t opt) { return opt == kOptBinary || opt == kOptSga; }

}  // namespace

void InstallLineSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnHangupSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and sees the flag
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool HangupSignalled() { return g_hangup != 0; }

void FossilDriver::SetNoticeHook(NoticeHook hook) { g_notice_hook = hook; }

void FossilDriver::SetGiveUpHook(int fd, GiveUpHook hook) {
  g_give_up_fd = fd;
  g_give_up_hook = hook;
}

void FossilDriver::HoldMessages(bool hold) {
  g_hold_messages = hold;
  if (!hold) {
    for (const auto& m : g_held_messages) SayOnStderr(m);
    g_held_messages.clear();
  }
}

struct FossilDriver::Port {
  enum class Kind { kDead, kTty, kStdio, kFd, kListen };

  int number = 0;  // 0 = COM1
  Kind kind = Kind::kDead;
  bool opened = false;  // the open was tried (once per run)
  int in_fd = -1;
  int out_fd = -1;
  bool close_at_end = false;
  bool telnet = false;
  bool modem_lines = false;  // DCD can be read
  bool lost = false;         // the other side went away (for good unless DCD)
  bool dcd = true;
  bool termios_saved = false;
  termios saved_termios{};
  int saved_in_flags = -1;
  int saved_out_flags = -1;

  std::deque<uint8_t> input;
  std::string output;
  int64_t output_since_ns = 0;
  int64_t last_pump_ns = 0;
  int64_t last_dcd_ns = 0;

  // Telnet receive state.
  enum class Rx { kData, kIac, kOption, kSb, kSbIac } rx = Rx::kData;
  uint8_t pending_verb = 0;
  bool after_cr = false;
  bool local_on[256] = {};   // options we do
  bool remote_on[256] = {};  // options the caller does
  bool asked_local[256] = {};
  bool asked_remote[256] = {};

  bool Carrier() const {
    if (kind == Kind::kDead || g_hangup) return false;
    if (lost) return false;
    return modem_lines ? dcd : true;
  }
};

namespace {

std::string PortName(int number) { return "COM" + std::to_string(number + 1); }

void MakeRaw(FossilDriver::Port& p, int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  p.saved_termios = t;
  p.termios_saved = true;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;  // DCD is watched by the driver, not the kernel
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void SetNonBlocking(int fd, int& saved) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  saved = flags;
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Accepts one telnet caller on host:port; -1 with a reason on failure.
int AcceptOneCaller(const std::string& setting, std::string& why) {
  std::string host = "127.0.0.1";
  std::string port = setting;
  const size_t colon = setting.rfind(':');
  if (colon != std::string::npos) {
    host = setting.substr(0, colon);
    port = setting.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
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
  bool watch_keys = g_give_up_hook && g_give_up_fd >= 0;
  std::string waiting = "Waiting for a telnet caller on " + host + ":" + port;
  if (watch_keys) waiting += " (Esc gives up)";
  if (!(g_notice_hook && g_notice_hook(waiting.c_str()))) {
    std::fputs((waiting + "\n").c_str(), stderr);  // now, not after the call
    std::fflush(stderr);
  }
  int caller = -1;
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {g_give_up_fd, POLLIN, 0}};
    // The flag is looked at with the signals held and the wait lets them in,
    // so a signal that comes just before the wait still ends it.
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_BLOCK, &held, &before);
    const int ready = g_hangup ? 0 : ppoll(fds, watch_keys ? 2 : 1, nullptr, &before);
    const int wait_errno = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = wait_errno;
    if (g_hangup) {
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
      } else if (g_give_up_hook()) {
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

FossilDriver::FossilDriver() { InstallLineSignalHandlers(); }

FossilDriver::~FossilDriver() { Shutdown(); }

bool FossilDriver::UsesStdout() {
  struct stat out {};
  const bool have_out = fstat(1, &out) == 0;
  // One terminal may be reached through several names and descriptors.
  auto is_stdout = [&](const struct stat& st) {
    if (!have_out) return false;
    if (S_ISCHR(out.st_mode) && S_ISCHR(st.st_mode)) return st.st_rdev == out.st_rdev;
    return st.st_dev == out.st_dev && st.st_ino == out.st_ino;
  };
  for (int n = 1; n <= 64; ++n) {
    const char* v = std::getenv(("FOSSIL_COM" + std::to_string(n)).c_str());
    if (!v) continue;
    const std::string value = v;
    if (value == "stdio" || value == "fd:0" || value == "fd:1") return true;
    if (value.rfind("listen:", 0) == 0) continue;
    struct stat st {};
    if (value.rfind("fd:", 0) == 0) {
      char* end = nullptr;
      const long fd = std::strtol(value.c_str() + 3, &end, 10);
      if (end != value.c_str() + 3 && *end == '\0' && fd >= 0 && fd <= 1 << 20 &&
          fstat(static_cast<int>(fd), &st) == 0 && is_stdout(st)) {
        return true;
      }
      continue;
    }
    if (stat(value.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && is_stdout(st)) return true;
  }
  return false;
}

FossilDriver::Port* FossilDriver::PortFor(uint16_t dx, bool create) {
  if (dx > 63) return nullptr;
  for (auto& p : ports_) {
    if (p->number == dx) return p.get();
  }
  if (!create) return nullptr;
  ports_.push_back(std::make_unique<Port>());
  ports_.back()->number = dx;
  return ports_.back().get();
}

namespace {

// Opens the port as its setting says; on failure the port stays dead and
// the reason is said once.
void OpenPort(FossilDriver::Port& p) {
  using Kind = FossilDriver::Port::Kind;
  p.opened = true;
  const std::string setting_name = "FOSSIL_COM" + std::to_string(p.number + 1);
  const char* env = std::getenv(setting_name.c_str());
  std::string value = env ? env : "/dev/ttyS" + std::to_string(p.number);
  std::string why;

  if (value == "stdio") {
    p.kind = Kind::kStdio;
    p.in_fd = 0;
    p.out_fd = 1;
    struct stat in {}, out {};
    if (fstat(0, &in) != 0 || fstat(1, &out) != 0) why = "standard input or output is closed";
  } else if (value.rfind("fd:", 0) == 0) {
    p.kind = Kind::kFd;
    char* end = nullptr;
    const long fd = std::strtol(value.c_str() + 3, &end, 10);
    if (end == value.c_str() + 3 || *end != '\0' || fd < 0 || fd > 1 << 20 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
      why = "no open descriptor " + value.substr(3);
    } else {
      p.in_fd = p.out_fd = static_cast<int>(fd);
    }
  } else if (value.rfind("listen:", 0) == 0) {
    p.kind = Kind::kListen;
    const int fd = AcceptOneCaller(value.substr(7), why);
    if (fd >= 0) {
      p.in_fd = p.out_fd = fd;
      p.close_at_end = true;
    }
  } else {
    p.kind = Kind::kTty;
    const int fd = open(value.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      why = "cannot open " + value + ": " + std::strerror(errno);
    } else if (!isatty(fd)) {
      why = value + " is not a terminal device";
      close(fd);
    } else {
      p.in_fd = p.out_fd = fd;
      p.close_at_end = true;
    }
  }

  if (!why.empty()) {
    p.kind = Kind::kDead;
    p.in_fd = p.out_fd = -1;
    SayOnStderr("FOSSIL " + PortName(p.number) + " (" + setting_name + "=" + value + "): " + why +
                "; the line is dead\n");
    return;
  }

  p.telnet = IsSocket(p.in_fd);
  if (isatty(p.in_fd)) {
    MakeRaw(p, p.in_fd);
    int lines = 0;
    // A pty answers TIOCMGET with an error: its carrier is the other side.
    if (ioctl(p.in_fd, TIOCMGET, &lines) == 0) {
      p.modem_lines = true;
      p.dcd = (lines & TIOCM_CD) != 0;
    }
  }
  SetNonBlocking(p.in_fd, p.saved_in_flags);
  if (p.out_fd != p.in_fd) SetNonBlocking(p.out_fd, p.saved_out_flags);
}

}  // namespace

namespace {

void QueueRaw(FossilDriver::Port& p, std::initializer_list<uint8_t> bytes) {
  if (p.output.empty()) p.output_since_ns = NowNs();
  for (uint8_t b : bytes) p.output.push_back(static_cast<char>(b));
}

void Negotiate(FossilDriver::Port& p, uint8_t verb, uint8_t opt) {
  switch (verb) {
    case kDo:
      if (WeOffer(opt)) {
        if (!p.local_on[opt] && !p.asked_local[opt]) QueueRaw(p, {kIac, kWill, opt});
        p.local_on[opt] = true;
      } else {
        QueueRaw(p, {kIac, kWont, opt});
      }
      p.asked_local[opt] = false;
      break;
    case kDont:
      if (p.local_on[opt] && !p.asked_local[opt]) QueueRaw(p, {kIac, kWont, opt});
      p.local_on[opt] = false;
      p.asked_local[opt] = false;
      break;
    case kWill:
      if (WeAccept(opt)) {
        if (!p.remote_on[opt] && !p.asked_remote[opt]) QueueRaw(p, {kIac, kDo, opt});
        p.remote_on[opt] = true;
      } else {
        QueueRaw(p, {kIac, kDont, opt});
      }
      p.asked_remote[opt] = false;
      break;
    case kWont:
      if (p.remote_on[opt] && !p.asked_remote[opt]) QueueRaw(p, {kIac, kDont, opt});
      p.remote_on[opt] = false;
      p.asked_remote[opt] = false;
      break;
    default:
      break;
  }
}

void OfferTelnetOptions(FossilDriver::Port& p) {
  // The door echoes, runs in character mode and sends 8-bit bytes.
  for (uint8_t opt : {kOptEcho, kOptSga, kOptBinary}) {
    QueueRaw(p, {kIac, kWill, opt});
    p.asked_local[opt] = true;
    p.local_on[opt] = true;
  }
  for (uint8_t opt : {kOptSga, kOptBinary}) {
    QueueRaw(p, {kIac, kDo, opt});
    p.asked_remote[opt] = true;
    p.remote_on[opt] = true;
  }
}

void Received(FossilDriver::Port& p, uint8_t b) {
  using Rx = FossilDriver::Port::Rx;
  if (!p.telnet) {
    p.input.push_back(b);
    return;
  }
  switch (p.rx) {
    case Rx::kData:
      if (b == kIac) {
        p.rx = Rx::kIac;
        return;
      }
      if (p.after_cr && (b == 0 || b == '\n')) {
        p.after_cr = false;  // CR NUL and CR LF are the caller's Enter
        return;
      }
      p.after_cr = b == '\r';
      p.input.push_back(b);
      return;
    case Rx::kIac:
      if (b == kIac) {
        p.after_cr = false;
        p.input.push_back(kIac);
        p.rx = Rx::kData;
      } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
        p.pending_verb = b;
        p.rx = Rx::kOption;
      } else if (b == kSb) {
        p.rx = Rx::kSb;
      } else {
        p.rx = Rx::kData;  // NOP, GA, AYT and the like carry nothing for the door
      }
      return;
    case Rx::kOption:
      Negotiate(p, p.pending_verb, b);
      p.rx = Rx::kData;
      return;
    case Rx::kSb:
      if (b == kIac) p.rx = Rx::kSbIac;
      return;
    case Rx::kSbIac:
      p.rx = b == kSe ? Rx::kData : Rx::kSb;
      return;
  }
}

}  // namespace

namespace {

// Errors that say the device is no longer there at all.
bool DeviceGone(int err) { return err == EIO || err == ENODEV || err == ENXIO; }

// Reads what the line has without waiting. Returns false when nothing came.
bool PumpPort(FossilDriver::Port& p) {
  p.last_pump_ns = NowNs();
  if (p.in_fd < 0 || p.lost) return false;
  if (p.modem_lines) {
    p.last_dcd_ns = p.last_pump_ns;
    int lines = 0;
    if (ioctl(p.in_fd, TIOCMGET, &lines) == 0) {
      p.dcd = (lines & TIOCM_CD) != 0;
    } else if (DeviceGone(errno)) {
      p.lost = true;  // a USB adapter pulled out: no DCD to read any more
      return false;
    }
  }
  bool got = false;
  uint8_t buf[4096];
  while (p.input.size() < kInputBufferLimit) {
    const ssize_t n = read(p.in_fd, buf, sizeof buf);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) Received(p, buf[i]);
      got = true;
      if (static_cast<size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n == 0) {
      // End of file: a pipe or socket closed by the other side. A real
      // serial port reads 0 only once the kernel has hung it up.
      p.lost = true;
      break;
    }
    if (errno == EINTR) continue;
    // EIO: hung up. A modem line keeps its DCD as the carrier, unless the
    // device itself has gone.
    if (errno != EAGAIN && errno != EWOULDBLOCK && (!p.modem_lines || DeviceGone(errno))) p.lost = true;
    break;
  }
  return got;
}

// Writes the output buffer; with a time limit in ms (-1: the stuck limit).
void WriteOut(FossilDriver::Port& p, uint64_t& write_calls, int limit_ms) {
  if (p.output.empty()) return;
  if (p.out_fd < 0 || p.lost) {
    p.output.clear();
    return;
  }
  if (g_hangup && limit_ms < 0) limit_ms = 1000;  // a last chance, not a hang
  size_t done = 0;
  int64_t last_progress = NowNs();
  const int64_t limit_ns = static_cast<int64_t>(limit_ms < 0 ? kStuckOutputMs : limit_ms) * 1000000LL;
  while (done < p.output.size()) {
    const ssize_t n = p.telnet ? send(p.out_fd, p.output.data() + done, p.output.size() - done, MSG_NOSIGNAL)
                               : write(p.out_fd, p.output.data() + done, p.output.size() - done);
    ++write_calls;
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress = NowNs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int64_t waited = NowNs() - last_progress;
      // A hang-up signal while the caller is not reading: give up soon.
      const int64_t allowed = g_hangup ? std::min<int64_t>(limit_ns, 1000000000LL) : limit_ns;
      if (waited >= allowed) {
        if (limit_ms < 0) p.lost = true;  // the caller stopped reading long ago
        break;
      }
      pollfd fd{p.out_fd, POLLOUT, 0};
      poll(&fd, 1, 50);
      if (fd.revents & (POLLERR | POLLHUP)) {
        if (!p.modem_lines) p.lost = true;
        break;
      }
      continue;
    }
    // EPIPE, EIO and the like: the other side is gone.
    if (!p.modem_lines) p.lost = true;
    break;
  }
  p.output.clear();
}

// Closes a caller's socket without losing the last screen: a close with
// unread input resets the connection, and a reset throws away what is still
// on its way. So the end is announced, the caller's late keys are read and
// dropped until everything sent has been acknowledged (or the caller hangs
// up, or the time is up), and only then is the socket closed.
void CloseGently(int fd) {
  shutdown(fd, SHUT_WR);
  const int64_t end = NowNs() + static_cast<int64_t>(g_hangup ? 1000 : kShutdownDrainMs) * 1000000LL;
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
    if (NowNs() >= end) break;
    pollfd in{fd, POLLIN, 0};
    poll(&in, 1, 10);
  }
  close(fd);
}

// On a caller's socket that the door does not close (an inherited one), the
// process's end may close it with the caller's keys unread, which resets the
// connection: wait until the caller has acknowledged what was sent. Its
// input is left alone; it may belong to whoever hands the line on.
void WaitUntilAcknowledged(int fd) {
#ifdef SIOCOUTQ
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  if (addr.ss_family != AF_INET && addr.ss_family != AF_INET6) return;  // no resets elsewhere
  const int64_t end = NowNs() + static_cast<int64_t>(g_hangup ? 1000 : kShutdownDrainMs) * 1000000LL;
  for (;;) {
    int unacknowledged = 0;
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0 || NowNs() >= end) return;
    pollfd gone{fd, 0, 0};  // only hang-ups and errors
    if (poll(&gone, 1, 10) > 0) return;
  }
#else
  (void)fd;
#endif
}

}  // namespace

void FossilDriver::Service(Registers& r) {
  Port* p = PortFor(r.dx, r.AH() == 0x04);
  const bool live = p && p->opened && p->kind != Port::Kind::kDead;
  switch (r.AH()) {
    case 0x04: {
      if (!p) {
        // Port 255 is what "COM0" (a local login) gives in a drop file; with
        // a speed beside it the door counts the call as remote. Say why the
        // line is dead instead of ending in silence.
        static bool said = false;
        if (!said) {
          SayOnStderr("FOSSIL: there is no serial port " + std::to_string(r.dx + 1) +
                      " (ports are COM1 to COM64): the line is dead\n");
        }
        said = true;
        r.ax = 0;
        break;
      }
      if (!p->opened) {
        OpenPort(*p);
        if (p->kind != Port::Kind::kDead && p->telnet) OfferTelnetOptions(*p);
      }
      if (p->kind == Port::Kind::kDead) {
        r.ax = 0;  // no driver answers for this port
      } else {
        r.ax = 0x1954;
        r.bx = 0x051B;  // revision 5, highest function 1Bh
      }
      break;
    }
    case 0x03: {
      uint8_t ah = 0x60;  // transmitter ready and empty: the buffer takes bytes
      uint8_t al = 0x08;
      if (live) {
        const int64_t now = NowNs();
        if (!p->output.empty() && now - p->output_since_ns >= kOutputAgeNs) WriteOut(*p, write_calls_, -1);
        if (p->input.empty() && now - p->last_pump_ns >= kPumpIntervalNs) PumpPort(*p);
        if (!p->input.empty()) ah |= 0x01;
        if (p->Carrier()) al |= 0x80;
      } else {
        ah = 0x80;  // time-out: nothing there
        al = 0;
      }
      r.SetAH(ah);
      r.SetAL(al);
      break;
    }
    case 0x01: {
      if (!live || !p->Carrier()) {
        r.SetAH(0x80);
        break;
      }
      const uint8_t b = r.AL();
      if (p->output.empty()) p->output_since_ns = NowNs();
      p->output.push_back(static_cast<char>(b));
      if (p->telnet && b == kIac) p->output.push_back(static_cast<char>(kIac));
      if (p->output.size() >= kOutputBufferSize) WriteOut(*p, write_calls_, -1);
      r.SetAH(0x60);
      break;
    }
    case 0x02: {
      // Waits for a byte as the driver does, but not past the end of the call.
      if (!live) {
        r.ax = 0x8000;
        break;
      }
      if (p->input.empty()) {
        WriteOut(*p, write_calls_, -1);
        PumpPort(*p);
      }
      while (p->input.empty() && p->Carrier()) {
        pollfd fd{p->in_fd, POLLIN, 0};
        poll(&fd, 1, 100);
        PumpPort(*p);
      }
      if (p->input.empty()) {
        r.ax = 0x8000;
        break;
      }
      r.SetAL(p->input.front());
      r.SetAH(0);
      p->input.pop_front();
      break;
    }
    case 0x05:
      // Release: the line stays open for the rest of the run; what is sent
      // goes out now.
      if (live) WriteOut(*p, write_calls_, -1);
      break;
    case 0x08:
      if (live) {
        WriteOut(*p, write_calls_, -1);
        if (p->kind == Port::Kind::kTty && p->Carrier() && p->modem_lines) tcdrain(p->out_fd);
      }
      break;
    case 0x0A:
      if (live) {
        PumpPort(*p);
        p->input.clear();
      }
      break;
    default:
      break;
  }
}

void FossilDriver::Flush() {
  for (auto& p : ports_) WriteOut(*p, write_calls_, -1);
}

void FossilDriver::AddInputFds(std::vector<pollfd>& fds) const {
  for (const auto& p : ports_) {
    if (p->in_fd >= 0 && !p->lost && p->kind != Port::Kind::kDead) fds.push_back(pollfd{p->in_fd, POLLIN, 0});
  }
}

bool FossilDriver::InputBuffered() const {
  for (const auto& p : ports_) {
    if (!p->input.empty()) return true;
  }
  return false;
}

void FossilDriver::Pump() {
  for (auto& p : ports_) {
    if (p->kind != Port::Kind::kDead) PumpPort(*p);
  }
}

void FossilDriver::NoteLinesQuiet() {
  const int64_t now = NowNs();
  for (auto& p : ports_) {
    if (p->kind == Port::Kind::kDead || p->lost) continue;
    if (p->modem_lines && now - p->last_dcd_ns >= kDcdIntervalNs) {
      PumpPort(*p);
    } else {
      p->last_pump_ns = now;
    }
  }
}

uint64_t FossilDriver::WriteCalls() const { return write_calls_; }

void FossilDriver::RestoreLinesNow() {
  for (auto& p : ports_) {
    if (p->termios_saved) tcsetattr(p->in_fd, TCSANOW, &p->saved_termios);
    if (p->saved_in_flags >= 0 && p->in_fd >= 0) fcntl(p->in_fd, F_SETFL, p->saved_in_flags);
    if (p->saved_out_flags >= 0 && p->out_fd >= 0) fcntl(p->out_fd, F_SETFL, p->saved_out_flags);
  }
}

void FossilDriver::Shutdown() {
  for (auto& p : ports_) {
    if (p->kind == Port::Kind::kDead) continue;
    WriteOut(*p, write_calls_, kShutdownDrainMs);
    if (p->termios_saved) {
      if (p->Carrier() && p->modem_lines) tcdrain(p->in_fd);
      tcsetattr(p->in_fd, TCSANOW, &p->saved_termios);
      p->termios_saved = false;
    }
    if (p->saved_in_flags >= 0) fcntl(p->in_fd, F_SETFL, p->saved_in_flags);
    if (p->saved_out_flags >= 0) fcntl(p->out_fd, F_SETFL, p->saved_out_flags);
    if (p->close_at_end) {
      if (p->telnet) CloseGently(p->in_fd);
      else close(p->in_fd);
    } else if (p->telnet && !p->lost) {
      WaitUntilAcknowledged(p->out_fd);
    }
    p->in_fd = p->out_fd = -1;
    p->kind = Port::Kind::kDead;
  }
}

}  // namespace pc
