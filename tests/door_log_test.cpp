// The door's log for the sysop, as a whole door writes it: the file QS_LOG
// names is opened as carefully as the door's other files, the log's lines
// never reach the caller whichever descriptor the caller's line is, and a
// door that waited for a caller who never came says so instead of logging a
// call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/door_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kBbsUser = 61011;  // runs the door
constexpr uid_t kPlanter = 61012;  // in the BBS's group, may write the log's directory
constexpr gid_t kBbsGroup = 61010;

class DoorLogTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTestConfig(dir_, false, 3); }

  // A local call that answers No; the door's exit code.
  int LocalCall(DoorProcess::Options o) {
    DoorProcess door(std::move(o));
    if (door.WaitFor("Yes", 5s)) door.Type("n");
    return door.Wait(10s);
  }
  DoorProcess::Options Local() const {
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/2400", "Ann"};
    o.env = {{"QS_LOG", log_.string()}};
    return o;
  }
  std::string Stderr() const { return ReadWholeFile(dir_ / "door.stderr"); }

  ScratchDir scratch_{"qs-door-log"};
  const fs::path dir_ = scratch_.Path();
  const fs::path log_ = dir_ / "door.log";
};

TEST_F(DoorLogTest, ALogThatIsNoRegularFileIsRefusedInOneLineAndTheCallGoesOn) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"a FIFO nobody reads", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(log_);
    fs::remove(dir_ / "door.stderr");
    c.make(log_);
    EXPECT_EQ(LocalCall(Local()), 0) << Stderr();
    const std::string err = Stderr();
    size_t said = 0;
    for (size_t at = err.find("the log "); at != std::string::npos; at = err.find("the log ", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << err;
    EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
    EXPECT_NE(err.find("call ended: answered N"), std::string::npos) << "the rest is logged on standard error\n" << err;
  }
}

TEST_F(DoorLogTest, ANewLogIsForTheDoorsUserAlone) {
  DoorProcess::Options o = Local();
  o.wrapper = {"sh", "-c", "umask 000; exec \"$@\"", "sh"};
  ASSERT_EQ(LocalCall(o), 0) << Stderr();
  struct stat st {};
  ASSERT_EQ(stat(log_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadWholeFile(log_).find("call started: node 0, caller Ann"), std::string::npos);
}

// In a log directory the BBS's group may write, a member links the log to
// the BBS user's start-up file: a caller's name in the call-start line would
// then be run at that user's next login.
TEST_F(DoorLogTest, AnotherUsersLinkAnywhereOnTheLogsPathIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
  if (system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  const fs::path home = dir_ / "home";
  fs::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), kBbsUser, kBbsGroup), 0);
  const fs::path profile = home / ".profile";
  std::ofstream(profile) << "# the BBS user's own\n";
  ASSERT_EQ(chown(profile.c_str(), kBbsUser, kBbsGroup), 0);
  ASSERT_EQ(chown((dir_ / "quipstak.cfg").c_str(), kBbsUser, kBbsGroup), 0);
  ASSERT_EQ(chown(dir_.c_str(), 0, kBbsGroup), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0775), 0);

  struct Case {
    const char* what;
    fs::path link;     // the planter's, to where_to
    fs::path where_to;
    fs::path log;      // what QS_LOG names
    bool own_link_below;  // dir_/logs is the BBS user's own link to home
  };
  const Case cases[] = {
      {"the log's own name", log_, profile, log_, false},
      {"a directory on the way", dir_ / "logs", home, dir_ / "logs" / ".profile", false},
      {"a directory further up", dir_ / "up", dir_, dir_ / "up" / "logs" / ".profile", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(c.link);
    fs::create_symlink(c.where_to, c.link);
    ASSERT_EQ(lchown(c.link.c_str(), kPlanter, kBbsGroup), 0);
    if (c.own_link_below) {
      // Only the link above the user's own is the planter's.
      fs::remove(dir_ / "logs");
      fs::create_symlink(home, dir_ / "logs");
      ASSERT_EQ(lchown((dir_ / "logs").c_str(), kBbsUser, kBbsGroup), 0);
    }

    DoorProcess::Options o = Local();
    o.env["QS_LOG"] = c.log.string();
    o.args = {"/1", "/2400", "$(id)"};
    o.binary = DoorBinaryForAnyUser();
    o.wrapper = {"setpriv", "--reuid=" + std::to_string(kBbsUser), "--regid=" + std::to_string(kBbsGroup),
                 "--clear-groups", "--"};
    EXPECT_EQ(LocalCall(o), 0) << Stderr();
    EXPECT_EQ(ReadWholeFile(profile), "# the BBS user's own\n");
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_NE(Stderr().find(c.link.string() + " is a symbolic link of user 61012, which the door does not follow"),
              std::string::npos)
        << Stderr();
    fs::remove(c.link);
  }
}

