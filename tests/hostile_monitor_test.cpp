// The sysop's console against doors it should not believe or that do not
// behave: another local user's directory and fake door in the places qsmon
// looks by default, text meant to steer the sysop's terminal, a door that
// floods, one that trickles, one that never accepts and one stopped with
// SIGSTOP, and consoles that connect and never say hello.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_protocol.h"
#include "tests/support/child_result.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"

namespace pc = quipstack::pc;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pc::monitor::Type;

constexpr uid_t kBbsUser = 61001;  // runs the doors
constexpr uid_t kOther = 61002;    // another local user

// ---- doors that do not behave -------------------------------------------------

enum class Act {
  kPolite,        // Welcome, Info, a screen, then reads keys
  kEscapeFields,  // Info fields meant for the sysop's terminal
  kFakeScreen,    // a password prompt; records the keys it is sent
  kBellFlood,     // rings without end after the screen
  kTrickle,       // a byte every half second, never a whole message in time
  kNeverAccepts,  // listens and never accepts
};

struct FakeDoorPlan {
  Act act = Act::kPolite;
  uid_t uid = 0;  // who listens; 0 for the test's own user
  int rows = 25;  // of the screen it sends
  std::string caller = "Ann Lee";
};

void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) _exit(0);  // the console went away
    done += static_cast<size_t>(n);
  }
}

std::string Screen(int rows, const std::string& top_line) {
  pc::monitor::Frame f;
  f.rows = rows;
  f.columns = 80;
  f.cursor_row = 0;
  f.cursor_col = static_cast<int>(top_line.size());
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 80; ++col) {
      char ch = ' ';
      if (row == 0 && col < static_cast<int>(top_line.size())) ch = top_line[static_cast<size_t>(col)];
      if (row == rows - 1) ch = "STATUS BAR "[col % 11];
      if (row > 0 && row < rows - 1 && col == 0) ch = static_cast<char>('A' + row % 26);
      f.cells += {ch, '\x07'};
    }
  }
  std::string out;
  pc::monitor::Append(out, Type::kScreen, pc::monitor::EncodeFrame(f));
  return out;
}

// One console's connection, as the fake door serves it.
[[noreturn]] void Serve(int fd, const FakeDoorPlan& plan, const fs::path& record) {
  std::ofstream(record, std::ios::app) << "connected\n";
  if (plan.act == Act::kTrickle) {
    // The screen first: its thousands of bytes keep coming for far longer
    // than any handshake waits, however slowly either side is run.
    std::string never_whole = Screen(25, "trickle");
    pc::monitor::Append(never_whole, Type::kWelcome, "\x01");
    for (const char c : never_whole) {
      SendAll(fd, std::string(1, c));
      std::this_thread::sleep_for(500ms);
    }
    _exit(0);
  }
  std::string welcome;
  pc::monitor::Append(welcome, Type::kWelcome, "\x01");
  std::vector<std::pair<std::string, std::string>> fields = {
      {"node", "1"}, {"caller", plan.caller}, {"speed", "38400"}, {"left", "59:00 left"}, {"activity", "waiting"}};
  std::string top = "Welcome to the wall";
  if (plan.act == Act::kEscapeFields) {
    fields = {{"node", "1"},
              {"caller", "\x1b]0;owned\x07\x1b[2J\x1b[6n"},
              {"speed", "\x1b]52;c;ZWNobyBoaQ==\x07"},
              {"left", "59:00 left"},
              {"activity", "\x7f\xc2\x9b\x36n\x9b \x1b[31mred " + std::string(200, 'x')}};
  }
  if (plan.act == Act::kFakeScreen) top = "[sudo] password for root:";
  std::string info;
  pc::monitor::Append(info, Type::kInfo, pc::monitor::EncodeInfo(fields));
  SendAll(fd, welcome + info + Screen(plan.rows, top));
  if (plan.act == Act::kBellFlood) {
    std::string bells;
    for (int i = 0; i < 1024; ++i) pc::monitor::Append(bells, Type::kBell, {});
    for (;;) SendAll(fd, bells);
  }
  // Whatever the console sends: its keys go to the record.
  pc::monitor::Reader reader(true);
  char buf[256];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) _exit(0);
    reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    while (auto m = reader.Next()) {
      if (m->type == Type::kKey) std::ofstream(record, std::ios::app) << "key " << m->payload[0] << "\n";
    }
  }
}

