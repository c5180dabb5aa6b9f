/*
 * Runs the door as a child process, with a pty as the caller's line and, if asked, a second one as
 * the sysop's terminal. A test types into the master sides, while the door's output gathers in
 * output_ and sysop_output_. The waiting methods keep reading as they wait, because a door writing
 * to a full pty would block. exit_status_ stays -2 until the child has been reaped; after that its
 * process number may belong to another process, so no signal is sent.
 */
#include "tests/support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "app/wall_config.h"

namespace {

// What is left on a pty's master side once the door has ended: all of it
// when no process holds the other side any more (a read then waits for the
// last bytes on their way, then fails), else what has come (at most a
// megabyte, should something the door left behind keep writing).
void ReadRest(int fd, std::string& into) {
  for (size_t total = 0; total < (size_t{1} << 20);) {
    pollfd p{fd, POLLIN, 0};
    // With the other side closed, poll reports the hang-up and the loop goes on to the read; it
    // returns 0 only while that side is still open and nothing waits.
    if (poll(&p, 1, 0) <= 0) return;
    char buf[8192];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
  }
}

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
}

}  // namespace

DoorProcess::DoorProcess(Options options) {
  if (options.binary.empty()) options.binary = QS_DOOR_BINARY;
  // Close-on-exec keeps the master side out of other programs the test starts; a copy held there
  // would keep the line up after HangUp.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
  const std::string slave_path = ptsname(master_);
  {
    // Raw before the door starts, so nothing between the two sides edits bytes.
    const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    MakeRaw(slave);
    close(slave);
  }

  if (options.sysop_terminal) {
    // Standard input and output go to the sysop's terminal here, so the door has to open the
    // caller's line by its path.
    options.line = "pty";
    sysop_master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sysop_master_ < 0 || grantpt(sysop_master_) != 0 || unlockpt(sysop_master_) != 0) {
      throw std::runtime_error("no pty");
    }
    sysop_slave_path_ = ptsname(sysop_master_);
    // A new pty reports a size of 0 by 0, so the door is given a 25 by 80 screen.
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(sysop_master_, TIOCSWINSZ, &ws);
  }
  // The environment is built from nothing, so the settings of whoever runs the tests do not reach
  // the door.
  std::vector<std::string> env_strings = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp",
                                          options.sysop_terminal ? "TERM=xterm" : "TERM=dumb", "LANG=C.UTF-8",
                                          // no sockets of test doors among the sysop's own
                                          "QS_MONITOR_DIR=off"};
  if (options.line == "stdio") {
    env_strings.push_back("FOSSIL_COM1=stdio");
  } else if (options.line == "pty") {
    env_strings.push_back("FOSSIL_COM1=" + slave_path);
  }
  // The "=" is part of the comparison, so naming TERM would not remove a variable such as
  // TERMINFO.
  for (const auto& [k, v] : options.env) {
    // A variable the test names replaces the default of the same name.
    std::erase_if(env_strings, [&k](const std::string& e) { return e.rfind(k + "=", 0) == 0; });
    env_strings.push_back(k + "=" + v);
  }

  std::vector<std::string> argv_strings = options.wrapper;
  argv_strings.push_back(options.binary.string());
  for (const auto& a : options.args) argv_strings.push_back(a);

  forked_at_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A new session has no controlling terminal yet, and only its leader may take one with
    // TIOCSCTTY below.
    setsid();
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    // Opened after the chdir, so the file lands in the door's own directory.
    const int err = open("door.stderr", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (options.file_size_limit > 0) {
      // An ignored signal stays ignored across exec, so this still holds in the door.
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
      rlimit lim{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (options.sysop_terminal) {
      const int tty = open(sysop_slave_path_.c_str(), O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(tty, 1);
      if (tty > 1) close(tty);
    } else if (options.line == "stdio") {
      const int slave = open(slave_path.c_str(), O_RDWR);
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      if (slave > 1) close(slave);
    } else {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (null > 1) close(null);
    }
    if (err >= 0) {
      dup2(err, 2);
      close(err);
    }
    close(master_);
    if (sysop_master_ >= 0) close(sysop_master_);
    // Clears close-on-exec, so that these descriptors stay open in the door.
    for (const int fd : options.inherit_fds) fcntl(fd, F_SETFD, 0);
    // The pointers lead into argv_strings and env_strings, which must stay unchanged until the
    // exec.
    std::vector<char*> argv;
    for (auto& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only if the exec failed. _exit skips the exit handlers and the buffered output
    // copied from the test program.
    _exit(127);
  }
}

DoorProcess::~DoorProcess() {
  if (exit_status_ == -2 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (sysop_master_ >= 0) close(sysop_master_);
}

void DoorProcess::DrainSysop(int timeout_ms) {
  if (sysop_master_ < 0) return;
  pollfd fd{sysop_master_, POLLIN, 0};
  while (poll(&fd, 1, timeout_ms) > 0) {
    char buf[8192];
    const ssize_t n = read(sysop_master_, buf, sizeof buf);
    if (n <= 0) break;
    sysop_output_.append(buf, static_cast<size_t>(n));
    // Only the first read waits; after it the loop takes what is already there.
    timeout_ms = 0;
  }
}

void DoorProcess::SysopType(const std::string& bytes) {
  if (sysop_master_ >= 0 && write(sysop_master_, bytes.data(), bytes.size()) < 0) return;
}

bool DoorProcess::SysopWaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  return SysopWaitUntil([&](const std::string& output) { return output.find(text) != std::string::npos; }, timeout);
}

bool DoorProcess::SysopWaitUntil(const std::function<bool(const std::string& sysop_output)>& done,
                                 std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock and on all output since the start, so text that came
  // earlier counts at once.
  while (!done(sysop_output_)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    DrainSysop(20);
    // Keeps the caller's line moving too, or the door could block there and never reach the
    // sysop's output.
    ReadFor(std::chrono::milliseconds(1));
  }
  return true;
}

bool DoorProcess::SysopTerminalRestored() const {
  if (sysop_slave_path_.empty()) return true;
  // O_NOCTTY keeps the terminal from becoming the test program's own.
  const int fd = open(sysop_slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  termios t{};
  const bool ok = tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  close(fd);
  return ok;
}

void DoorProcess::Type(const std::string& bytes) {
  size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    // A pty may take only part of the bytes, so the rest is offered again.
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

std::string DoorProcess::ReadFor(std::chrono::milliseconds timeout) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (master_ >= 0) {
    DrainSysop(0);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{master_, POLLIN, 0};
    const int r = poll(&fd, 1, static_cast<int>(left.count()));
    if (r <= 0) break;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the door has closed its side
    got.append(buf, static_cast<size_t>(n));
    // Return as soon as a burst has been read; callers loop as they need.
    if (n < static_cast<ssize_t>(sizeof buf)) {
      pollfd more{master_, POLLIN, 0};
      // A short read followed by 5 ms of silence ends the burst; a full buffer goes straight round
      // again.
      if (poll(&more, 1, 5) <= 0) break;
    }
  }
  output_ += got;
  return got;
}

bool DoorProcess::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Slices of at most 50 ms let the text be looked for again soon after it arrives.
    const std::string got = ReadFor(std::min(left, std::chrono::milliseconds(50)));
    // Wait has already collected the door's last output, so there is no point in using up the
    // timeout.
    if (got.empty() && exit_status_ != -2) return output_.find(text) != std::string::npos;
  }
  return true;
}

void DoorProcess::HangUp() {
  if (master_ >= 0) close(master_);
  // The -1 makes the other methods pass over the line from now on.
  master_ = -1;
}

void DoorProcess::Signal(int sig) {
  if (pid_ > 0 && exit_status_ == -2) kill(pid_, sig);
}

int DoorProcess::Wait(std::chrono::milliseconds timeout) {
  if (exit_status_ != -2) return exit_status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // An end by signal is reported as 128 plus its number, as shells do: SIGTERM, 15, gives 143.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Its last words (a farewell, the terminal put back) are kept too.
      if (master_ >= 0) ReadRest(master_, output_);
      if (sysop_master_ >= 0) ReadRest(sysop_master_, sysop_output_);
      return exit_status_;
    }
    // Tested after waitpid, so a door that has already ended is reported properly even with a
    // timeout of zero. A door killed here is stored as -1.
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exit_status_ = -1;
      return -1;
    }
    // Keep the line drained so the door never blocks on a full pty.
    DrainSysop(0);
    if (master_ >= 0) {
      ReadFor(std::chrono::milliseconds(10));
    } else {
      usleep(10000);
    }
  }
}

