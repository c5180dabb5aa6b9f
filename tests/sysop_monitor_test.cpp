// The sysop's consoles on a door that a BBS runs: no terminal of the
// sysop's, the caller on the door's standard input and output. A console
// attaches over the door's socket, sees the local screen and steers the call
// with the sysop's keys; the door never waits for it; only the door's own
// user and root get in; and the sysop's log keeps what the local screen
// showed and a line for each call.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysop/monitor_client.h"
#include "platform/terminal/cp437.h"
#include "platform/sysop/monitor_server.h"
#include "tests/support/door_process.h"
#include "tests/support/e2e_script.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pc::monitor::Mode;
using pc::monitor::Type;

constexpr uint16_t kAltC = 0x2E00;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kPgDn = 0x5100;
const std::string kCredit = "Quipstack v1.1 written by ";

// A console as qsmon is one: the door's screen as the last frame it sent.
class Console {
 public:
  bool Attach(const fs::path& socket, Mode mode) {
    if (!client_.Connect(socket) || !client_.Hello(mode)) return false;
    const auto welcome = client_.Next(2000);
    if (!welcome || welcome->type != Type::kWelcome) return false;
    const auto info = client_.Next(2000);
    if (!info || info->type != Type::kInfo) return false;
    info_ = info->payload;
    return Read(2000) && frame_.has_value();
  }
  // Takes in what has come, waiting up to the timeout for the first message.
  bool Read(int timeout_ms) {
    bool any = false;
    for (auto m = client_.Next(timeout_ms); m; m = client_.Next(0)) {
      any = true;
      if (m->type == Type::kScreen) frame_ = pc::monitor::DecodeFrame(m->payload);
    }
    return any;
  }
  bool Shows(const std::string& text, std::chrono::milliseconds timeout = 3s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (ScreenText().find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > end || client_.Ended()) return false;
      Read(50);
    }
  }
  std::string Row(int row) const {
    std::string out;
    if (!frame_ || row >= frame_->rows) return out;
    for (int col = 0; col < frame_->columns; ++col) out += frame_->cells[static_cast<size_t>(row * frame_->columns + col) * 2];
    return out;
  }
  std::string ScreenText() const {
    std::string out;
    for (int row = 0; frame_ && row < frame_->rows; ++row) out += Row(row) + "\n";
    return out;
  }
  std::string StatusBar() const { return frame_ ? Row(frame_->rows - 1) : ""; }
  // The time on the status bar, mm:ss before " left".
  int SecondsLeft() const {
    const std::string bar = StatusBar();
    const size_t at = bar.find(" left");
    if (at == std::string::npos || at < 5) return -1;
    return std::stoi(bar.substr(at - 5, 2)) * 60 + std::stoi(bar.substr(at - 2, 2));
  }
  void Press(uint16_t key) { client_.SendKey(key); }
  void Type(const std::string& text) {
    for (const char c : text) Press(static_cast<uint8_t>(c));
  }
  // Takes in at most one message that has come, waiting for none.
  void ReadOne() {
    if (const auto m = client_.Next(0); m && m->type == Type::kScreen) frame_ = pc::monitor::DecodeFrame(m->payload);
  }
  // Waits, reading nothing, until the door closes the connection, or gives up.
  bool HungUpOnWithin(std::chrono::milliseconds timeout) {
    pollfd p{client_.Fd(), 0, 0};  // only a hang-up
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & POLLHUP);
  }
  // Reads on until the door closes the connection, or gives up.
  bool DroppedWithin(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!client_.Ended() && std::chrono::steady_clock::now() < end) client_.Next(100);
    return client_.Ended();
  }
  const std::string& Info() const { return info_; }

 private:
  pc::monitor::Client client_;
  std::optional<pc::monitor::Frame> frame_;
  std::string info_;
};

class SysopConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qsm-XXXXXX";  // short: a socket's path has little room
    ASSERT_NE(mkdtemp(name), nullptr);
    monitor_ = fs::path(name) / "m";
    WriteTestConfig(dir_);
  }
  void TearDown() override { fs::remove_all(monitor_.parent_path()); }

  DoorProcess::Options BbsDoor(std::vector<std::string> args = {"/1", "/38400", "/N3", "Ann", "Lee"}) {
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = std::move(args);
    o.env = {{"QS_MONITOR_DIR", monitor_.string()}, {"QS_LOG", (dir_ / "qs.log").string()}};
    return o;
  }
  fs::path Socket(int node = 3) const { return monitor_ / ("node" + std::to_string(node) + ".sock"); }
  bool WaitForSocket(int node = 3) {
    for (int i = 0; i < 100 && !fs::exists(Socket(node)); ++i) std::this_thread::sleep_for(20ms);
    return fs::exists(Socket(node));
  }
  std::string Log() const { return ReadWholeFile(dir_ / "qs.log"); }
  std::string Stderr() const { return ReadWholeFile(dir_ / "door.stderr"); }

  ScratchDir scratch_{"qs-console"};
  const fs::path dir_ = scratch_.Path();
  fs::path monitor_;
};

TEST(MonitorSocketNameTest, TheDoorsNameAndQsmonsReadingOfItAgree) {
  for (const char* id : {"1", "42", "3-12345"}) EXPECT_EQ(pc::MonitorSocketId(pc::MonitorSocketName(id)), id);
  // What else a directory may hold: the door's temporary name, other files.
  for (const char* name : {"node.sock", "node3.socket", "nod3.sock", ".node3.123.new", "node3", "sock"}) {
    EXPECT_EQ(pc::MonitorSocketId(name), std::nullopt) << name;
  }
}

