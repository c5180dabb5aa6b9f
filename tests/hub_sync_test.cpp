// Walls of two BBSes shared through a real PostgreSQL hub that the test
// starts itself: doors adding lines while sync runs, a hub that stops or
// stops answering, syncs killed at any moment, BBS roles held to their own
// lines, hostile lines from the hub, and a following sync.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/hub/hub_database.h"
#include "app/hub/sync_state.h"
#include "app/wall.h"
#include "app/wall_config.h"
#include "platform/scripted_pc.h"
#include "tests/support/pg_server.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> WallLines(const fs::path& dir) { return WallFileLines(ReadWholeFile(dir / kDataFileName)); }

// A line as its BBS's callers typed it: the origin another wall shows
// after it taken off.
std::string Typed(const std::string& line) {
  const size_t tag = line.rfind(" |08(");
  return tag == std::string::npos ? line : line.substr(0, tag);
}

// A door adding one line, as the program does it.
int SaveAsDoor(const std::string& line) {
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  int code = 0;
  try {
    SaveLines(line);
  } catch (const pc::Halted& h) {
    code = h.exit_code == 0 ? 0 : 1;
  }
  pc::SetMachine(nullptr);
  return code;
}

class HubSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hub::kBuiltWithPostgres) GTEST_SKIP() << "qswall was built without libpq";
    if (PgServer::BinDir().empty()) {
      GTEST_SKIP() << "no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql/*/bin or "
                      "QS_PG_BINDIR; install the postgresql package to run the hub's tests";
    }
    server_ = std::make_unique<PgServer>(scratch_.Path());
    std::string error;
    ASSERT_TRUE(server_->Create(error)) << error;
    ASSERT_EQ(Qswall(scratch_.Path(), {"hub", "init", "--hub", server_->Conninfo()}).exit_code, 0);
    // Each BBS's password goes where libpq looks for it.
    const fs::path pgpass = scratch_.Path() / "pgpass";
    for (const char* bbs : {"Alpha", "Beta"}) {
      // Room for the tests' many syncs of one wall at once.
      const ProgramResult made = Qswall(scratch_.Path(), {"hub", "add-bbs", bbs, "--hub", server_->Conninfo(),
                                                          "--connections", "20"});
      ASSERT_EQ(made.exit_code, 0) << made.err;
      const size_t at = made.out.find("its password:");
      ASSERT_NE(at, std::string::npos) << made.out;
      const std::string password = made.out.substr(at + 13, made.out.find('\n', at) - at - 13);
      std::ofstream(pgpass, std::ios::app) << "*:*:*:qsbbs_" << hub::FoldedName(bbs) << ":"
                                           << password.substr(password.find_first_not_of(' ')) << "\n";
      fs::create_directories(WallDir(bbs));
    }
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    setenv("PGPASSFILE", pgpass.c_str(), 1);
    SetLineCount(400);
  }
  void TearDown() override {
    for (pid_t pid : followers_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (server_) server_->Stop();
  }

  fs::path WallDir(const std::string& bbs) const { return scratch_.Path() / bbs; }
  std::string Hub(const std::string& bbs) const { return server_->Conninfo("qsbbs_" + hub::FoldedName(bbs)); }
  void SetLineCount(int16_t count) {
    WallConfig config;
    config.LineCount = count;
    config.PipeCodes = true;
    for (const char* bbs : {"Alpha", "Beta"}) {
      std::ofstream(WallDir(bbs) / kConfigFileName, std::ios::binary) << EncodeWallConfig(config);
    }
  }
  static ProgramResult Qswall(const fs::path& dir, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout = 30s) {
    ProgramOptions options;
    options.timeout = timeout;
    return RunProgram(QS_QSWALL_BINARY, args, dir, options);
  }
  ProgramResult Sync(const std::string& bbs, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"sync", "--hub", Hub(bbs), "--bbs", bbs};
    args.insert(args.end(), more.begin(), more.end());
    return Qswall(WallDir(bbs), args);
  }
  void Add(const std::string& bbs, const std::string& line) {
    ASSERT_EQ(Qswall(WallDir(bbs), {"add", line}).exit_code, 0);
  }
  // Runs qswall in the background in a wall's directory.
  pid_t Start(const std::string& bbs, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(WallDir(bbs).c_str()) != 0) _exit(126);
      const std::string log = (scratch_.Path() / (bbs + ".log")).string();
      if (!std::freopen(log.c_str(), "a", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
      std::vector<std::string> copy = {QS_QSWALL_BINARY};
      copy.insert(copy.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  std::unique_ptr<hub::HubDatabase> ConnectAs(const std::string& bbs) {
    std::string error;
    auto db = hub::ConnectHub(bbs.empty() ? server_->Conninfo() : Hub(bbs), 10, error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  // Every line on the wall once, whatever the wall or hub meanwhile.
  static void ExpectEachOnce(const std::vector<std::string>& lines, const std::set<std::string>& expected,
                             const std::string& wall) {
    std::multiset<std::string> seen;
    for (const std::string& l : lines) seen.insert(Typed(l));
    for (const std::string& e : expected) EXPECT_EQ(seen.count(e), 1u) << e << " on " << wall;
    EXPECT_EQ(seen.size(), expected.size()) << wall;
  }

  ScratchDir scratch_{"qs-hub"};
  std::unique_ptr<PgServer> server_;
  std::vector<pid_t> followers_;
};

TEST_F(HubSyncTest, TwoWallsWithTenDoorsEachWhileSyncRunsEverySecond) {
  std::set<std::string> expected;
  std::vector<pid_t> doors;
  for (const std::string bbs : {"Alpha", "Beta"}) {
    for (int door = 0; door < 10; ++door) {
      std::vector<std::string> lines;
      for (int k = 0; k < 6; ++k) lines.push_back(bbs + " node " + std::to_string(door) + " line " + std::to_string(k));
      expected.insert(lines.begin(), lines.end());
      const pid_t pid = fork();
      if (pid == 0) {
        if (chdir(WallDir(bbs).c_str()) != 0) _exit(126);
        Config = WallConfig{};
        Config.LineCount = 400;
        std::mt19937 random(static_cast<unsigned>(getpid()));
        int failed = 0;
        for (const std::string& line : lines) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
          failed |= SaveAsDoor(line);
        }
        _exit(failed);
      }
      ASSERT_GT(pid, 0);
      doors.push_back(pid);
    }
  }
  size_t running = doors.size();
  std::vector<bool> done(doors.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (running > 0 && std::chrono::steady_clock::now() < deadline) {
    const auto next = std::chrono::steady_clock::now() + 1s;
    for (const char* bbs : {"Alpha", "Beta"}) {
      const ProgramResult r = Sync(bbs);
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    for (size_t i = 0; i < doors.size(); ++i) {
      int status = 0;
      if (!done[i] && waitpid(doors[i], &status, WNOHANG) == doors[i]) {
        done[i] = true;
        --running;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "door " << i;
      }
    }
    std::this_thread::sleep_until(next);
  }
  ASSERT_EQ(running, 0u) << "doors still running";
  for (int round = 0; round < 2; ++round) {
    for (const char* bbs : {"Alpha", "Beta"}) ASSERT_EQ(Sync(bbs).exit_code, 0);
  }
  const std::vector<std::string> alpha = WallLines(WallDir("Alpha")), beta = WallLines(WallDir("Beta"));
  ExpectEachOnce(alpha, expected, "Alpha");
  ExpectEachOnce(beta, expected, "Beta");
  // One order on both walls: the hub's, which keeps each door's own order.
  std::vector<std::string> alpha_typed, beta_typed;
  for (const std::string& l : alpha) alpha_typed.push_back(Typed(l));
  for (const std::string& l : beta) beta_typed.push_back(Typed(l));
  EXPECT_EQ(alpha_typed, beta_typed);
  std::map<std::string, int> last_of_door;
  for (const std::string& line : alpha_typed) {
    const std::string door = line.substr(0, line.find(" line "));
    const int k = std::stoi(line.substr(line.find(" line ") + 6));
    EXPECT_LT(last_of_door.count(door) ? last_of_door[door] : -1, k) << line;
    last_of_door[door] = k;
  }
  // Others' lines carry their origin; this BBS's own do not.
  for (const std::string& l : alpha) {
    EXPECT_EQ(l.find("|08(") != std::string::npos, l.rfind("Beta", 0) == 0) << l;
  }
}

TEST_F(HubSyncTest, AHubThatIsDownOrSilentFailsInTimeAndLosesNothing) {
  Add("Alpha", "before the outage");
  ASSERT_EQ(Sync("Alpha").exit_code, 0);

  // Stopped: refused at once.
  server_->Stop();
  Add("Alpha", "while the hub was down");
  const std::vector<std::string> before = WallLines(WallDir("Alpha"));
  ProgramResult r = Sync("Alpha", {"--timeout", "2"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("cannot connect to the hub"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the wall is as it was"), std::string::npos) << r.err;
  EXPECT_EQ(WallLines(WallDir("Alpha")), before);

  // Running but not answering: the sync gives up at its bound.
  std::string error;
  ASSERT_TRUE(server_->Start(error)) << error;
  const pid_t main = server_->MainProcess();
  ASSERT_GT(main, 0);
  ASSERT_EQ(kill(main, SIGSTOP), 0);
  Add("Alpha", "while the hub was silent");
  r = Sync("Alpha", {"--timeout", "2"});
  kill(main, SIGCONT);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("2 seconds"), std::string::npos) << r.err;

  // Back: everything goes out, once.
  r = Sync("Alpha");
  ASSERT_EQ(r.exit_code, 0) << r.err << server_->Log();
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Beta")),
                 {"before the outage", "while the hub was down", "while the hub was silent"}, "Beta");
  ExpectEachOnce(WallLines(WallDir("Alpha")),
                 {"before the outage", "while the hub was down", "while the hub was silent"}, "Alpha");
}

TEST_F(HubSyncTest, SyncsKilledAtRandomMomentsLeaveWholeWallsWithoutDuplicates) {
  std::set<std::string> expected;
  std::mt19937 random(2026);
  for (int round = 0; round < 16; ++round) {
    const std::string alpha = "alpha " + std::to_string(round), beta = "beta " + std::to_string(round);
    Add("Alpha", alpha);
    Add("Beta", beta);
    expected.insert({alpha, beta});
    const pid_t a = Start("Alpha", {"sync", "--hub", Hub("Alpha"), "--bbs", "Alpha"});
    const pid_t b = Start("Beta", {"sync", "--hub", Hub("Beta"), "--bbs", "Beta"});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    kill(a, SIGKILL);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(b, SIGKILL);
    waitpid(a, nullptr, 0);
    waitpid(b, nullptr, 0);
    for (const char* bbs : {"Alpha", "Beta"}) {
      for (const std::string& l : WallLines(WallDir(bbs))) ASSERT_EQ(l.find("<unterminated>"), std::string::npos);
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (const char* bbs : {"Alpha", "Beta"}) {
      const ProgramResult r = Sync(bbs);
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
  }
  ExpectEachOnce(WallLines(WallDir("Alpha")), expected, "Alpha");
  ExpectEachOnce(WallLines(WallDir("Beta")), expected, "Beta");
  std::vector<std::vector<std::string>> rows;
  std::string error;
  auto db = ConnectAs("");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Execute("SELECT count(*), count(DISTINCT text) FROM quipstack.lines", {}, &rows, error)) << error;
  EXPECT_EQ(rows.at(0).at(0), std::to_string(expected.size()));
  EXPECT_EQ(rows[0][1], std::to_string(expected.size()));
}

TEST_F(HubSyncTest, SyncsOfOneWallAtOnceTakeTurns) {
  std::set<std::string> expected;
  for (int k = 0; k < 20; ++k) {
    expected.insert("at once " + std::to_string(k));
    Add("Alpha", "at once " + std::to_string(k));
  }
  std::vector<pid_t> syncs;
  for (int k = 0; k < 6; ++k) syncs.push_back(Start("Alpha", {"sync", "--hub", Hub("Alpha"), "--bbs", "Alpha"}));
  for (pid_t pid : syncs) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(scratch_.Path() / "Alpha.log");
  }
  ExpectEachOnce(WallLines(WallDir("Alpha")), expected, "Alpha");
  auto db = ConnectAs("");
  ASSERT_TRUE(db);
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(db->Execute("SELECT count(*) FROM quipstack.lines", {}, &rows, error)) << error;
  EXPECT_EQ(rows.at(0).at(0), "20");
}

TEST_F(HubSyncTest, ABbsMayAddOnlyItsOwnLinesAndChangeNothing) {
  Add("Beta", "a line of Beta's");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  auto alpha = ConnectAs("Alpha");
  ASSERT_TRUE(alpha);
  std::string error;
  const std::vector<std::pair<std::string, std::vector<std::string>>> refused = {
      {"INSERT INTO quipstack.lines (id, origin, text) VALUES ('abcdef0123', 'Beta', 'forged')", {}},
      {"INSERT INTO quipstack.lines (id, origin, text, hidden) VALUES ('abcdef0124', 'Alpha', 'x', true)", {}},
      {"INSERT INTO quipstack.lines (id, origin, text, added) VALUES ('abcdef0125', 'Alpha', 'x', now())", {}},
      {"UPDATE quipstack.lines SET text = 'changed'", {}},
      {"UPDATE quipstack.lines SET hidden = true", {}},
      {"DELETE FROM quipstack.lines", {}},
      {"UPDATE quipstack.bbs SET role = 'qsbbs_alpha' WHERE name = 'Beta'", {}},
      {"INSERT INTO quipstack.bbs (name, role) VALUES ('Gamma', 'qsbbs_alpha')", {}},
      {"TRUNCATE quipstack.lines", {}},
  };
  for (const auto& [sql, params] : refused) {
    error.clear();
    EXPECT_FALSE(alpha->Execute(sql, params, nullptr, error)) << sql;
    EXPECT_NE(error.find("the hub refused"), std::string::npos) << sql << ": " << error;
    alpha = ConnectAs("Alpha");
    ASSERT_TRUE(alpha);
  }
  EXPECT_TRUE(alpha->Execute("INSERT INTO quipstack.lines (id, origin, text) VALUES ('abcdef0126', 'Alpha', 'mine')",
                             {}, nullptr, error))
      << error;
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(alpha->Execute("SELECT origin, text FROM quipstack.lines ORDER BY number", {}, &rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Beta", "a line of Beta's"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Alpha", "mine"}));

  // The name in another case is the same BBS.
  Add("Alpha", "in lower case");
  ASSERT_EQ(Qswall(WallDir("Alpha"), {"sync", "--hub", Hub("Alpha"), "--bbs", "alpha"}).exit_code, 0);
  ASSERT_TRUE(alpha->Execute("SELECT origin FROM quipstack.lines WHERE text = 'in lower case'", {}, &rows, error));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Alpha"}}));

  // A sync that names another BBS is refused too, and says why.
  Add("Alpha", "pretending");
  const ProgramResult r = Qswall(WallDir("Alpha"), {"sync", "--hub", Hub("Alpha"), "--bbs", "Beta"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("writes as Alpha, not as Beta"), std::string::npos) << r.err;

  // A password on the command line is refused and never repeated.
  const ProgramResult p = Qswall(WallDir("Alpha"), {"sync", "--hub", Hub("Alpha") + " password=Sw0rdfish", "--bbs",
                                                    "Alpha"});
  EXPECT_EQ(p.exit_code, 2);
  EXPECT_NE(p.err.find("~/.pgpass"), std::string::npos) << p.err;
  EXPECT_EQ((p.out + p.err).find("Sw0rdfish"), std::string::npos);
  const ProgramResult uri = Qswall(WallDir("Alpha"), {"hub", "init", "--hub", "postgresql://u:Sw0rdfish@/postgres"});
  EXPECT_EQ(uri.exit_code, 2);
  EXPECT_EQ((uri.out + uri.err).find("Sw0rdfish"), std::string::npos);
}

TEST_F(HubSyncTest, HostileLinesFromTheHubReachTheWallAndTheWebPageSafe) {
  const std::vector<std::string> hostile = {
      "clear\x1b[2J\x1b[1;1Hscreen\x07\x08\x0c", std::string(500, 'W'), "broken |x |1 |", "<script>alert('x')</script>",
      "\xE2\x98\xBA smiley \xC2\x9B" "31m", "&amp; \" '"};
  auto beta = ConnectAs("Beta");
  ASSERT_TRUE(beta);
  std::string error;
  for (size_t i = 0; i < hostile.size(); ++i) {
    ASSERT_TRUE(beta->Execute("INSERT INTO quipstack.lines (id, origin, text) VALUES ($1, 'Beta', $2)",
                              {"feed000" + std::to_string(i) + "aa", hostile[i]}, nullptr, error))
        << error;
  }
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  const std::vector<std::string> lines = WallLines(WallDir("Alpha"));
  ASSERT_EQ(lines.size(), hostile.size());
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), kMaxLineLength) << line;
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control code in " << line;
      if (c == '|') {
        ASSERT_LT(i + 2, line.size()) << line;
        EXPECT_TRUE(isdigit(line[i + 1]) && isdigit(line[i + 2])) << line;
      }
    }
    EXPECT_NE(line.find(" |08(Beta)"), std::string::npos) << line;
  }
  const ProgramResult page = Qswall(WallDir("Alpha"), {"export", "--html", "-"});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  EXPECT_EQ(page.out.find("<script>"), std::string::npos);
  EXPECT_NE(page.out.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.out.find('\x1b'), std::string::npos);
}

TEST_F(HubSyncTest, HiddenLinesLeaveEveryWallAndBlockedOriginsLeaveOne) {
  Add("Alpha", "keep me");
  Add("Alpha", "hide me");
  Add("Beta", "from beta");
  for (const char* bbs : {"Alpha", "Beta", "Alpha"}) ASSERT_EQ(Sync(bbs).exit_code, 0);
  const ProgramResult listed = Qswall(scratch_.Path(), {"hub", "lines", "--hub", server_->Conninfo()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const size_t at = listed.out.find("\"hide me\"");
  ASSERT_NE(at, std::string::npos) << listed.out;
  // Its hub number leads its row.
  std::istringstream row(listed.out.substr(listed.out.rfind('\n', at) + 1));
  std::string id;
  row >> id;

  ProgramResult r = Qswall(scratch_.Path(), {"hub", "hide", id, "--hub", server_->Conninfo()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* bbs : {"Alpha", "Beta"}) {
    ASSERT_EQ(Sync(bbs).exit_code, 0);
    ExpectEachOnce(WallLines(WallDir(bbs)), {"keep me", "from beta"}, bbs);
  }
  // The BBS roles cannot hide, the coordinator can show it again.
  r = Qswall(scratch_.Path(), {"hub", "unhide", id, "--hub", Hub("Beta")});
  EXPECT_NE(r.exit_code, 0);
  r = Qswall(scratch_.Path(), {"hub", "unhide", id, "--hub", server_->Conninfo()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Beta")), {"keep me", "hide me", "from beta"}, "Beta");

  // Beta's sysop blocks Alpha here only.
  ASSERT_EQ(Qswall(WallDir("Beta"), {"hub", "block", "alpha"}).exit_code, 0);
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Beta")), {"from beta"}, "Beta");
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Alpha")), {"keep me", "hide me", "from beta"}, "Alpha");

  // A line this sysop takes off stays off at the next sync.
  ASSERT_EQ(Qswall(WallDir("Alpha"), {"remove", "--text", "hide me"}).exit_code, 0);
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  Add("Beta", "later");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Alpha")), {"keep me", "from beta", "later"}, "Alpha");
}

TEST_F(HubSyncTest, AFollowingSyncShowsALineFromTheOtherBbsAsItComes) {
  Add("Alpha", "first of Alpha");
  Add("Beta", "first of Beta");
  for (const char* bbs : {"Alpha", "Beta"}) {
    followers_.push_back(Start(bbs, {"sync", "--follow", "--hub", Hub(bbs), "--bbs", bbs}));
  }
  auto wait_for = [&](const std::function<bool()>& shown, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!shown()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  };
  // Both have made their first exchanges once each shows both lines.
  ASSERT_TRUE(wait_for([&] { return WallLines(WallDir("Alpha")).size() == 2 && WallLines(WallDir("Beta")).size() == 2; },
                       10s))
      << ReadWholeFile(scratch_.Path() / "Alpha.log") << ReadWholeFile(scratch_.Path() / "Beta.log");
  for (int k = 0; k < 3; ++k) {
    const std::string line = "live line " + std::to_string(k);
    Add(k % 2 ? "Beta" : "Alpha", line);
    const std::string other = k % 2 ? "Alpha" : "Beta";
    EXPECT_TRUE(wait_for([&] {
      for (const std::string& l : WallLines(WallDir(other))) {
        if (Typed(l) == line) return true;
      }
      return false;
    // The follower acts on the hub's notification, not on a timer of its
    // own (its 60 s resync would be far past this): the bound only keeps a
    // broken follower from holding the test on a loaded machine.
    }, 10s)) << line << " did not reach " << other << "; log: " << ReadWholeFile(scratch_.Path() / (other + ".log"));
  }
  // A stop ends it quietly.
  for (pid_t pid : followers_) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  followers_.clear();
}

}  // namespace
