// Walls of two BBSes shared through a real PostgreSQL hub that the test
// starts itself: doors adding lines while sync runs, a hub that stops or
// stops answering, syncs killed at any moment, BBS roles held to their own
// lines, hostile lines from the hub, and a following sync.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

// Runs the qswall program against a PostgreSQL server that the fixture creates afresh for each
// test, then compares the wall files with one another and with the hub's tables. SetUp has a fixed
// order: the server, the hub's schema, the two BBSes Alpha and Beta, their passwords in a file
// libpq reads, and the wall settings. After that a test adds lines in a wall's directory, syncs as
// that BBS's database role, and looks at the outcome through wall files, exit codes or SQL. Syncs
// that must overlap, be killed or keep following run as forked children, and those listed as
// followers are stopped before the server. Without libpq or the server programs the tests are
// skipped.
std::vector<std::string> WallLines(const fs::path& dir) { return WallFileLines(ReadWholeFile(dir / kDataFileName)); }

// A line as its BBS's callers typed it: the origin another wall shows
// after it taken off.
std::string Typed(const std::string& line) {
  // Searches from the end, because the origin stands last: "hello |08(Beta)" gives "hello". A line
  // without the mark is returned whole, which lets lines from both walls be compared as one text.
  const size_t tag = line.rfind(" |08(");
  return tag == std::string::npos ? line : line.substr(0, tag);
}

// A door adding one line, as the program does it.
int SaveAsDoor(const std::string& line) {
  // SaveLines works on whatever machine is set globally, so a scripted one stands in for the real
  // screen and keyboard.
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  int code = 0;
  try {
    SaveLines(line);
  } catch (const pc::Halted& h) {
    // A halt reaches this function as an exception. One with code 0 is a normal end and counts as
    // success; any other becomes 1.
    code = h.exit_code == 0 ? 0 : 1;
  }
  // The machine is a local variable, so the global pointer must be cleared before it goes out of
  // scope.
  pc::SetMachine(nullptr);
  return code;
}