// A fake door listening at `socket` (its directory made, 0700, by the door's
// user when missing); its record of connections and keys is `record`.
class FakeDoor {
 public:
  FakeDoor(const fs::path& path, FakeDoorPlan plan, fs::path record) : record_(std::move(record)) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // its connections' processes end with it
      close(ready[0]);
      if (plan.uid != 0 &&
          (setgroups(0, nullptr) != 0 || setresgid(plan.uid, plan.uid, plan.uid) != 0 ||
           setresuid(plan.uid, plan.uid, plan.uid) != 0)) {
        _exit(3);
      }
      mkdir(path.parent_path().c_str(), 0700);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      pc::monitor::SocketAddress(path, addr);
      unlink(path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          listen(fd, plan.act == Act::kNeverAccepts ? 0 : 8) != 0) {
        _exit(4);
      }
      (void)!write(ready[1], "1", 1);
      if (plan.act == Act::kNeverAccepts) {
        for (;;) pause();
      }
      signal(SIGCHLD, SIG_IGN);
      for (;;) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        if (fork() == 0) Serve(c, plan, record_);
        close(c);
      }
    }
    close(ready[1]);
    char ok = 0;
    ready_ = read(ready[0], &ok, 1) == 1;
    close(ready[0]);
  }
  ~FakeDoor() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }
  std::string Record() const { return ReadWholeFile(record_); }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  fs::path record_;
};

// ---- qsmon as the sysop runs it ----------------------------------------------

// Where qsmon is run from: the build's path, or inside a private /tmp (which
// may hide the build, when the tree is under /tmp) the path through a
// descriptor opened on its directory before the mount.
std::string g_qsmon = QS_QSMON_BINARY;

// qsmon without a terminal, with `monitor` as QS_MONITOR_DIR (none when
// empty) and no XDG_RUNTIME_DIR: as under sudo.
ProgramResult Qsmon(const std::vector<std::string>& args, const std::string& monitor = "") {
  if (monitor.empty()) {
    unsetenv("QS_MONITOR_DIR");
  } else {
    setenv("QS_MONITOR_DIR", monitor.c_str(), 1);
  }
  ProgramOptions o;
  o.unset_env.push_back("XDG_RUNTIME_DIR");
  return RunProgram(g_qsmon, args, "/", o);
}

// Nothing but printable text and line ends.
bool OnlyVisible(const std::string& text) {
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if ((b < 0x20 && c != '\n') || b == 0x7F) return false;
  }
  return text.find("\xc2\x9b") == std::string::npos && text.find('\x9b') == std::string::npos;
}

size_t WidestLine(const std::string& text) {
  size_t widest = 0, width = 0;
  for (const char c : text) {
    if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
    } else if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) {
      ++width;
    }
  }
  return std::max(widest, width);
}

// A short directory: a socket's path has little room.
class ShortDir {
 public:
  ShortDir() {
    char name[] = "/tmp/qsh-XXXXXX";
    path_ = mkdtemp(name) ? fs::path(name) : fs::path();
  }
  ~ShortDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `body` in a child with private, empty /tmp and /run, as root's
// qsmon meets a machine where nobody made /run/quipstack; what body
// returns comes back. Skips without root or mount namespaces.
std::string InPrivateTmp(const std::function<std::string()>& body) {
  return ResultOfChild([&] {
    std::string result = "SKIP";
    const fs::path qsmon(QS_QSMON_BINARY);
    const int build = open(qsmon.parent_path().c_str(), O_PATH | O_DIRECTORY);
    if (build >= 0) g_qsmon = "/proc/self/fd/" + std::to_string(build) + "/" + qsmon.filename().string();
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0 && mount("tmpfs", "/run", "tmpfs", 0, "mode=755") == 0) {
      result = body();
    }
    return result;
  });
}

class HostileMonitorTest : public ::testing::Test {
 protected:
  void RequireRoot() {
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
  }
  ShortDir scratch_;
  const fs::path monitor_ = scratch_.Path() / "m";
  const fs::path record_ = scratch_.Path() / "record";
};