// A BBS that hands the caller's socket over as the door's descriptor 2:
// standard error is then the caller's line, and the log's lines must not
// go there, not even those said before the drop file was read.
TEST_F(DoorLogTest, ACallersSocketOnStandardErrorGetsNoneOfTheLog) {
  const int listener = ListenOnLoopback();
  ASSERT_GE(listener, 0);
  const int caller = ConnectToLoopback(LoopbackPortOf(listener));
  const int door_side = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  ASSERT_GE(door_side, 0);
  const fs::path node = dir_ / "node1";
  fs::create_directory(node);
  {
    std::ofstream out(node / "door32.sys", std::ios::binary);
    for (const char* line : {"2", "2", "38400", "Test BBS", "12", "Real Name", "DARKSTAR", "100", "30", "1", "1"}) {
      out << line << "\r\n";
    }
  }
  DoorProcess::Options o;
  o.directory = dir_;
  o.args = {"/D" + node.string()};
  o.line = "none";
  o.inherit_fds = {door_side};
  o.wrapper = {"sh", "-c", "exec \"$@\" 2>&" + std::to_string(door_side), "sh"};
  o.env = {{"QS_LOG", log_.string()}};
  DoorProcess door(o);
  close(door_side);

  std::string seen;
  const auto read_until = [&](const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      char buf[4096];
      const ssize_t n = recv(caller, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) seen.append(buf, static_cast<size_t>(n));
      if (n == 0) break;
      if (n < 0) std::this_thread::sleep_for(5ms);
    }
    return seen.find(text) != std::string::npos;
  };
  ASSERT_TRUE(read_until("Yes")) << seen;
  ASSERT_EQ(send(caller, "n", 1, 0), 1);
  EXPECT_EQ(door.Wait(10s), 0);
  read_until("\x01never");  // everything until the door closed the line
  close(caller);
  EXPECT_EQ(seen.find("call started"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("quipstack["), std::string::npos) << seen;
  const std::string log = ReadWholeFile(log_);
  EXPECT_NE(log.find("call started: node 1, caller Darkstar"), std::string::npos) << log;
  EXPECT_NE(log.find("call ended: answered N"), std::string::npos) << log;
}

