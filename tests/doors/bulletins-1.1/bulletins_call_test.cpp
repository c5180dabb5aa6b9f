// The bulletin door as a BBS runs it: a program on a pty whose standard
// input and output are the caller's line. The caller reads its screens,
// types keys, and the door ends with exit code 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Caller {
 public:
  explicit Caller(const fs::path& dir) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("FOSSIL_COM1", "stdio", 1);
      execl(BULLETINS_BINARY, BULLETINS_BINARY, "/1", "/38400", "Jane", "Caller", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Caller() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool Started() const { return pid_ > 0; }

  // Reads what the door sends until the text has come (true) or the time
  // has passed or the line is closed (false).
  bool WaitFor(const std::string& text, std::chrono::seconds within = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (seen_.find(text, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until || !ReadSome(100)) return false;
    }
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Reads to the end of the line and waits for the door: its exit code, or
  // -1 when it did not end by itself within ten seconds.
  int ExitCode() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      ReadSome(50);
    }
    reaped_ = true;
    while (ReadSome(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Seen() const { return seen_; }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return timeout_ms > 0;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;  // EIO once the door has closed the pty
    seen_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  std::string seen_;
  size_t from_ = 0;
};

TEST(BulletinsCall, CallerReadsABulletinPagesOnAndLeaves) {
  const fs::path dir = fs::temp_directory_path() / ("bulletins-call-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(BULLETINS_SAMPLE_DIR)) {
    fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  {
    Caller caller(dir);
    ASSERT_TRUE(caller.Started());
    ASSERT_TRUE(caller.WaitFor("1  The news of the week")) << caller.Seen();
    ASSERT_TRUE(caller.WaitFor("Read which (1-2, Q to quit)?")) << caller.Seen();
    caller.Type("2");
    ASSERT_TRUE(caller.WaitFor("Rule 21:")) << caller.Seen();
    ASSERT_TRUE(caller.WaitFor("-- More --")) << caller.Seen();
    caller.Type("\x12");  // Ctrl-R: the page is sent again
    ASSERT_TRUE(caller.WaitFor("Rule 21:")) << caller.Seen();
    // A key typed while the repaint goes out is dropped with it, and the
    // door lets the keys go just after the question is back, which the
    // caller cannot see: the caller presses again while the next page has
    // not come (an extra key is taken by the end's prompt, or by the menu,
    // which does nothing with it).
    ASSERT_TRUE(caller.WaitFor("-- More --")) << caller.Seen();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool next_page = false;
    while (!next_page && std::chrono::steady_clock::now() < until) {
      caller.Type(" ");
      next_page = caller.WaitFor("Rule 30:", std::chrono::seconds(2));
    }
    ASSERT_TRUE(next_page) << caller.Seen();
    ASSERT_TRUE(caller.WaitFor("-- End --")) << caller.Seen();
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitFor("Read which")) << caller.Seen();
    caller.Type("q");
    ASSERT_TRUE(caller.WaitFor("Thanks for reading, Jane.")) << caller.Seen();
    EXPECT_EQ(caller.ExitCode(), 0);
  }
  fs::remove_all(dir);
}

}  // namespace