// Another user makes /tmp/quipstack-0 before any door of root's does, with a
// door in it whose Info would retitle, clear and query root's terminal and
// whose screen asks for root's password.
TEST_F(HostileMonitorTest, RootsQsmonDoesNotBelieveAnotherUsersDirectory) {
  RequireRoot();
  const std::string result = InPrivateTmp([] {
    const fs::path planted = "/tmp/quipstack-0";
    // Not in /tmp itself: the kernel keeps users from opening each other's
    // files in a sticky directory.
    mkdir("/tmp/rec", 0777);
    chmod("/tmp/rec", 0777);
    const fs::path record = "/tmp/rec/record";
    std::ofstream(record).flush();
    chmod(record.c_str(), 0666);
    FakeDoor escapes(planted / "node1.sock", {Act::kEscapeFields, kOther}, record);
    FakeDoor password(planted / "node2.sock", {Act::kFakeScreen, kOther}, record);
    if (!escapes.Ready() || !password.Ready()) return std::string("fake doors did not start");
    const ProgramResult list = Qsmon({});
    const ProgramResult attach = Qsmon({"2"});
    return "LIST\n" + list.out + list.err + "\nATTACH " + std::to_string(attach.exit_code) + "\n" + attach.out +
           attach.err + "\nRECORD\n" + ReadWholeFile(record);
  });
  if (result == "SKIP") GTEST_SKIP() << "no mount namespace here";
  EXPECT_NE(result.find("not believed: /tmp/quipstack-0 belongs to uid 61002"), std::string::npos) << result;
  EXPECT_NE(result.find("--dir"), std::string::npos) << "it says what to do\n" << result;
  EXPECT_NE(result.find("no doors are running"), std::string::npos) << result;
  EXPECT_TRUE(OnlyVisible(result)) << result;
  EXPECT_NE(result.find("ATTACH 1\n"), std::string::npos) << result;
  EXPECT_EQ(result.find("connected"), std::string::npos) << "qsmon talked to the other user's door\n" << result;
  EXPECT_EQ(result.find("key"), std::string::npos) << result;
}

// Root reaches the BBS user's doors through the /run/quipstack root gave
// that user, and only that user's: a listener of another user there is
// skipped with its reason.
TEST_F(HostileMonitorTest, RootStillReachesTheBbsUsersDoorsInRunQuipstack) {
  RequireRoot();
  const std::string result = InPrivateTmp([] {
    const fs::path run = "/run/quipstack";
    mkdir(run.c_str(), 0700);
    if (chown(run.c_str(), kBbsUser, kBbsUser) != 0) return std::string("chown failed");
    FakeDoor own(run / "node3.sock", {Act::kPolite, kBbsUser, 25, "Bbs Caller"}, "/dev/null");
    // A socket root made in the directory, listened on by another user.
    const fs::path stray = run / "node4.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    pc::monitor::SocketAddress(stray, addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return std::string("bind failed");
    int listening[2];
    if (pipe(listening) != 0) return std::string("pipe failed");
    const pid_t other = fork();
    if (other == 0) {
      if (setresgid(kOther, kOther, kOther) != 0 || setresuid(kOther, kOther, kOther) != 0 || listen(fd, 8) != 0) {
        _exit(1);
      }
      (void)!write(listening[1], "1", 1);
      for (;;) pause();
    }
    close(listening[1]);
    char ok = 0;
    const bool listens = read(listening[0], &ok, 1) == 1;
    close(listening[0]);
    if (!listens) return std::string("the other user's listener did not start");
    const ProgramResult list = Qsmon({});
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    return list.out + list.err;
  });
  if (result == "SKIP") GTEST_SKIP() << "no mount namespace here";
  EXPECT_NE(result.find("Bbs Caller"), std::string::npos) << result;
  EXPECT_NE(result.find("\n4     (skipped: it is answered by uid 61002"), std::string::npos) << result;
}