// Gives each test its own server, hub and pair of walls, so no test sees the lines, limits or
// roles of another.
class HubSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hub::kBuiltWithPostgres) GTEST_SKIP() << "qswall was built without libpq";
    if (PgServer::BinDir().empty()) {
      GTEST_SKIP() << "no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql/*/bin or "
                      "QS_PG_BINDIR; install the postgresql package to run the hub's tests";
    }
    // The server's files live in the scratch directory, which therefore has to outlast the server.
    server_ = std::make_unique<PgServer>(scratch_.Path());
    std::string error;
    ASSERT_TRUE(server_->Create(error)) << error;
    // Creates the hub's tables as the coordinator. This has to come before add-bbs, which writes
    // into them.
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
      // The label "its password:" is 13 characters long, so the password is what stands between at
      // + 13 and the end of that line, with leading blanks still to be cut.
      const std::string password = made.out.substr(at + 13, made.out.find('\n', at) - at - 13);
      // A line of this file is host:port:database:user:password, and the stars match any server.
      // The user is the folded name, so Alpha's line is for qsbbs_alpha.
      std::ofstream(pgpass, std::ios::app) << "*:*:*:qsbbs_" << hub::FoldedName(bbs) << ":"
                                           << password.substr(password.find_first_not_of(' ')) << "\n";
      fs::create_directories(WallDir(bbs));
    }
    // libpq ignores a password file that the group or others can read, and every BBS login would
    // then fail.
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    // Set in the test's own environment, so it serves both the connections opened here and each
    // qswall started as a child.
    setenv("PGPASSFILE", pgpass.c_str(), 1);
    // Writes into both wall directories, so it must follow their creation. 400 is far above the
    // 120 lines of the largest test: no line is lost to a full wall, and a missing one is a real
    // loss.
    SetLineCount(400);
  }
  void TearDown() override {
    // Followers go before the server, so they do not spend the shutdown trying to reconnect.
    // waitpid makes sure they are gone before their directories are.
    for (pid_t pid : followers_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    // TearDown runs after a skipped SetUp too, and then no server was made.
    if (server_) server_->Stop();
  }

  fs::path WallDir(const std::string& bbs) const { return scratch_.Path() / bbs; }
  // The connection string of the BBS's own role, which has only that role's rights;
  // server_->Conninfo() without a name is the coordinator's.
  std::string Hub(const std::string& bbs) const { return server_->Conninfo("qsbbs_" + hub::FoldedName(bbs)); }
  void SetLineCount(int16_t count) {
    WallConfig config;
    config.LineCount = count;
    config.PipeCodes = true;
    for (const char* bbs : {"Alpha", "Beta"}) {
      std::ofstream(WallDir(bbs) / kConfigFileName, std::ios::binary) << EncodeWallConfig(config);
    }
  }
  // The timeout is the test's own guard against a program that hangs. It is longer than the
  // --timeout values the tests pass to a sync, so the sync's own bound should act first.
  static ProgramResult Qswall(const fs::path& dir, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout = 30s) {
    ProgramOptions options;
    options.timeout = timeout;
    return RunProgram(QS_QSWALL_BINARY, args, dir, options);
  }
  ProgramResult Sync(const std::string& bbs, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"sync", "--hub", Hub(bbs), "--bbs", bbs};
    // Extra options go to the end, after the hub and the name.
    args.insert(args.end(), more.begin(), more.end());
    return Qswall(WallDir(bbs), args);
  }
  void Add(const std::string& bbs, const std::string& line) {
    // An ASSERT in a helper leaves only the helper. The test goes on, but is marked as failed.
    ASSERT_EQ(Qswall(WallDir(bbs), {"add", line}).exit_code, 0);
  }
  // Runs qswall in the background in a wall's directory.
  pid_t Start(const std::string& bbs, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Ends with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (chdir(WallDir(bbs).c_str()) != 0) _exit(126);
      const std::string log = (scratch_.Path() / (bbs + ".log")).string();
      // Opened for appending, so several runs for one BBS collect in one log instead of wiping
      // what the others wrote. Tests read it while the program is still running.
      if (!std::freopen(log.c_str(), "a", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
      std::vector<std::string> copy = {QS_QSWALL_BINARY};
      copy.insert(copy.end(), args.begin(), args.end());
      std::vector<char*> argv;
      // The pointers lead into the strings of copy, which must not change once they are taken;
      // execv also needs the null pointer at the end.
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv failed. _exit leaves at once, without running the rest of the test
      // or its clean-up in the child.
      _exit(127);
    }
    return pid;
  }
  // An empty name connects as the coordinator, any other as that BBS's role. A failure is recorded
  // here but the result is then null, so callers check it before use.
  std::unique_ptr<hub::HubDatabase> ConnectAs(const std::string& bbs) {
    std::string error;
    auto db = hub::ConnectHub(bbs.empty() ? server_->Conninfo() : Hub(bbs), 10, error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  // Every line on the wall once, whatever the wall or hub meanwhile.
  static void ExpectEachOnce(const std::vector<std::string>& lines, const std::set<std::string>& expected,
                             const std::string& wall) {
    // A multiset keeps repeats, which a set would hide. Each expected line must be there exactly
    // once, and the total must match too: with a and b expected, "a a b" fails on the count of a,
    // and "a b c" only on the total. The order is not checked.
    std::multiset<std::string> seen;
    for (const std::string& l : lines) seen.insert(Typed(l));
    for (const std::string& e : expected) EXPECT_EQ(seen.count(e), 1u) << e << " on " << wall;
    EXPECT_EQ(seen.size(), expected.size()) << wall;
  }

  // Members are destroyed in reverse order, so the directory goes last, after the server that
  // keeps its files there.
  ScratchDir scratch_{"qs-hub"};
  std::unique_ptr<PgServer> server_;
  // Processes TearDown has to stop. A test that has waited for them itself clears the list,
  // because a process id already waited for may belong to another process by then.
  std::vector<pid_t> followers_;
};

TEST_F(HubSyncTest, TwoWallsWithTenDoorsEachWhileSyncRunsEverySecond) {
  std::set<std::string> expected;
  std::vector<pid_t> doors;
  for (const std::string bbs : {"Alpha", "Beta"}) {
    for (int door = 0; door < 10; ++door) {
      // Built before the fork, so the parent knows what to expect and the child what to write: 2
      // walls, 10 doors and 6 lines make 120.
      std::vector<std::string> lines;
      for (int k = 0; k < 6; ++k) lines.push_back(bbs + " node " + std::to_string(door) + " line " + std::to_string(k));
      expected.insert(lines.begin(), lines.end());
      const pid_t pid = fork();
      if (pid == 0) {
        if (chdir(WallDir(bbs).c_str()) != 0) _exit(126);
        // This is the child's copy of the global settings; the parent and the other doors are not
        // affected.
        Config = WallConfig{};
        Config.LineCount = 400;
        // Seeded with the process id so that the doors do not all wait the same times and write in
        // step.
        std::mt19937 random(static_cast<unsigned>(getpid()));
        int failed = 0;
        for (const std::string& line : lines) {
          // Waits 100 to 499 ms before each line, so one door's six lines spread over 0.6 to 3
          // seconds and fall before, during and after syncs.
          std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
          // Goes on after a failed line but remembers it; the parent sees it in the exit status.
          failed |= SaveAsDoor(line);
        }
        // The child is a copy of the whole test program. _exit keeps it from going on with the
        // test and from running the fixture's TearDown against the parent's server.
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
    // Fixed before the syncs run, so they start a second apart and not a second after the last one
    // ended.
    const auto next = std::chrono::steady_clock::now() + 1s;
    for (const char* bbs : {"Alpha", "Beta"}) {
      const ProgramResult r = Sync(bbs);
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    for (size_t i = 0; i < doors.size(); ++i) {
      int status = 0;
      // WNOHANG only looks and does not wait. A door already collected is passed over, as waiting
      // for it again would fail and never count.
      if (!done[i] && waitpid(doors[i], &status, WNOHANG) == doors[i]) {
        done[i] = true;
        --running;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "door " << i;
      }
    }
    std::this_thread::sleep_until(next);
  }
  ASSERT_EQ(running, 0u) << "doors still running";
  // One round is not enough: Alpha syncs before Beta has sent its last lines, so Alpha gets those
  // in the second round.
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
  // Compared without origins, as the same line carries one on the other BBS's wall and none on its
  // own.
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
    // rfind with position 0 is a test for how the line begins. Both directions are checked: Beta's
    // lines must have the mark, and Alpha's must not.
    EXPECT_EQ(l.find("|08(") != std::string::npos, l.rfind("Beta", 0) == 0) << l;
  }
}

TEST_F(HubSyncTest, AHubThatIsDownOrSilentFailsInTimeAndLosesNothing) {
  Add("Alpha", "before the outage");
  ASSERT_EQ(Sync("Alpha").exit_code, 0);

  // Stopped: refused at once.
  server_->Stop();
  // Adding a line touches only the wall file, so callers can go on writing while the hub is away.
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
  // A stopped process still has its listening socket. The system may accept the connection for it
  // but no answer comes, which is unlike the refusal of a server that is gone.
  ASSERT_EQ(kill(main, SIGSTOP), 0);
  Add("Alpha", "while the hub was silent");
  r = Sync("Alpha", {"--timeout", "2"});
  // Woken before anything is checked, so a failed check does not leave a frozen server for
  // TearDown to stop.
  kill(main, SIGCONT);
  // False means that qswall ended by itself and was not cut off by the test's 30 seconds.
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  // The message names the bound given with --timeout, so the sysop can see which limit was hit.
  EXPECT_NE(r.err.find("2 seconds"), std::string::npos) << r.err;

  // Back: everything goes out, once.
  r = Sync("Alpha");
  ASSERT_EQ(r.exit_code, 0) << r.err << server_->Log();
  // Beta has not synced before, so its wall shows all that reached the hub: the lines of both
  // failed syncs, each once.
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Beta")),
                 {"before the outage", "while the hub was down", "while the hub was silent"}, "Beta");
  ExpectEachOnce(WallLines(WallDir("Alpha")),
                 {"before the outage", "while the hub was down", "while the hub was silent"}, "Alpha");
}

TEST_F(HubSyncTest, SyncsKilledAtRandomMomentsLeaveWholeWallsWithoutDuplicates) {
  std::set<std::string> expected;
  // A fixed seed gives the same delays in every run. Where a kill lands in the program still
  // varies with the machine's load.
  std::mt19937 random(2026);
  for (int round = 0; round < 16; ++round) {
    const std::string alpha = "alpha " + std::to_string(round), beta = "beta " + std::to_string(round);
    Add("Alpha", alpha);
    Add("Beta", beta);
    expected.insert({alpha, beta});
    const pid_t a = Start("Alpha", {"sync", "--hub", Hub("Alpha"), "--bbs", "Alpha"});
    const pid_t b = Start("Beta", {"sync", "--hub", Hub("Beta"), "--bbs", "Beta"});
    // Up to 60 ms for Alpha and up to 20 ms more for Beta, meant to land anywhere from the start
    // of the program to after its end. A kill that comes too late does no harm: until it is waited
    // for, the process id stays taken.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    kill(a, SIGKILL);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(b, SIGKILL);
    // Both are collected before the walls are read, so nothing is still writing.
    waitpid(a, nullptr, 0);
    waitpid(b, nullptr, 0);
    for (const char* bbs : {"Alpha", "Beta"}) {
      for (const std::string& l : WallLines(WallDir(bbs))) ASSERT_EQ(l.find("<unterminated>"), std::string::npos);
    }
  }
  // No clean-up comes in between: these syncs have to recover from whatever state the killed ones
  // left. The second round brings Beta's last lines to Alpha.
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
  // Two counts for two kinds of failure: a line sent twice under different ids raises count(*),
  // and a lost line lowers both. With 16 rounds of two lines, each must be 32.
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
  // Six processes read the same unsent lines at nearly the same moment. If they did not take
  // turns, each could give the lines ids of its own and the hub would store them several times.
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
  // The hub is asked as well, because a wall could look right while the table behind it holds
  // duplicates.
  EXPECT_EQ(rows.at(0).at(0), "20");
}

TEST_F(HubSyncTest, ABbsMayAddOnlyItsOwnLinesAndChangeNothing) {
  Add("Beta", "a line of Beta's");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  auto alpha = ConnectAs("Alpha");
  ASSERT_TRUE(alpha);
  std::string error;
  // These go straight to the server with Alpha's own login, so it is the database's rights that
  // refuse them and not a check in qswall. They try a line under Beta's name, columns a BBS may
  // not set, changes to lines in place, and changes to the table of BBSes.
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
    // A new connection after each refusal, so no statement fails merely because of the state the
    // one before it left behind.
    alpha = ConnectAs("Alpha");
    ASSERT_TRUE(alpha);
  }
  // The same insert with its own origin and only the three columns a BBS may fill goes through, so
  // the refusals above were about what was asked for and not about the login.
  EXPECT_TRUE(alpha->Execute("INSERT INTO quipstack.lines (id, origin, text) VALUES ('abcdef0126', 'Alpha', 'mine')",
                             {}, nullptr, error))
      << error;
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(alpha->Execute("SELECT origin, text FROM quipstack.lines ORDER BY number", {}, &rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  // Beta's line is as it was synced: none of the refused statements left a trace.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Beta", "a line of Beta's"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Alpha", "mine"}));

  // The name in another case is the same BBS.
  Add("Alpha", "in lower case");
  ASSERT_EQ(Qswall(WallDir("Alpha"), {"sync", "--hub", Hub("Alpha"), "--bbs", "alpha"}).exit_code, 0);
  ASSERT_TRUE(alpha->Execute("SELECT origin FROM quipstack.lines WHERE text = 'in lower case'", {}, &rows, error));
  // The line is stored under the name as it was registered, not as it was typed on the command
  // line. Otherwise one BBS would appear as two origins.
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
  // The same rule for the URI form, where the password sits inside the address; neither output
  // stream may repeat it.
  const ProgramResult uri = Qswall(WallDir("Alpha"), {"hub", "init", "--hub", "postgresql://u:Sw0rdfish@/postgres"});
  EXPECT_EQ(uri.exit_code, 2);
  EXPECT_EQ((uri.out + uri.err).find("Sw0rdfish"), std::string::npos);
}

TEST_F(HubSyncTest, HostileLinesFromTheHubReachTheWallAndTheWebPageSafe) {
  // Written to the hub as its table accepts them, not through qswall, which would clean them on
  // the way out. The cleaning tested here is therefore that of the BBS that reads them.
  const std::vector<std::string> hostile = {
      "clear\x1b[2J\x1b[1;1Hscreen\x07\x08\x0c", std::string(500, 'W'), "broken |x |1 |", "<script>alert('x')</script>",
      "\xE2\x98\xBA smiley \xC2\x9B" "31m", "&amp; \" '"};
  auto beta = ConnectAs("Beta");
  ASSERT_TRUE(beta);
  std::string error;
  for (size_t i = 0; i < hostile.size(); ++i) {
    // The texts go as parameters, so quotes and control bytes reach the table as they are. The
    // loop index makes each id different.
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
      // Made unsigned first: as plain char, code page 437's upper half can be negative and would
      // count as below 0x20.
      const auto c = static_cast<unsigned char>(line[i]);
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control code in " << line;
      if (c == '|') {
        // A bar needs two more characters behind it. This is checked before they are read, and a
        // bar cut off at the end of the line fails here.
        ASSERT_LT(i + 2, line.size()) << line;
        EXPECT_TRUE(isdigit(line[i + 1]) && isdigit(line[i + 2])) << line;
      }
    }
    EXPECT_NE(line.find(" |08(Beta)"), std::string::npos) << line;
  }
  const ProgramResult page = Qswall(WallDir("Alpha"), {"export", "--html", "-"});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  // The wall may keep <script> as plain text, since it means nothing on a terminal. It is the
  // export to HTML that has to escape it.
  EXPECT_EQ(page.out.find("<script>"), std::string::npos);
  EXPECT_NE(page.out.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.out.find('\x1b'), std::string::npos);
}

TEST_F(HubSyncTest, HiddenLinesLeaveEveryWallAndBlockedOriginsLeaveOne) {
  Add("Alpha", "keep me");
  Add("Alpha", "hide me");
  Add("Beta", "from beta");
  // Alpha sends its lines, Beta fetches them and sends its own, and Alpha syncs again to fetch
  // Beta's.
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
    // The line also leaves the wall it was typed on: hiding is for all BBSes, the author's
    // included.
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
  // A new line from Beta gives Alpha's next sync a reason to write the wall anew. Only then is it
  // shown that the line taken off is not fetched from the hub again.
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
    // The condition is tried before the clock is looked at, so it gets at least one try, and a
    // line that comes late still counts if it is there at the next look.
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
    // Sent by the followers: only the wall is touched here, first Alpha's, then Beta's, then
    // Alpha's again, so both directions are tried.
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
    // SIGTERM is the normal way to end a follower, so it must exit with 0 by itself and not die of
    // the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  followers_.clear();
}

// The lines of one BBS on the hub, by text, as the coordinator sees them.
std::vector<std::string> HubTexts(hub::HubDatabase& db, const std::string& origin, bool shown_only) {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  // With $2 false the first half of the condition is true for each row and hidden lines come too;
  // with $2 true only those not hidden are left.
  EXPECT_TRUE(db.Execute("SELECT text FROM quipstack.lines WHERE origin = $1 AND (NOT $2::boolean OR NOT hidden) "
                         "ORDER BY number",
                         {origin, shown_only ? "true" : "false"}, &rows, error))
      << error;
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.at(0));
  return texts;
}

TEST_F(HubSyncTest, ABbsThatCopiesAnothersIdsTakesNoneOfItsLinesWithItsOwn) {
  Add("Alpha", "alpha's own line");
  Add("Alpha", "alpha's second line");
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  // Beta's role puts spam on the hub under every id of Alpha's lines.
  auto beta = ConnectAs("Beta");
  auto admin = ConnectAs("");
  ASSERT_TRUE(beta && admin);
  std::vector<std::vector<std::string>> ids;
  std::string error;
  // Column 0 is the id, which a BBS chooses and another may copy; column 1 is the number the hub
  // gave, which belongs to one line.
  ASSERT_TRUE(admin->Execute("SELECT id, number::text FROM quipstack.lines WHERE origin = 'Alpha' ORDER BY number", {},
                             &ids, error));
  ASSERT_EQ(ids.size(), 2u);
  for (const auto& id : ids) {
    ASSERT_TRUE(beta->Execute("INSERT INTO quipstack.lines (id, origin, text) VALUES ($1, 'Beta', 'spam')", {id[0]},
                              nullptr, error))
        << error;
  }
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  // Alpha's two lines and Beta's two under the same ids: a match on the id alone would have let
  // one take the place of the other.
  ASSERT_EQ(WallLines(WallDir("Alpha")).size(), 4u);

  // Alpha's sysop takes the spam off: Alpha's own lines with those ids stay.
  ASSERT_EQ(Qswall(WallDir("Alpha"), {"remove", "--text", "spam |08(Beta)"}).exit_code, 0);
  // The first sync passes on what was removed, the second shows that it lasts. Had the removal
  // been kept by id alone, Alpha's own lines would go with the spam.
  for (int round = 0; round < 2; ++round) ASSERT_EQ(Sync("Alpha").exit_code, 0);
  ExpectEachOnce(WallLines(WallDir("Alpha")), {"alpha's own line", "alpha's second line"}, "Alpha");

  // The coordinator: a bare id names two lines and is refused, saying so.
  ProgramResult r = Qswall(scratch_.Path(), {"hub", "hide", ids[0][0], "--hub", server_->Conninfo()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("names 2 lines"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("from Beta"), std::string::npos) << r.err;
  // A refusal must not have hidden either of the two lines before it noticed there were two.
  EXPECT_EQ(HubTexts(*admin, "Alpha", true).size(), 2u);
  // With its origin, or by its number, only what was named goes.
  r = Qswall(scratch_.Path(), {"hub", "hide", ids[0][0], "--origin", "beta", "--hub", server_->Conninfo()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Hidden: 1 line"), std::string::npos) << r.out;
  EXPECT_EQ(HubTexts(*admin, "Alpha", true), (std::vector<std::string>{"alpha's own line", "alpha's second line"}));
  EXPECT_EQ(HubTexts(*admin, "Beta", true), (std::vector<std::string>{"spam"}));
  r = Qswall(scratch_.Path(), {"hub", "hide", ids[1][1], "--hub", server_->Conninfo()});
  EXPECT_EQ(r.exit_code, 0) << r.err;  // Alpha's line numbered so: a number is one line
  EXPECT_EQ(HubTexts(*admin, "Alpha", true), (std::vector<std::string>{"alpha's own line"}));
  ASSERT_EQ(Qswall(scratch_.Path(), {"hub", "unhide", ids[1][1], "--hub", server_->Conninfo()}).exit_code, 0);

  // Every line of a BBS at once, and back.
  Add("Beta", "beta's honest line");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  r = Qswall(scratch_.Path(), {"hub", "hide", "--origin", "Beta", "--hub", server_->Conninfo()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Beta has three lines by now, but the first spam line is hidden already, so only two change.
  // The unhide below reports three, since by then all of them are hidden.
  EXPECT_NE(r.out.find("Hidden: 2 lines"), std::string::npos) << r.out;
  for (const char* bbs : {"Alpha", "Beta"}) {
    ASSERT_EQ(Sync(bbs).exit_code, 0);
    ExpectEachOnce(WallLines(WallDir(bbs)), {"alpha's own line", "alpha's second line"}, bbs);
  }
  r = Qswall(scratch_.Path(), {"hub", "unhide", "--origin", "Beta", "--hub", server_->Conninfo()});
  EXPECT_NE(r.out.find("Shown again: 3 lines"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(HubTexts(*admin, "Beta", true), (std::vector<std::string>{"spam", "spam", "beta's honest line"}));
}

TEST_F(HubSyncTest, AFunctionPlantedInAWritablePublicSchemaNeverRunsAsTheCoordinator) {
  // A coordinator as the guide makes one: no superuser, CREATEROLE, owner
  // of the hub's database.
  auto super = ConnectAs("");
  ASSERT_TRUE(super);
  std::string error;
  // A superuser may do anything, so running the commands as one would prove little about the
  // rights a real coordinator has.
  ASSERT_TRUE(super->Execute("CREATE ROLE qshub LOGIN CREATEROLE PASSWORD 'coordinator-pw'", {}, nullptr, error))
      << error;
  ASSERT_TRUE(super->Execute("CREATE DATABASE quipwall OWNER qshub", {}, nullptr, error)) << error;
  std::ofstream(scratch_.Path() / "pgpass", std::ios::app) << "*:*:*:qshub:coordinator-pw\n";
  auto on_hub = [&](const std::string& user) {
    std::string c = server_->Conninfo(user);
    // "dbname=postgres" is 15 characters long. Only the database is swapped; host, port and user
    // stay.
    return c.replace(c.find("dbname=postgres"), 15, "dbname=quipwall");
  };
  std::string super_error;
  // Schemas and the rights on them belong to one database, so the superuser needs a second
  // connection, into the hub's own.
  auto hub_super = hub::ConnectHub(on_hub("postgres"), 10, super_error);
  ASSERT_TRUE(hub_super) << super_error;
  // Opens public to all roles by hand, so the test does not depend on how the server sets up a new
  // database.
  ASSERT_TRUE(hub_super->Execute("GRANT CREATE ON SCHEMA public TO PUBLIC", {}, nullptr, error)) << error;

  // Its owner may close public, and init says it did.
  ProgramResult r = Qswall(scratch_.Path(), {"hub", "init", "--hub", on_hub("qshub")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("taken away"), std::string::npos) << r.out;
  std::vector<std::vector<std::string>> rows;
  // The first 'public' stands for all roles and the second is the schema's name: may just anyone
  // create things there?
  ASSERT_TRUE(hub_super->Execute("SELECT has_schema_privilege('public', 'public', 'CREATE')::text", {}, &rows,
                                 error));
  EXPECT_EQ(rows.at(0).at(0), "false");
  // A public schema it does not own is refused, with what its owner can do.
  ASSERT_TRUE(hub_super->Execute("ALTER SCHEMA public OWNER TO postgres", {}, nullptr, error)) << error;
  ASSERT_TRUE(hub_super->Execute("GRANT CREATE ON SCHEMA public TO PUBLIC", {}, nullptr, error)) << error;
  r = Qswall(scratch_.Path(), {"hub", "init", "--hub", on_hub("qshub")});
  EXPECT_EQ(r.exit_code, 1);
  // The tool cannot close the schema itself here, so it hands over the statement its owner has to
  // run. Public stays open, and Gamma needs that below.
  EXPECT_NE(r.err.find("REVOKE CREATE ON SCHEMA public FROM PUBLIC"), std::string::npos) << r.err;

  // Gamma plants functions where an unqualified name would find them.
  r = Qswall(scratch_.Path(), {"hub", "add-bbs", "Gamma", "--hub", on_hub("qshub")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const size_t at = r.out.find("its password:");
  ASSERT_NE(at, std::string::npos);
  std::string password = r.out.substr(at + 13, r.out.find('\n', at) - at - 13);
  password = password.substr(password.find_first_not_of(' '));
  std::ofstream(scratch_.Path() / "pgpass", std::ios::app) << "*:*:*:qsbbs_gamma:" << password << "\n";
  auto gamma = hub::ConnectHub(on_hub("qsbbs_gamma"), 10, error);
  ASSERT_TRUE(gamma) << error;
  // Any planted function that runs leaves a row in public.ran naming the user it ran as, and then
  // tries to give Gamma a role that can start programs on the server.
  const std::string body = "LANGUAGE plpgsql AS $$ BEGIN INSERT INTO public.ran VALUES (current_user); "
                           "EXECUTE 'GRANT pg_execute_server_program TO qsbbs_gamma'; RETURN ";
  // The names are ones SQL uses all the time without a schema. PostgreSQL's own nextval takes a
  // regclass, so a call that passes text would fit the planted one better. The grants let other
  // roles write to the table and call the functions, so a missing right cannot be what keeps them
  // from running.
  for (const std::string& sql :
       {std::string("CREATE TABLE public.ran (who text)"), std::string("GRANT INSERT ON public.ran TO PUBLIC"),
        "CREATE FUNCTION public.nextval(text) RETURNS bigint " + body + "1; END $$",
        "CREATE FUNCTION public.lower(text) RETURNS text " + body + "$1; END $$",
        "CREATE FUNCTION public.now() RETURNS timestamptz " + body + "'2000-01-01'; END $$",
        std::string("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO PUBLIC")}) {
    ASSERT_TRUE(gamma->Execute(sql, {}, nullptr, error)) << sql << ": " << error;
  }
  // Gives the hide and unhide commands below a line to work on.
  ASSERT_TRUE(gamma->Execute("INSERT INTO quipstack.lines (id, origin, text) VALUES ('abcdef0123', 'Gamma', 'bait')",
                             {}, nullptr, error))
      << error;

  // Every coordinator's command, as the coordinator.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"hub", "hide", "--origin", "Gamma"}, {"hub", "unhide", "abcdef0123"},
        {"hub", "lines"}, {"hub", "limit", "Gamma", "--lines", "50"}, {"hub", "add-bbs", "Delta"}}) {
    std::vector<std::string> with = args;
    with.insert(with.end(), {"--hub", on_hub("qshub")});
    r = Qswall(scratch_.Path(), with);
    EXPECT_EQ(r.exit_code, 0) << args[1] << ": " << r.err;
  }
  // No row means that no planted function finished its work under any user, and the role check
  // confirms that Gamma gained nothing.
  ASSERT_TRUE(hub_super->Execute("SELECT count(*)::text, pg_has_role('qsbbs_gamma', 'pg_execute_server_program', "
                                 "'MEMBER')::text FROM public.ran",
                                 {}, &rows, error))
      << error;
  EXPECT_EQ(rows.at(0), (std::vector<std::string>{"0", "false"}));
}

TEST_F(HubSyncTest, ARoleIsHeldToItsConnectionsAndItsLineCap) {
  ProgramResult r = Qswall(scratch_.Path(), {"hub", "limit", "Alpha", "--connections", "2", "--lines", "5",
                                             "--hub", server_->Conninfo()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Alpha may hold 2 connections at once and add 5 lines in 60 minutes"), std::string::npos)
      << r.out;
  {
    // Both connections are held open until the end of the block, which uses up the limit of two.
    // They close there, and the syncs below can connect again.
    auto one = ConnectAs("Alpha"), two = ConnectAs("Alpha");
    ASSERT_TRUE(one && two);
    const ProgramResult third = Sync("Alpha");
    EXPECT_EQ(third.exit_code, 3);
    EXPECT_NE(third.err.find("too many connections"), std::string::npos) << third.err;
    // The server's own words say what happened; the added hint names the command with which the
    // coordinator can raise the limit.
    EXPECT_NE(third.err.find("hub limit"), std::string::npos) << third.err;
  }

  // Eight lines where five may go: five do, three wait on the wall.
  for (int k = 0; k < 8; ++k) Add("Alpha", "capped " + std::to_string(k));
  r = Sync("Alpha");
  // Reaching the cap is not a failure: the sync sends what it may, says how many lines wait, and
  // ends with 0.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Sent 5 lines"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 lines wait"), std::string::npos) << r.out;
  auto admin = ConnectAs("");
  ASSERT_TRUE(admin);
  EXPECT_EQ(HubTexts(*admin, "Alpha", false).size(), 5u);
  EXPECT_EQ(WallLines(WallDir("Alpha")).size(), 8u);
  // Another sync within the same hour may not send more, and the three waiting lines must outlast
  // it although the hub does not have them.
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  EXPECT_EQ(WallLines(WallDir("Alpha")).size(), 8u);
  // The role itself cannot go past the cap either: the hub refuses the
  // whole statement.
  auto alpha = ConnectAs("Alpha");
  ASSERT_TRUE(alpha);
  std::string error;
  EXPECT_FALSE(alpha->Execute("INSERT INTO quipstack.lines (id, origin, text) VALUES ('abcdef0199', 'Alpha', 'more')",
                              {}, nullptr, error));
  EXPECT_NE(error.find("may add 5 lines"), std::string::npos) << error;
  // Alpha may hold only two connections, so this one is given back before the next sync.
  alpha.reset();

  // A higher cap lets the rest go, each once, in their order.
  ASSERT_EQ(Qswall(scratch_.Path(), {"hub", "limit", "Alpha", "--lines", "20", "--hub", server_->Conninfo()})
                .exit_code,
            0);
  // The new cap of 20 counts the five lines already sent, which leaves ample room for the other
  // three.
  r = Sync("Alpha");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Sent 3 lines"), std::string::npos) << r.out;
  std::vector<std::string> expected;
  for (int k = 0; k < 8; ++k) expected.push_back("capped " + std::to_string(k));
  // Sent in two parts, the lines still have the order they were typed in, so the waiting ones were
  // not sent out of turn.
  EXPECT_EQ(HubTexts(*admin, "Alpha", false), expected);
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  std::vector<std::string> beta;
  for (const std::string& l : WallLines(WallDir("Beta"))) beta.push_back(Typed(l));
  EXPECT_EQ(beta, expected);
}

TEST_F(HubSyncTest, TheToolSaysWhatToDoInsteadOfWhatTheHubSaid) {
  struct Case {
    std::vector<std::string> args;
    std::string hub_user;  // "" for the coordinator
    int exit_code;
    std::string said;
  };
  // Exit code 1 is for a request the hub cannot meet, and 3 for a hub that could not be reached or
  // logged in to. A BBS's user who tries a coordinator's command is told which user is needed.
  const std::vector<Case> cases = {
      {{"hub", "add-bbs", "Alpha"}, "", 1, "Alpha is on the hub already (its user is qsbbs_alpha"},
      {{"hub", "add-bbs", "ALPHA"}, "", 1, "Alpha is on the hub already"},
      {{"hub", "init"}, "Beta", 1, "qsbbs_beta is the hub's user of the BBS Beta, which may not do this"},
      {{"hub", "hide", "1"}, "Beta", 1, "are for the coordinator's user"},
      {{"hub", "add-bbs", "Gamma"}, "Beta", 1, "give --hub that user"},
      {{"hub", "limit", "Nowhere"}, "", 1, "no BBS Nowhere is on the hub"},
      {{"hub", "hide", "--origin", "Nowhere"}, "", 1, "no BBS Nowhere is on the hub"},
      {{"hub", "hide", "999999"}, "", 1, "no line 999999 is on the hub"},
      // A user whose password is in no ~/.pgpass line.
      {{"hub", "lines"}, "Nobody", 3, "must match the host, port, database and user"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--hub", c.hub_user.empty() ? server_->Conninfo() : Hub(c.hub_user)});
    const ProgramResult r = Qswall(scratch_.Path(), args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args[1] << ": " << r.err;
    // PostgreSQL's raw wording would tell a sysop nothing about what to do, so these two phrases
    // must not get through.
    EXPECT_EQ(r.err.find("permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("duplicate key"), std::string::npos) << r.err;
  }

  // Names as given, in columns under a header.
  for (const char* name : {"RiverBend", "old-Mill"}) {
    ASSERT_EQ(Qswall(WallDir("Alpha"), {"hub", "block", name}).exit_code, 0);
  }
  ProgramResult r = Qswall(WallDir("Alpha"), {"hub", "blocked"});
  // The whole output is compared: names come back in the order and spelling given, not folded.
  EXPECT_EQ(r.out, "BLOCKED BBS (not shown on this wall)\nRiverBend\nold-Mill\n");
  Add("Alpha", "a short one");
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  auto admin = ConnectAs("");
  ASSERT_TRUE(admin);
  std::string error;
  // Hides Alpha's line, the only one so far, so the first row of the list is a hidden line and the
  // second one is not.
  ASSERT_TRUE(admin->Execute("UPDATE quipstack.lines SET hidden = true", {}, nullptr, error)) << error;
  Add("Beta", "a line from Beta");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  r = Qswall(scratch_.Path(), {"hub", "lines", "--hub", server_->Conninfo()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream rows(r.out);
  std::string header, first, second;
  std::getline(rows, header);
  std::getline(rows, first);
  std::getline(rows, second);
  EXPECT_EQ(header.rfind("NUMBER  ADDED", 0), 0u) << r.out;
  // Each column starts where its heading does, hidden or not.
  for (const char* column : {"ID", "BBS", "HIDDEN", "TEXT"}) {
    // "HIDDEN" contains the letters ID as well, so the search for ID finds the right heading as
    // long as that column stands to its left.
    const size_t at = header.find(column);
    EXPECT_EQ(first[at - 1], ' ') << column << "\n" << r.out;
    EXPECT_NE(first[at], ' ') << column << "\n" << r.out;
    // The second line is not hidden, so its HIDDEN column may be blank and is left out of this
    // check.
    if (std::string(column) != "HIDDEN") EXPECT_NE(second[at], ' ') << column << "\n" << r.out;
  }
  EXPECT_NE(first.find(" Alpha "), std::string::npos) << r.out;
  EXPECT_NE(second.find(" Beta "), std::string::npos) << r.out;
}

TEST_F(HubSyncTest, ASyncNamingAnotherBbsIsRefusedWithNothingToSend) {
  Add("Alpha", "alpha's line");
  Add("Beta", "beta's line");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  ASSERT_EQ(Sync("Alpha").exit_code, 0);  // nothing left to send
  // Taken after a sync that had nothing to send. The refusal below can then not come from a
  // forbidden insert; the name itself has to be checked against the login.
  const std::string before = ReadWholeFile(WallDir("Alpha") / kDataFileName);
  const ProgramResult r = Qswall(WallDir("Alpha"), {"sync", "--hub", Hub("Alpha"), "--bbs", "Beta"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("writes as Alpha, not as Beta"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(WallDir("Alpha") / kDataFileName), before);
  // The wall still tells its own lines from Beta's.
  ASSERT_EQ(Sync("Alpha").exit_code, 0);
  for (const std::string& line : WallLines(WallDir("Alpha"))) {
    // Had the misnamed sync gone through, Alpha's state would treat Beta's lines as its own and
    // they would lose their origin.
    EXPECT_EQ(line.find("|08(") != std::string::npos, line.rfind("beta", 0) == 0) << line;
  }
}

// How many exchanges a role began, counted in the server's log.
size_t Exchanges(const PgServer& server) {
  const std::string log = server.WholeLog();
  size_t n = 0;
  // Looks for a piece of the statement an exchange opens with. It is in the log only for roles
  // whose statements are logged, so the caller has to turn that on first.
  for (size_t at = log.find("quipstack.own_bbs(), ''), coalesce(quipstack.lines_left()"); at != std::string::npos;
       at = log.find("quipstack.own_bbs(), ''), coalesce(quipstack.lines_left()", at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(HubSyncTest, AFollowingSyncIsPacedWhenRefusedAndWhenFlooded) {
  auto admin = ConnectAs("");
  ASSERT_TRUE(admin);
  std::string error;
  // Applies to sessions that begin after it, so it comes before the follower starts. It is set for
  // Alpha's role alone, which keeps Beta's syncs out of the count.
  ASSERT_TRUE(admin->Execute("ALTER ROLE qsbbs_alpha SET log_statement = 'all'", {}, nullptr, error)) << error;
  auto wait_for = [&](const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  };
  const fs::path log = scratch_.Path() / "Alpha.log";

  // Refused: tried again after 1, then 2 seconds, not at once.
  const auto started = std::chrono::steady_clock::now();
  // Alpha's login with Beta's name is refused at each try, which keeps the follower in its retry
  // loop.
  pid_t wrong = Start("Alpha", {"sync", "--follow", "--hub", Hub("Alpha"), "--bbs", "Beta"});
  followers_.push_back(wrong);
  ASSERT_TRUE(wait_for([&] { return Exchanges(*server_) >= 3; }, 30s)) << ReadWholeFile(log);
  // Tries at 0, 1 and 3 seconds: the third exchange cannot come sooner than 1 + 2 seconds after
  // the first.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3s) << Exchanges(*server_) << " exchanges";
  kill(wrong, SIGTERM);
  waitpid(wrong, nullptr, 0);
  followers_.clear();
  const std::string said = ReadWholeFile(log);
  EXPECT_NE(said.find("following the hub as Beta"), std::string::npos) << said;
  // The reason once, not once a try.
  const size_t first = said.find("not as Beta");
  EXPECT_NE(first, std::string::npos) << said;
  // Looks for a second copy behind the first. A follower left alone for days would otherwise fill
  // its log with one sentence.
  EXPECT_EQ(said.find("not as Beta", first + 1), std::string::npos) << said;

  // Flooded: a BBS's role may NOTIFY the hub's channel as often as it
  // likes; the follower syncs about once a second whatever comes.
  Add("Alpha", "alpha's line");
  followers_.push_back(Start("Alpha", {"sync", "--follow", "--hub", Hub("Alpha"), "--bbs", "Alpha"}));
  // The line went out, so the follower is connected and past its first exchange, and what is
  // counted from here on comes from the flood.
  ASSERT_TRUE(wait_for([&] { return ReadWholeFile(log).find("Sent 1 line") != std::string::npos; }, 30s))
      << ReadWholeFile(log);
  auto beta = ConnectAs("Beta");
  ASSERT_TRUE(beta);
  const size_t before = Exchanges(*server_);
  const auto flood = std::chrono::steady_clock::now();
  // Each NOTIFY is a transaction of its own, so the server does not fold them into one, as it does
  // with equal ones inside a single transaction.
  for (int k = 0; k < 1000; ++k) ASSERT_TRUE(beta->Execute("NOTIFY quipstack_lines", {}, nullptr, error)) << error;
  // Sent at the end of the flood, so the test also shows that holding back does not make the
  // follower miss real news.
  Add("Beta", "the news after the flood");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  ASSERT_TRUE(wait_for([&] {
    for (const std::string& l : WallLines(WallDir("Alpha"))) {
      if (Typed(l) == "the news after the flood") return true;
    }
    return false;
  }, 30s)) << ReadWholeFile(log);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - flood).count();
  const size_t exchanges = Exchanges(*server_) - before;
  std::printf("%zu exchanges in %.1f s of 1000 notifications\n", exchanges, seconds);
  // About one exchange a second, with three to spare for the start and the end: 4.6 seconds allow
  // 4 + 3 = 7, against 1,000 notifications.
  EXPECT_LE(exchanges, static_cast<size_t>(seconds) + 3) << seconds << " s";

  // The hub goes and comes back: one line for each, and the follower is
  // connected again by itself.
  beta.reset();
  admin.reset();
  server_->Stop();
  ASSERT_TRUE(wait_for([&] { return ReadWholeFile(log).find("lost the hub") != std::string::npos; }, 30s))
      << ReadWholeFile(log);
  ASSERT_TRUE(server_->Start(error)) << error;
  ASSERT_TRUE(wait_for([&] { return ReadWholeFile(log).find("the hub is back") != std::string::npos; }, 30s))
      << ReadWholeFile(log);
}

// A BBS's role may NOTIFY the hub's channel with the largest payload as fast
// as it can; a follower takes those for news, never for part of an answer,
// and still brings the other BBS's line.
TEST_F(HubSyncTest, AFollowerBringsTheNewsThroughAFloodOfLargeNotifications) {
  const fs::path log = scratch_.Path() / "Alpha.log";
  followers_.push_back(Start("Alpha", {"sync", "--follow", "--hub", Hub("Alpha"), "--bbs", "Alpha"}));
  // Both are atomic because the flooding thread and the test read and write them at the same time.
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread flood([&] {
    // The thread opens a connection of its own, since a libpq connection must not be used by two
    // threads at once.
    auto beta = ConnectAs("Beta");
    if (!beta) return;
    std::string error;
    // A payload has to stay below 8,000 bytes on a server with default settings, so 7,900 is close
    // to the largest.
    const std::string notify = "NOTIFY quipstack_lines, '" + std::string(7900, 'x') + "'";
    while (!stop && beta->Execute(notify, {}, nullptr, error)) ++sent;
  });
  while (sent < 100) std::this_thread::sleep_for(5ms);
  // By now at least 100 notifications have gone out, so the line has to get through while the
  // flood goes on.
  Add("Beta", "the news in the flood");
  ASSERT_EQ(Sync("Beta").exit_code, 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool came = false;
  while (!came && std::chrono::steady_clock::now() < deadline) {
    // Once seen, the line counts as come, even if later lines of the wall differ.
    for (const std::string& l : WallLines(WallDir("Alpha"))) came = came || Typed(l) == "the news in the flood";
    if (!came) std::this_thread::sleep_for(20ms);
  }
  stop = true;
  // The thread uses this function's variables by reference, so it has to be finished before they
  // are gone; the count in the message below is then final too.
  flood.join();
  const std::string said = ReadWholeFile(log);
  EXPECT_TRUE(came) << sent << " notifications; " << said;
  // This is how a sync speaks of an answer it gives up on, for one because too much was sent.
  // Notifications counted as part of an answer would soon add up to that.
  EXPECT_EQ(said.find("cannot be used"), std::string::npos) << said;
}

}  // namespace