// A door on a listening port that the sysop stops before anyone called.
TEST_F(DoorLogTest, ADoorThatNeverGotACallerLogsNoCall) {
  struct Case {
    const char* what;
    bool sysop_terminal;  // Esc there gives up; else SIGTERM ends the wait
  };
  const Case cases[] = {{"SIGTERM, headless", false}, {"Esc on the sysop's screen", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(log_);
    fs::remove(dir_ / "door.stderr");
    DoorProcess::Options o = Local();
    o.args = {"/1", "/38400", "Nobody", "Calls"};
    o.line = "none";
    o.env["FOSSIL_COM1"] = "listen:127.0.0.1:" + std::to_string(FreePort());
    o.sysop_terminal = c.sysop_terminal;
    DoorProcess door(o);
    // The sysop's screen says it first, then the log: the log is waited for.
    if (c.sysop_terminal) ASSERT_TRUE(door.SysopWaitFor("Waiting for a telnet caller", 30s));
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (ReadWholeFile(log_).find("Waiting for a telnet caller") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(5ms);
    }
    const std::string waiting = ReadWholeFile(log_);
    ASSERT_NE(waiting.find("Waiting for a telnet caller on 127.0.0.1:"), std::string::npos)
        << waiting << ReadWholeFile(dir_ / "door.stderr");
    if (c.sysop_terminal) {
      door.SysopType("\x1b");
    } else {
      door.Signal(SIGTERM);
    }
    EXPECT_NE(door.Wait(30s), -1) << "the door did not end";
    const std::string log = ReadWholeFile(log_);
    EXPECT_EQ(log.find("call started"), std::string::npos) << log;
    EXPECT_EQ(log.find("call ended"), std::string::npos) << log;
    EXPECT_NE(log.find("no caller came"), std::string::npos) << log;
    EXPECT_EQ(log.find("no call:"), std::string::npos) << "one ending, said once\n" << log;
  }
}

// A line that never opened is no call: the log says so and why, and the
// door ends with the exit code a BBS can tell from every ending of a call.
TEST_F(DoorLogTest, ALineThatNeverOpenedLogsNoCallAndEndsWithItsOwnExitCode) {
  const int taken = ListenOnLoopback();
  ASSERT_GE(taken, 0);
  const std::string in_use = "listen:127.0.0.1:" + std::to_string(LoopbackPortOf(taken));
  struct Case {
    std::string line;  // FOSSIL_COM1
    const char* why;
  };
  const Case cases[] = {
      {"/dev/ttyS9-not-here", "cannot open /dev/ttyS9-not-here: No such file or directory"},
      {in_use, "Address already in use"},
      {"listen:70000", "\"70000\" is no port number (1 to 65535)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(log_);
    DoorProcess::Options o = Local();
    o.args = {"/1", "/38400", "Ann"};
    o.line = "none";
    o.env["FOSSIL_COM1"] = c.line;
    DoorProcess door(o);
    EXPECT_EQ(door.Wait(10s), 69);
    const std::string log = ReadWholeFile(log_);
    const std::string no_call = "no call: the caller's line never opened (FOSSIL COM1 (FOSSIL_COM1=" + c.line + "): ";
    const size_t said = log.find(no_call);
    ASSERT_NE(said, std::string::npos) << log;
    const std::string rest = log.substr(said + no_call.size());
    EXPECT_NE(rest.find(c.why), std::string::npos) << log;
    EXPECT_NE(rest.find("); exit code 69\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("call started"), std::string::npos) << log;
    EXPECT_EQ(log.find("call ended"), std::string::npos) << log;
  }
  close(taken);
}

// The sysop's terminal shows the wait for a telnet caller while it lasts;
// once the call is over it is not said there again.
TEST_F(DoorLogTest, TheWaitForATelnetCallerIsNotSaidAgainAfterTheCall) {
  const int port = FreePort();
  DoorProcess::Options o = Local();
  o.args = {"/1", "/38400", "Ann"};
  o.line = "none";
  o.env["FOSSIL_COM1"] = "listen:127.0.0.1:" + std::to_string(port);
  o.sysop_terminal = true;
  o.wrapper = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};  // standard error on the sysop's terminal too
  DoorProcess door(o);
  ASSERT_TRUE(door.SysopWaitFor("Waiting for a telnet caller", 5s));
  const int caller = ConnectToLoopback(port);
  ASSERT_GE(caller, 0);
  std::string seen;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (seen.find("Yes") == std::string::npos && std::chrono::steady_clock::now() < end) {
    char buf[4096];
    const ssize_t n = recv(caller, buf, sizeof buf, 0);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(seen.find("Yes"), std::string::npos);
  ASSERT_EQ(send(caller, "n", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(door.Wait(10s), 0);
  close(caller);
  const std::string& sysop = door.SysopOutput();
  const size_t first = sysop.find("Waiting for a telnet caller");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sysop.find("Waiting for a telnet caller", first + 1), std::string::npos) << testing::PrintToString(sysop);
  EXPECT_NE(ReadWholeFile(log_).find("Waiting for a telnet caller"), std::string::npos) << "the log keeps it";
}

}  // namespace