// Doors of the directory's own user that misbehave: the list still ends
// within its deadline, with every field shown as text and every row within
// 80 columns, and says what each door did.
TEST_F(HostileMonitorTest, TheListEndsWhateverTheDoorsDoAndShowsTheirTextAsText) {
  FakeDoor escapes(monitor_ / "node1.sock", {Act::kEscapeFields}, record_);
  FakeDoor flood(monitor_ / "node2.sock", {Act::kBellFlood}, record_);
  FakeDoor trickle(monitor_ / "node3.sock", {Act::kTrickle}, record_);
  FakeDoor deaf(monitor_ / "node4.sock", {Act::kNeverAccepts}, record_);
  FakeDoor polite(monitor_ / "node5.sock", {Act::kPolite, 0, 25, std::string(60, 'N')}, record_);
  ASSERT_TRUE(escapes.Ready() && flood.Ready() && trickle.Ready() && deaf.Ready() && polite.Ready());
  // The never-accepting door's queue, full as a stopped door's.
  pc::monitor::Client queued[2];
  for (auto& q : queued) q.Connect(monitor_ / "node4.sock");
  {
    // A socket left by a door that is gone.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    pc::monitor::SocketAddress(monitor_ / "node9.sock", addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }

  const ProgramResult list = Qsmon({}, monitor_.string());
  const std::string& out = list.out;
  EXPECT_FALSE(list.timed_out) << "the list never ended";
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_TRUE(OnlyVisible(out + list.err)) << out;
  EXPECT_LE(WidestLine(out), 80u) << out;
  EXPECT_NE(out.find("^[]0;owned^G^[[2J^[[6n"), std::string::npos) << out;
  EXPECT_NE(out.find("^?<9B>6n<9B> ^[[31m...\n"), std::string::npos) << "DEL, a C1 control and a stray byte\n" << out;
  EXPECT_NE(out.find("\n2     Ann Lee"), std::string::npos) << "its Info came before the bells\n" << out;
  EXPECT_NE(out.find("\n3     (no answer)"), std::string::npos) << out;
  EXPECT_NE(out.find("\n4     (does not take connections"), std::string::npos) << out;
  EXPECT_NE(out.find("\n5     " + std::string(27, 'N') + "... 38400"), std::string::npos) << out;
  EXPECT_NE(out.find("\n9     (a socket left by a door that is gone: removed)"), std::string::npos) << out;
}

TEST_F(HostileMonitorTest, AnEmptyListSaysSoAndWhereItLooked) {
  fs::create_directory(monitor_);
  fs::permissions(monitor_, fs::perms(0700));
  const ProgramResult empty = Qsmon({}, monitor_.string());
  EXPECT_EQ(empty.out, "qsmon: no doors are running (looked in " + monitor_.string() + ")\n");
  const ProgramResult missing = Qsmon({}, (scratch_.Path() / "none").string());
  EXPECT_NE(missing.out.find("no doors are running (looked in " + (scratch_.Path() / "none").string() + ")"),
            std::string::npos)
      << missing.out;
  fs::permissions(monitor_, fs::perms(0777));
  const ProgramResult open = Qsmon({}, monitor_.string());
  EXPECT_NE(open.err.find("not believed: " + monitor_.string() + " can be written by other users"),
            std::string::npos)
      << open.err;
}

// qsmon attached, in a pseudo-terminal of 80 x `rows`.
// Its standard error goes to door.stderr in `dir`.
DoorProcess::Options AttachedQsmon(const fs::path& monitor, const fs::path& dir, const std::string& node,
                                   int rows = 25) {
  DoorProcess::Options o;
  o.binary = QS_QSMON_BINARY;
  o.directory = dir;
  o.wrapper = {"sh", "-c", "stty rows " + std::to_string(rows) + " cols 80; exec \"$@\"", "sh"};
  o.args = {node};
  o.env = {{"QS_MONITOR_DIR", monitor.string()}, {"TERM", "xterm"}};
  return o;
}

#ifdef QS_HAVE_VTERM

// What the sysop's terminal shows of an attached qsmon.
class Shown {
 public:
  Shown(DoorProcess& qsmon, int rows) : qsmon_(qsmon), screen_(rows, 80, VtermScreen::Kind::kPlainVt) {}
  bool Shows(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      qsmon_.ReadFor(50ms);
      screen_.Feed(std::string_view(qsmon_.Output()).substr(fed_));
      fed_ = qsmon_.Output().size();
      for (int row = 0; row < screen_.Rows(); ++row) {
        if (screen_.RowText(row).find(text) != std::string::npos) return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
    }
  }
  // Whether the terminal has been sent a bell, waiting up to the timeout.
  bool Rang(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (qsmon_.Output().find('\a') == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      qsmon_.ReadFor(50ms);
    }
    return true;
  }
  std::string Row(int row) const { return screen_.RowText(row); }
  std::string All() const {
    std::string out;
    for (int row = 0; row < screen_.Rows(); ++row) out += screen_.RowText(row) + "\n";
    return out;
  }

 private:
  DoorProcess& qsmon_;
  VtermScreen screen_;
  size_t fed_ = 0;
};

TEST_F(HostileMonitorTest, AttachedTheSysopsKeysActAndTheHandshakeHasADeadline) {
  struct Case {
    const char* what;
    Act act;
    const char* shown_first;  // before Ctrl-] is typed; empty: qsmon ends on its own
    const char* said;
    int exit_code;
  };
  const Case cases[] = {
      {"a door that floods bells", Act::kBellFlood, "Welcome to the wall", "detached from node 1", 0},
      {"a door that trickles", Act::kTrickle, "", "did not let this console in in time", 1},
      {"a door that never accepts", Act::kNeverAccepts, "", "node 1 does not answer", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDoor door(monitor_ / "node1.sock", {c.act}, record_);
    ASSERT_TRUE(door.Ready());
    pc::monitor::Client queued[2];
    if (c.act == Act::kNeverAccepts) {
      for (auto& q : queued) q.Connect(monitor_ / "node1.sock");
    }
    fs::remove(scratch_.Path() / "door.stderr");
    DoorProcess qsmon(AttachedQsmon(monitor_, scratch_.Path(), "1"));
    Shown shown(qsmon, 25);
    if (*c.shown_first) {
      ASSERT_TRUE(shown.Shows(c.shown_first, 10s)) << shown.All();
      // Ctrl-] once the flood rings on the sysop's terminal.
      ASSERT_TRUE(shown.Rang(10s)) << shown.All();
      qsmon.Type("\x1d");  // Ctrl-]
    }
    EXPECT_EQ(qsmon.Wait(20s), c.exit_code);
    const std::string said = qsmon.Output() + ReadWholeFile(scratch_.Path() / "door.stderr");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

TEST_F(HostileMonitorTest, AScreenTallerThanTheTerminalIsSaidOnTheFirstRowAndItsStatusBarKept) {
  struct Case {
    int door_rows;
    int terminal_rows;
    const char* first_row;  // empty: the door's own first row
  };
  const Case cases[] = {
      {25, 25, ""},
      {41, 41, ""},
      {61, 61, ""},
      {41, 25, "qsmon: door 80x41 on 80x25: rows 1-23 + status bar"},
      {25, 20, "qsmon: door 80x25 on 80x20: rows 1-18 + status bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.door_rows) + " rows on " + std::to_string(c.terminal_rows));
    FakeDoor door(monitor_ / "node1.sock", {Act::kPolite, 0, c.door_rows}, record_);
    ASSERT_TRUE(door.Ready());
    DoorProcess qsmon(AttachedQsmon(monitor_, scratch_.Path(), "1", c.terminal_rows));
    Shown shown(qsmon, c.terminal_rows);
    ASSERT_TRUE(shown.Shows("STATUS BAR", 5s)) << shown.All();
    EXPECT_EQ(shown.Row(c.terminal_rows - 1).substr(0, 10), "STATUS BAR") << "the status bar on the last row\n"
                                                                           << shown.All();
    // The notice, when there is one, pushes the door's rows down by one; the
    // rows shown are the door's in order, without a gap.
    const int shift = *c.first_row ? 1 : 0;
    if (shift) {
      EXPECT_EQ(shown.Row(0), c.first_row) << shown.All();
    }
    EXPECT_EQ(shown.Row(shift), "Welcome to the wall") << shown.All();
    for (int row = 1 + shift; row < c.terminal_rows - 1; ++row) {
      EXPECT_EQ(shown.Row(row), std::string(1, static_cast<char>('A' + (row - shift) % 26))) << "row " << row;
    }
    qsmon.Type("\x1d");
    EXPECT_EQ(qsmon.Wait(5s), 0);
  }
}

#endif  // QS_HAVE_VTERM

// ---- the door's side ---------------------------------------------------------

class MonitoredDoorTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTestConfig(dir_); }
  DoorProcess::Options Door(const std::string& name) {
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "/N5", name, "Caller"};
    o.env = {{"QS_MONITOR_DIR", monitor_.string()}};
    return o;
  }
  bool WaitForSocket(const fs::path& socket) {
    for (int i = 0; i < 250 && !fs::exists(socket); ++i) std::this_thread::sleep_for(20ms);
    return fs::exists(socket);
  }
  ScratchDir scratch_{"qs-monitored"};
  const fs::path dir_ = scratch_.Path();
  ShortDir short_;
  const fs::path monitor_ = short_.Path() / "m";
};

// Door A on node 5 is stopped and its queue full: a new door of node 5
// still serves its caller and takes the second name, and the list ends.
TEST_F(MonitoredDoorTest, AStoppedDoorHoldsNeitherANewDoorOfItsNodeNorQsmon) {
  DoorProcess stopped(Door("Stopped"));
  ASSERT_TRUE(stopped.WaitFor("Yes", 5s));
  ASSERT_TRUE(WaitForSocket(monitor_ / "node5.sock"));
  stopped.Signal(SIGSTOP);
  std::vector<pc::monitor::Client> queue(32);
  size_t queued = 0;
  while (queued < queue.size() && queue[queued].Connect(monitor_ / "node5.sock")) ++queued;
  ASSERT_LT(queued, queue.size()) << "the stopped door's queue never filled";

  DoorProcess second(Door("Second"));
  EXPECT_TRUE(second.WaitFor("Yes", 5s)) << "the new door's caller was kept waiting";
  EXPECT_TRUE(WaitForSocket(monitor_ / ("node5-" + std::to_string(second.Pid()) + ".sock")));
  const ProgramResult list = Qsmon({}, monitor_.string());
  EXPECT_FALSE(list.timed_out);
  EXPECT_NE(list.out.find("\n5     (does not take connections"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Second Caller"), std::string::npos) << list.out;

  second.Type("n");
  EXPECT_EQ(second.Wait(5s), 0);
  stopped.Signal(SIGCONT);
  stopped.Type("n");
  EXPECT_EQ(stopped.Wait(5s), 0);
}

// Consoles that connect and say nothing take every slot; they are dropped
// after a while and a sysop's console gets in.
TEST_F(MonitoredDoorTest, ConsolesThatNeverSayHelloGiveTheirSlotsBack) {
  DoorProcess door(Door("Slots"));
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  const fs::path socket = monitor_ / "node5.sock";
  ASSERT_TRUE(WaitForSocket(socket));
  std::vector<pc::monitor::Client> idle(16);
  for (auto& c : idle) {
    // The door takes them from its queue as it wakes for them.
    bool connected = c.Connect(socket);
    for (int i = 0; i < 200 && !connected && errno == EAGAIN; ++i) {
      std::this_thread::sleep_for(10ms);
      connected = c.Connect(socket);
    }
    ASSERT_TRUE(connected) << std::strerror(errno);
  }
  bool attached = false;
  const auto give_up = std::chrono::steady_clock::now() + 8s;
  while (!attached && std::chrono::steady_clock::now() < give_up) {
    pc::monitor::Client sysop;
    if (sysop.Connect(socket) && sysop.Hello(pc::monitor::Mode::kWatch)) {
      const auto welcome = sysop.Next(500);
      attached = welcome && welcome->type == Type::kWelcome;
    }
    if (!attached) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(attached) << "the silent consoles kept every slot";
  int dropped = 0;
  for (auto& c : idle) {
    c.Next(100);
    dropped += c.Ended();
  }
  EXPECT_EQ(dropped, 16);
  door.Type("n");
  EXPECT_EQ(door.Wait(5s), 0);
}

}  // namespace