namespace {

class DoorCopy {
 public:
  DoorCopy() {
    namespace fs = std::filesystem;
    // mkdtemp writes the name it chose over the X's and makes the directory for its owner alone,
    // hence the chmod further down.
    std::string dir = (fs::temp_directory_path() / "qs-door-XXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    dir_ = dir;
    std::error_code ec;
    const fs::path binary = dir_ / "quipstack";
    fs::copy_file(QS_DOOR_BINARY, binary, ec);
    // Root's, open to enter and run, written by nobody else.
    if (ec || chmod(dir_.c_str(), 0755) != 0 || chmod(binary.c_str(), 0755) != 0) return;
    // Set only when every step has worked; an empty path sends DoorBinaryForAnyUser back to the
    // built binary.
    binary_ = binary;
  }
  ~DoorCopy() {
    // A forked child that leaves through exit() must not take it away.
    std::error_code ec;
    if (getpid() == owner_ && !dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& Binary() const { return binary_; }

 private:
  pid_t owner_ = getpid();
  std::filesystem::path dir_;
  std::filesystem::path binary_;
};

}  // namespace

std::filesystem::path DoorBinaryForAnyUser() {
  // Copied at the first call, shared by later ones and removed when the test program ends.
  static const DoorCopy copy;
  return copy.Binary().empty() ? std::filesystem::path(QS_DOOR_BINARY) : copy.Binary();
}

void WriteTestConfig(const std::filesystem::path& dir, bool pipe_codes, int line_count, const std::string& title,
                     const std::string& ask, const std::string& heading) {
  WallConfig c;
  c.Title = title;
  c.AskText = ask;
  c.InputHeading = heading;
  c.PromptChar = '>';
  c.PipeCodes = pipe_codes;
  // LineCount holds 16 bits, so line_count must lie within -32768 to 32767.
  c.LineCount = static_cast<int16_t>(line_count);
  c.LineColour = 11;
  // The stream is a temporary, closed at the end of this statement, so the file is complete when
  // the function returns.
  std::ofstream(dir / "quipstak.cfg", std::ios::binary) << EncodeWallConfig(c);
}
