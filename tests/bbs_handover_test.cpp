// The built door started as today's BBS packages start it: a small BBS in
// the test takes a caller's telnet connection, writes DOOR32.SYS into the
// node's directory and runs the door with /D<that directory> and the
// caller's socket inherited; or the door connects to a port the BBS opened.
// Several nodes share one wall, and a line that cannot be had ends the door
// with a message instead of a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOldWall = "First line\r\nSecond line\r\n";
const std::string kCredit = "Quipstack v1.1 written by ";
const std::string kField = "\xF9\xF9\xF9";

// A listening socket on a free loopback port.
struct Listener {
  int fd = ListenOnLoopback();
  int port = LoopbackPortOf(fd);
  ~Listener() { close(fd); }
  // The next caller, or -1 when none came in time.
  int Accept(std::chrono::milliseconds timeout) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

// One side of a connection, read as a caller reads it.
class Caller {
 public:
  explicit Caller(int fd) : fd_(fd) {}
  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (seen_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return seen_.find(text) != std::string::npos;
      seen_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& Seen() const { return seen_; }

 private:
  int fd_;
  std::string seen_;
};

// Debian's telnet client as the caller, on a pty of its own.
class TelnetCaller {
 public:
  explicit TelnetCaller(int port) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      execl("/usr/bin/telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    screen_ = std::make_unique<Caller>(master_);
  }
  ~TelnetCaller() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Caller& Screen() { return *screen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::unique_ptr<Caller> screen_;  // owns the pty's master
};

class BbsHandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(wall_, false, 40);
    std::ofstream(wall_ / "quipstak.dat", std::ios::binary) << kOldWall;
  }

  // What the BBS writes for a node: comm type, handle, the caller's names,
  // 30 minutes, ANSI, the node number.
  fs::path WriteDoor32(int node, int comm_type, const std::string& handle, const std::string& alias) {
    const fs::path dir = scratch_.Path() / ("node" + std::to_string(node));
    fs::create_directories(dir);
    std::ofstream out(dir / "door32.sys", std::ios::binary);
    for (const std::string& line : {std::to_string(comm_type), handle, std::string("38400"),
                                    std::string("Test BBS 1.0"), std::string("12"), std::string("Real Name"),
                                    alias, std::string("100"), std::string("30"), std::string("1"),
                                    std::to_string(node)}) {
      out << line << "\r\n";
    }
    return dir;
  }

  // Runs the door for a node as the BBS does, handing over `socket`.
  std::unique_ptr<DoorProcess> StartDoor(const fs::path& node_dir, std::vector<int> inherit = {},
                                         std::map<std::string, std::string> env = {}) {
    DoorProcess::Options o;
    o.directory = wall_;
    o.args = {"/D" + node_dir.string()};
    o.line = "none";
    o.inherit_fds = std::move(inherit);
    o.env = std::move(env);
    return std::make_unique<DoorProcess>(o);
  }