TEST_F(SysopConsoleTest, AConsoleSeesTheLocalScreenAndItsKeysAreTheSysops) {
  DoorProcess door(BbsDoor());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  ASSERT_TRUE(WaitForSocket());
  struct stat st {};
  ASSERT_EQ(lstat(monitor_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(Socket().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Console sysop;
  ASSERT_TRUE(sysop.Attach(Socket(), Mode::kTakePart));
  EXPECT_TRUE(sysop.Shows("Add a one-liner? Yes"));
  EXPECT_NE(sysop.StatusBar().find("Ann Lee"), std::string::npos) << sysop.StatusBar();
  EXPECT_NE(sysop.Info().find("caller=Ann Lee\n"), std::string::npos) << sysop.Info();
  EXPECT_NE(sysop.Info().find("node=3\n"), std::string::npos) << sysop.Info();

  door.Type("y");
  ASSERT_TRUE(sysop.Shows("Enter your one-liner:"));
  sysop.Press(kAltC);
  ASSERT_TRUE(door.WaitFor("Chat mode", 3s)) << "the caller sees the chat start";
  EXPECT_TRUE(sysop.Shows("[CHATTING]"));
  {
    // The door says it is chatting; a console that comes now is told so.
    Console watcher;
    ASSERT_TRUE(watcher.Attach(Socket(), Mode::kWatch));
    EXPECT_NE(watcher.Info().find("activity=in a chat\n"), std::string::npos) << watcher.Info();
  }
  sysop.Type("hi there");
  EXPECT_TRUE(door.WaitFor("hi there", 3s)) << "the sysop's typing reaches the caller";
  door.Type("hello sysop");
  EXPECT_TRUE(sysop.Shows("hello sysop")) << "the caller's typing reaches the console";
  sysop.Press(kEsc);
  ASSERT_TRUE(sysop.Shows(" left"));
  {
    Console watcher;
    ASSERT_TRUE(watcher.Attach(Socket(), Mode::kWatch));
    EXPECT_EQ(watcher.Info().find("in a chat"), std::string::npos) << "the chat is over: " << watcher.Info();
  }
  const int before = sysop.SecondsLeft();
  sysop.Press(kPgDn);
  for (int i = 0; i < 40 && sysop.SecondsLeft() > before - 60; ++i) sysop.Read(100);
  EXPECT_LE(sysop.SecondsLeft(), before - 60) << "PgDn takes a minute: " << sysop.StatusBar();

  door.Type("from the field\r");
  EXPECT_EQ(door.Wait(5s), 0);
  EXPECT_NE(ReadWholeFile(dir_ / "quipstak.dat").find("from the field"), std::string::npos);
  EXPECT_TRUE(sysop.DroppedWithin(2s)) << "the console sees the door end";
  EXPECT_FALSE(fs::exists(Socket())) << "the door takes its socket away";
}

// A chat steered from a console while the caller types, on a wall with pipe
// codes (whose notice stands on the row where the chat begins), in both of
// the caller's terminal modes: the banners stand alone on both screens, the
// field comes back below the chat with what was typed, the caller's
// repaint shows the same, and the line is stored as typed.
TEST_F(SysopConsoleTest, AChatFromAConsoleLeavesBothScreensWholeInEitherTerminalMode) {
#ifndef QS_HAVE_VTERM
  GTEST_SKIP() << "built without libvterm, which reads the caller's screen here";
#else
  const std::string dots(77, '\xF9');
  const std::string field_after = ">half a line and more" + dots.substr(20);
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf8" : "bbs");
    WriteTestConfig(dir_, true);
    fs::remove(dir_ / "quipstak.dat");
    DoorProcess::Options o = BbsDoor();
    o.env["FOSSIL_TERMINAL"] = utf8 ? "utf8" : "bbs";
    DoorProcess door(o);
    auto shown = [utf8](const std::string& cp437) { return utf8 ? pc::Utf8FromCp437(cp437) : cp437; };
    ASSERT_TRUE(door.WaitFor("Yes", 5s));
    ASSERT_TRUE(WaitForSocket());
    Console sysop;
    ASSERT_TRUE(sysop.Attach(Socket(), Mode::kTakePart));
    door.Type("y");
    ASSERT_TRUE(door.WaitFor(shown(dots), 5s));
    door.Type("half a line");
    ASSERT_TRUE(sysop.Shows("half a line"));
    sysop.Press(kAltC);
    ASSERT_TRUE(sysop.Shows("[CHATTING]"));
    door.Type("hello");
    ASSERT_TRUE(sysop.Shows("hello"));
    sysop.Press(kEsc);
    ASSERT_TRUE(sysop.Shows("Chat mode exited"));
    door.Type(" and more");
    ASSERT_TRUE(sysop.Shows(field_after));

    // The sysop's screen, as the console has it.
    const std::string screen = sysop.ScreenText();
    EXPECT_NE(screen.find("\nChat mode entered:" + std::string(62, ' ') + "\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nChat mode exited" + std::string(64, ' ') + "\n" + field_after + "  \n"),
              std::string::npos) << screen;

    // Ctrl-R, then Enter; what is typed while the repaint goes out is
    // dropped with it, so Enter goes again until the line is taken.
    door.Type("\x12");
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
      door.Type("\r");
      ended = door.WaitFor(kCredit, 500ms);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(door.Wait(5s), 0);
    EXPECT_TRUE(ReadWholeFile(dir_ / "quipstak.dat").ends_with("\r\nhalf a line and more\r\n"));

    // The caller's screen before the line was stored, from the whole call
    // and from the repaint on alone.
    const std::string& out = door.Output();
    const std::string bytes = out.substr(0, out.find("Oneliner has been added!"));
    const size_t repaint_at = bytes.rfind("\x1b[2J");
    ASSERT_NE(repaint_at, std::string::npos);
    const auto kind = utf8 ? VtermScreen::Kind::kPlainVt : VtermScreen::Kind::kBbs;
    VtermScreen whole(24, 80, kind);
    whole.Feed(bytes);
    VtermScreen repainted(24, 80, kind);
    repainted.Feed(bytes.substr(repaint_at));
    int entered = -1;
    for (int row = 0; row < 24; ++row) {
      if (whole.RowText(row).starts_with("Chat mode entered:")) entered = row;
      EXPECT_EQ(repainted.RowText(row), whole.RowText(row)) << row;
    }
    ASSERT_GT(entered, 0);
    EXPECT_EQ(whole.RowText(entered), "Chat mode entered:");
    EXPECT_EQ(whole.RowText(entered + 1), "hello");
    EXPECT_EQ(whole.RowText(entered + 2), "Chat mode exited");
    EXPECT_EQ(whole.RowText(entered + 3), field_after);
  }
#endif
}

// A headless door's screen grows to a tall caller's rows: a console is
// served all of it, the status bar on its last row.
TEST_F(SysopConsoleTest, AConsoleSeesAllOfAScreenGrownForATallCaller) {
  DoorProcess door(BbsDoor({"/1", "/38400", "/N3", "/L50", "Tall", "Caller"}));
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  ASSERT_TRUE(WaitForSocket());
  Console sysop;
  ASSERT_TRUE(sysop.Attach(Socket(), Mode::kWatch));
  ASSERT_TRUE(sysop.Shows("Add a one-liner? Yes"));
  EXPECT_EQ(sysop.ScreenText().size(), 51u * 81u) << "50 rows for the caller and the status bar";
  EXPECT_NE(sysop.StatusBar().find("Tall Caller"), std::string::npos) << sysop.StatusBar();
  door.Type("n");
  EXPECT_EQ(door.Wait(5s), 0);
}

TEST_F(SysopConsoleTest, ConsolesComeAndGoWhileTheCallGoesOn) {
  DoorProcess door(BbsDoor());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  ASSERT_TRUE(WaitForSocket());
  {
    Console first, watcher;
    ASSERT_TRUE(first.Attach(Socket(), Mode::kTakePart));
    ASSERT_TRUE(watcher.Attach(Socket(), Mode::kWatch));
    door.Type("y");
    EXPECT_TRUE(first.Shows("Enter your one-liner:"));
    EXPECT_TRUE(watcher.Shows("Enter your one-liner:")) << "two consoles at once";
    watcher.Press(kAltC);
    EXPECT_TRUE(watcher.DroppedWithin(2s)) << "a watcher's key drops the watcher";
    EXPECT_FALSE(first.Shows("[CHATTING]", 300ms)) << "and does nothing";
  }  // both detach
  door.Type("abc");
  ASSERT_TRUE(door.WaitFor("abc", 3s)) << "the call goes on";
  Console again;
  ASSERT_TRUE(again.Attach(Socket(), Mode::kTakePart));
  EXPECT_NE(again.ScreenText().find("abc"), std::string::npos) << "attaching again shows the screen at once";
  door.Type("\r");
  EXPECT_EQ(door.Wait(5s), 0);
}

// A socket left by a door that is gone (killed with SIGKILL).
void LeaveStaleSocket(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

// qsmon's standard output and error, without a terminal.
std::string QsmonList(const fs::path& monitor, const std::string& args = "") {
  const std::string command =
      "QS_MONITOR_DIR=" + monitor.string() + " " + QS_QSMON_BINARY + " " + args + " 2>&1 </dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST_F(SysopConsoleTest, TwoDoorsOfOneNodeKeepTheirOwnSocketsAndStaleOnesGo) {
  fs::create_directory(monitor_);
  fs::permissions(monitor_, fs::perms(0700));
  LeaveStaleSocket(Socket(3));
  LeaveStaleSocket(Socket(7));
  DoorProcess first(BbsDoor({"/1", "/38400", "/N3", "First", "Caller"}));
  ASSERT_TRUE(first.WaitFor("Yes", 5s));
  DoorProcess second(BbsDoor({"/1", "/38400", "/N3", "Second", "Caller"}));
  ASSERT_TRUE(second.WaitFor("Yes", 5s));
  Console console;
  ASSERT_TRUE(console.Attach(Socket(3), Mode::kWatch)) << "the stale socket was replaced";
  EXPECT_NE(console.Info().find("caller=First Caller"), std::string::npos) << console.Info();
  const fs::path second_socket = monitor_ / ("node3-" + std::to_string(second.Pid()) + ".sock");
  EXPECT_TRUE(fs::exists(second_socket)) << "the second door did not take the first one's socket";

  const std::string list = QsmonList(monitor_);
  EXPECT_NE(list.find("First Caller"), std::string::npos) << list;
  EXPECT_NE(list.find("Second Caller"), std::string::npos) << list;
  EXPECT_NE(list.find("38400"), std::string::npos) << list;
  EXPECT_NE(list.find("removed"), std::string::npos) << list;
  EXPECT_FALSE(fs::exists(Socket(7))) << "qsmon clears away the socket of a door that is gone";
  // The second door is listed by the name that reaches it; attaching by that
  // name gets as far as the door letting the console in (then qsmon wants a
  // terminal), where a name no door has is refused before.
  const std::string second_id = "3-" + std::to_string(second.Pid());
  EXPECT_NE(list.find("\n" + second_id + " "), std::string::npos) << list;
  EXPECT_NE(QsmonList(monitor_, "--watch " + second_id).find("needs a terminal"), std::string::npos);
  EXPECT_NE(QsmonList(monitor_, "--watch 3-1").find("no door runs as node 3-1"), std::string::npos);

  first.Type("n");
  second.Type("n");
  EXPECT_EQ(first.Wait(5s), 0);
  EXPECT_EQ(second.Wait(5s), 0);
  EXPECT_FALSE(fs::exists(Socket(3)));
  EXPECT_FALSE(fs::exists(second_socket));
}

// A console that stops reading (a qsmon stopped with SIGSTOP) fills its
// socket; the door drops it and the caller's echo goes on. One that reads
// far slower than the pictures come is kept and catches up.
TEST_F(SysopConsoleTest, AConsoleThatStopsReadingIsDroppedAndTheCallerIsNotKept) {
  DoorProcess door(BbsDoor());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  ASSERT_TRUE(WaitForSocket());
  Console stopped, sysop, slow;
  ASSERT_TRUE(stopped.Attach(Socket(), Mode::kWatch));
  ASSERT_TRUE(sysop.Attach(Socket(), Mode::kTakePart));
  ASSERT_TRUE(slow.Attach(Socket(), Mode::kWatch));
  door.Type("y");
  ASSERT_TRUE(sysop.Shows("Enter your one-liner:"));
  sysop.Press(kAltC);
  ASSERT_TRUE(door.WaitFor("Chat mode", 3s));
  // Every character of a chat changes the screen: a picture for each.
  std::string typed;
  for (int i = 0; i < 400; ++i) {
    const std::string word = "w" + std::to_string(i) + " ";
    door.Type(word);
    typed += word;
    sysop.Read(0);
    if (i % 2) slow.ReadOne();  // a picture for every two words, of several sent
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(door.WaitFor("w399", 5s)) << "the caller's echo came through";
  EXPECT_TRUE(sysop.Shows("w399")) << "a console that reads keeps up";
  EXPECT_TRUE(slow.Shows("w399", 10s)) << "a console that reads slowly is kept and catches up";
  EXPECT_TRUE(stopped.HungUpOnWithin(30s)) << "the console that did not read was dropped";
  sysop.Press(kEsc);
  door.Type("\r");
  EXPECT_EQ(door.Wait(5s), 0);
}

TEST_F(SysopConsoleTest, TheCallerReceivesTheSameBytesWithAndWithoutConsoles) {
  std::string received[2];
  for (int with_consoles = 0; with_consoles < 2; ++with_consoles) {
    SCOPED_TRACE(with_consoles ? "two consoles" : "none");
    fs::remove(dir_ / "quipstak.dat");
    DoorProcess door(BbsDoor());
    ASSERT_TRUE(door.WaitFor("Yes", 5s));
    ASSERT_TRUE(WaitForSocket());
    Console a, b;
    if (with_consoles) {
      ASSERT_TRUE(a.Attach(Socket(), Mode::kTakePart));
      ASSERT_TRUE(b.Attach(Socket(), Mode::kWatch));
    }
    door.Type("y");
    ASSERT_TRUE(door.WaitFor("Enter your one-liner:", 3s));
    door.Type("the same line\r");
    ASSERT_EQ(door.Wait(5s), 0);
    door.ReadFor(100ms);
    received[with_consoles] = door.Output();
  }
  EXPECT_EQ(received[0], received[1]);
}

// Only the door's own user and root: a console of another user that finds
// its way to the socket is let in no further than the door's credential
// check.
TEST_F(SysopConsoleTest, AConsoleOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  DoorProcess door(BbsDoor());
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  ASSERT_TRUE(WaitForSocket());
  // Opened up from outside, as a careless sysop might.
  fs::permissions(monitor_.parent_path(), fs::perms(0711));
  fs::permissions(monitor_, fs::perms(0711));
  fs::permissions(Socket(), fs::perms(0666));
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    pc::monitor::Client c;
    if (!c.Connect(Socket())) _exit(4);
    c.Hello(Mode::kTakePart);
    const auto m = c.Next(3000);
    _exit(m ? 1 : (c.Ended() ? 0 : 2));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  Console root;
  EXPECT_TRUE(root.Attach(Socket(), Mode::kWatch)) << "root still gets in";
  door.Type("n");
  EXPECT_EQ(door.Wait(5s), 0);
  EXPECT_NE(Log().find("refused a console of uid 65534"), std::string::npos) << Log();
}

TEST_F(SysopConsoleTest, AnUnfitDirectoryIsRefusedWithAMessageInTheLog) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"writable by others", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0777)); },
       "can be written by other users"},
      {"a symbolic link", [](const fs::path& p) { fs::create_directory(p.string() + "-real");
                                                   fs::permissions(p.string() + "-real", fs::perms(0700));
                                                   fs::create_directory_symlink(p.string() + "-real", p); },
       "not a directory"},
      {"another user's", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0700));
                                                  if (chown(p.c_str(), 65534, 65534) != 0) {} },
       geteuid() == 0 ? "belongs to another user" : "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && geteuid() != 0) continue;
    fs::remove_all(monitor_);
    fs::remove_all(monitor_.string() + "-real");
    fs::remove(dir_ / "qs.log");
    c.make(monitor_);
    DoorProcess door(BbsDoor());
    ASSERT_TRUE(door.WaitFor("Yes", 5s)) << "the call goes on";
    door.Type("n");
    EXPECT_EQ(door.Wait(5s), 0);
    EXPECT_FALSE(fs::exists(Socket())) << "no socket in an unfit directory";
    EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
  }
}

// The library serves other doors as well: in a log several doors share,
// each line names the program that wrote it.
TEST_F(SysopConsoleTest, TheLogNamesTheDoorThatWroteIt) {
  fs::copy_file(QS_DOOR_BINARY, dir_ / "mydoor");
  DoorProcess::Options o = BbsDoor({"/1", "/2400", "Ann"});
  o.binary = dir_ / "mydoor";
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("n");
  EXPECT_EQ(door.Wait(5s), 0);
  const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d mydoor\[\d+\] node 0: call ended: answered N)");
  std::istringstream lines(Log());
  bool found = false;
  for (std::string line; std::getline(lines, line);) found = found || std::regex_search(line, stamp);
  EXPECT_TRUE(found) << Log();
}

// What the local screen alone showed, and a line for each call, on the
// standard error of a headless door and in QS_LOG.
TEST_F(SysopConsoleTest, TheLogKeepsWhatTheLocalScreenShowedAndEachCall) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool config;
    const char* keys;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"a missing drop file", {"/1", "/2400", "/D"}, true, "n",
       {"*** Unable to open DOOR.SYS ***", "call started: node 0, caller UNKNOWN, speed 2400",
        "drop file DOOR.SYS", "call ended: answered N, exit code 0, after 0:0"}},
      {"a missing configuration", {"/1", "/2400", "Ann"}, false, "",
       {"call started: node 0, caller Ann, speed 2400, time limit 60 min, drop file none",
        "Config file does not exist in current directory", "call ended: exit code 0, after"}},
      {"a bad switch", {"/X"}, true, "", {"Usage:   ONELINER {options...} {username} {options...}",
                                          "/W<name> where <name> = filename of WWIV style chain file"}},
      {"a full call", {"/1", "/2400", "/T30", "/N12", "Ann", "Lee"}, true, "yA line for the log\r",
       {"node 12: call started: node 12, caller Ann Lee, speed 2400, time limit 30 min, drop file none",
        "node 12: call ended: a line added, exit code 0, after 0:0"}},
      {"a caller who hangs up", {"/1", "/2400", "Ann"}, true, "!", {"call ended: hung up, exit code 0"}},
      {"a caller who hangs up while typing", {"/1", "/2400", "Ann"}, true, "yHalf a line!",
       {"call ended: hung up, a line added, exit code 0"}},
  };
  const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d quipstack\[\d+\]( node \d+)?: )");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "qs.log");
    fs::remove(dir_ / "door.stderr");
    fs::remove(dir_ / "quipstak.cfg");
    if (c.config) WriteTestConfig(dir_);
    DoorProcess door(BbsDoor(c.args));
    if (*c.keys == '!') {
      ASSERT_TRUE(door.WaitFor("Yes", 5s));
      door.HangUp();
    } else if (*c.keys) {
      ASSERT_TRUE(door.WaitFor("Yes", 5s));
      door.Type(std::string(1, c.keys[0]));
      if (c.keys[1]) {
        ASSERT_TRUE(door.WaitFor("Enter your one-liner:", 3s));
        // Keys that end in '!' hang up once the door has echoed them.
        std::string typed = c.keys + 1;
        const bool hang_up = typed.back() == '!';
        if (hang_up) typed.pop_back();
        door.Type(typed);
        if (hang_up) {
          ASSERT_TRUE(door.WaitFor(typed, 3s));
          door.HangUp();
        }
      }
    }
    EXPECT_EQ(door.Wait(5s), 0);
    door.ReadFor(100ms);
    for (const std::string& where : {Stderr(), Log()}) {
      for (const std::string& line : c.said) EXPECT_NE(where.find(line), std::string::npos) << line << "\n" << where;
      std::istringstream lines(where);
      for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    }
    for (const std::string& line : c.said) {
      EXPECT_EQ(door.Output().find(line), std::string::npos) << "the caller never sees the log: " << line;
    }
  }
}

}  // namespace