  // The caller adds a line; true when the door ended with 0 soon after the
  // line was stored: well before the five seconds a door that waited out
  // the line's drain would take, however busy the machine.
  bool AddLine(Caller& caller, DoorProcess& door, const std::string& text) {
    if (!caller.WaitFor("Yes", 10s)) return false;
    caller.Type("y");
    if (!caller.WaitFor(kField, 5s)) return false;
    caller.Type(text + "\r");
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (Wall().find(text + "\r\n") == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return door.Wait(4s) == 0;
  }

  std::string Wall() const { return ReadWholeFile(wall_ / "quipstak.dat"); }
  std::string Log() const { return ReadWholeFile(wall_ / "door.stderr"); }

  ScratchDir scratch_{"qs-bbs"};
  const fs::path wall_ = [this] {
    fs::create_directories(scratch_.Path() / "wall");
    return scratch_.Path() / "wall";
  }();
};

TEST_F(BbsHandoverTest, ATelnetCallerHandedOverAsASocketInDoor32Sys) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "/usr/bin/telnet is missing";
  Listener bbs;
  TelnetCaller caller(bbs.port);
  const int socket = bbs.Accept(5s);
  ASSERT_GE(socket, 0);
  const fs::path node = WriteDoor32(1, 2, std::to_string(socket), "DARKSTAR");
  auto door = StartDoor(node, {socket});
  close(socket);  // the door holds the caller now
  ASSERT_TRUE(AddLine(caller.Screen(), *door, "Handed over by the BBS")) << caller.Screen().Seen();
  EXPECT_NE(caller.Screen().Seen().find("First line"), std::string::npos) << "the caller saw the wall";
  EXPECT_EQ(Wall(), kOldWall + "Handed over by the BBS\r\n");
}

// The BBS opened a port for the door and does the telnet itself: raw bytes
// both ways. The sysop's setting wins over the handle of the drop file.
TEST_F(BbsHandoverTest, TheDoorConnectsToAPortTheBbsOpened) {
  Listener bbs;
  const fs::path node = WriteDoor32(2, 2, "99", "DARKSTAR");
  auto door = StartDoor(node, {}, {{"FOSSIL_COM1", "connect:" + std::to_string(bbs.port)}});
  const int socket = bbs.Accept(5s);
  ASSERT_GE(socket, 0);
  Caller caller(socket);
  ASSERT_TRUE(AddLine(caller, *door, "Through the BBS's port")) << caller.Seen() << Log();
  EXPECT_EQ(caller.Seen().find("\xFF\xFB"), std::string::npos) << "no telnet from the door";
  EXPECT_EQ(Wall(), kOldWall + "Through the BBS's port\r\n");
}

TEST_F(BbsHandoverTest, TenNodesAtOnceShareOneWall) {
  Listener bbs;
  std::vector<std::unique_ptr<Caller>> callers;
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int n = 1; n <= 10; ++n) {
    const int client = ConnectToLoopback(bbs.port);
    ASSERT_GE(client, 0);
    callers.push_back(std::make_unique<Caller>(client));
    const int socket = bbs.Accept(5s);
    ASSERT_GE(socket, 0);
    doors.push_back(StartDoor(WriteDoor32(n, 2, std::to_string(socket), "CALLER " + std::to_string(n)), {socket}));
    close(socket);
  }
  for (auto& c : callers) ASSERT_TRUE(c->WaitFor("Yes", 10s)) << c->Seen();
  for (auto& c : callers) c->Type("y");
  for (auto& c : callers) ASSERT_TRUE(c->WaitFor(kField, 10s));
  for (size_t i = 0; i < callers.size(); ++i) callers[i]->Type("Line from node " + std::to_string(i + 1) + "\r");
  for (auto& d : doors) EXPECT_EQ(d->Wait(10s), 0);
  const std::string wall = Wall();
  EXPECT_EQ(wall.rfind(kOldWall, 0), 0u);
  for (int n = 1; n <= 10; ++n) {
    EXPECT_NE(wall.find("Line from node " + std::to_string(n) + "\r\n"), std::string::npos) << n;
  }
  EXPECT_EQ(std::count(wall.begin(), wall.end(), '\n'), 12);
}

// A line that cannot be had: the door says why in its log and ends at once
// with 0, leaving the wall as it was.
TEST_F(BbsHandoverTest, ALineThatCannotBeHadEndsTheDoorWithItsMessage) {
  const fs::path regular = scratch_.Path() / "not-a-socket";
  std::ofstream(regular) << "x";
  const int file = open(regular.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);
  int unused_port = 0;
  {
    Listener gone;  // closed again at once: nothing listens there
    unused_port = gone.port;
  }
  struct Case {
    const char* what;
    std::string handle;
    std::vector<int> inherit;
    std::map<std::string, std::string> env;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a handle that is no number", "COM1", {}, {}, "gives no descriptor number"},
      {"a closed descriptor", "250", {}, {}, "descriptor 250 is not open"},
      {"a regular file", std::to_string(file), {file}, {}, "is a regular file, not the caller's telnet socket"},
      {"a refused connect:", "0", {}, {{"FOSSIL_COM1", "connect:" + std::to_string(unused_port)}}, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(wall_ / "door.stderr");
    auto door = StartDoor(WriteDoor32(3, 2, c.handle, "DARKSTAR"), c.inherit, c.env);
    EXPECT_EQ(door->Wait(3s), 69) << "no call happened";
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
    EXPECT_NE(Log().find("the line is dead"), std::string::npos) << Log();
    EXPECT_EQ(Wall(), kOldWall);
  }
  close(file);
}

}  // namespace