namespace {

// The tmux script: qsmon's picture against the door's own terminal, and a
// BBS-style call steered from qsmon.
TEST(SysopConsoleTmuxTest, InTmuxQsmonShowsTheDoorsScreenAndSteersTheCall) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  const std::string build = std::filesystem::path(QS_DOOR_BINARY).parent_path();
  const std::string script = std::string(QS_SOURCE_DIR) + "/tests/e2e/sysop_console.sh";
  const ScriptResult run = RunE2eScript(script + " " + build);
  if (run.LacksATool()) GTEST_SKIP() << run.LastLine();
  EXPECT_TRUE(run.Passed()) << "status " << run.status;
}

}  // namespace

namespace {

// A BBS that gives the door one pty for standard input, output and error:
// the sysop's log must not land on the caller's screen.
TEST(SysopLogTest, NothingOfTheLogReachesACallerWhoseLineIsAlsoStandardError) {
  ScratchDir scratch("qs-log");
  WriteTestConfig(scratch.Path());
  DoorProcess::Options o;
  o.directory = scratch.Path();
  o.args = {"/1", "/2400", "/D", "Ann"};
  o.wrapper = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
  o.env = {{"QS_LOG", (scratch.Path() / "qs.log").string()}};
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 5s));
  door.Type("n");
  EXPECT_EQ(door.Wait(5s), 0);
  door.ReadFor(100ms);
  EXPECT_EQ(door.Output().find("Unable to open DOOR.SYS"), std::string::npos) << door.Output();
  EXPECT_EQ(door.Output().find("call started"), std::string::npos) << door.Output();
  const std::string log = ReadWholeFile(scratch.Path() / "qs.log");
  EXPECT_NE(log.find("*** Unable to open DOOR.SYS ***"), std::string::npos) << log;
  EXPECT_NE(log.find("call ended: answered N"), std::string::npos) << log;
}

}  // namespace
