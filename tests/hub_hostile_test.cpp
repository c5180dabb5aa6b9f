// sync against a hub that means harm (or anyone answering in its place):
// a server speaking PostgreSQL's protocol that answers with short rows, no
// rows, millions of rows, a huge text or an error full of control codes.
// Each ends the sync with exit code 3, a clear error and the wall as it
// was, within a bounded amount of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/hub/hub_database.h"
#include "app/wall.h"
#include "tests/support/fake_pg_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define QS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QS_TEST_ASAN 1
#endif
#endif

// The most a sync may hold at its peak. AddressSanitizer keeps an eighth
// more for every byte reserved: libpq reserves room for the whole of a row
// as soon as its length has come (half a gigabyte for the 300 MB text),
// which a sanitized build counts whether or not the row ever comes.
#ifdef QS_TEST_ASAN
constexpr long kMostPeakKb = 160 * 1024;
#else
constexpr long kMostPeakKb = 64 * 1024;
#endif

struct SyncRun {
  int exit_code = -1;
  long peak_kb = 0;  // the program's own peak resident memory
  std::string err;
};

// Runs qswall in `dir` and waits for it, taking its peak memory.
SyncRun Qswall(const fs::path& dir, const std::vector<std::string>& args) {
  const std::string err_path = (dir / "stderr").string();
  std::vector<std::string> copy = {QS_QSWALL_BINARY};
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDWR);
    if (chdir(dir.c_str()) != 0 || err < 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    alarm(60);  // a sync that hangs ends the test instead of holding it
    execv(argv[0], argv.data());
    _exit(127);
  }
  SyncRun run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid) {
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_kb = usage.ru_maxrss;
  }
  run.err = ReadWholeFile(err_path);
  return run;
}

void WriteWall(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using Answer = FakePgServer::Answer;

Answer Rows(size_t columns, std::vector<std::vector<std::string>> rows) {
  Answer a;
  a.columns = columns;
  a.rows = [rows](size_t n, std::vector<std::string>& row) {
    if (n >= rows.size()) return false;
    row = rows[n];
    return true;
  };
  return a;
}

// A hub that answers well but for the one statement `hostile` picks.
struct Hostility {
  const char* what;
  const char* statement;  // a piece of the statement's text
  Answer answer;
  const char* said;       // on standard error
};

Answer Honest(const std::string& sql) {
  if (sql.find("current_user") != std::string::npos) return Rows(3, {{"qsbbs_alpha", "Alpha", "200"}});
  if (sql.find("max(number)") != std::string::npos) return Rows(3, {{"7:7", "0", "0"}});
  if (sql.find("CROSS JOIN LATERAL") != std::string::npos) {
    return Rows(4, {{"7", "00000000000000000000000000000007", "Beta", "from the hub"}});
  }
  return Answer{};
}

TEST(HubHostileTest, AHostileHubEndsTheSyncWithAClearErrorAndTheWallAsItWas) {
  if (!hub::kBuiltWithPostgres) GTEST_SKIP() << "qswall was built without libpq";
  Answer millions;
  millions.columns = 4;
  millions.rows = [](size_t n, std::vector<std::string>& row) {
    if (n >= 3000000) return false;
    row = {std::to_string(3000000 - n), "0123456789abcdef", "Beta", "a line of many"};
    return true;
  };
  Answer huge = Rows(4, {});
  huge.streamed_bytes = 300u << 20;
  Answer wide = Rows(4, {});
  wide.streamed_bytes = 5000;  // past 1,000 characters of four bytes each
  Answer controls;
  controls.error = "refused \x1b]0;OWNED\x07\x1b[2J\xC2\x9B" "31m";
  const std::vector<Hostility> cases = {
      {"a short row", "current_user", Rows(1, {{"qsbbs_alpha"}}), "1 columns where 3 were asked for"},
      {"no row", "current_user", Rows(3, {}), "no row said who this user is"},
      {"no row", "max(number)", Rows(3, {}), "no row gave the hub's state"},
      {"a short row", "CROSS JOIN LATERAL", Rows(3, {{"7", "0123456789abcdef", "Beta"}}), "3 columns where 4"},
            // Refused by their rows or by their bytes, whichever comes first.
      {"millions of rows", "CROSS JOIN LATERAL", millions, "cannot be used: it sent more than"},
      {"a huge text", "CROSS JOIN LATERAL", huge, "cannot be used: it sent more than"},
      // Statements that ask for no rows at all.
      {"millions of rows", "BEGIN", millions, "cannot be used: it sent more than"},
      {"a huge text", "SET search_path", huge, "cannot be used: it sent more than"},
      {"a huge text", "INSERT", huge, "cannot be used: it sent more than"},
      {"a long text", "CROSS JOIN LATERAL", wide, "a value of more than 4000 bytes"},
      {"a number that is none", "CROSS JOIN LATERAL", Rows(4, {{"-1", "0123456789abcdef", "Beta", "x"}}),
       "a line's number is -1"},
      {"an origin that is no name", "CROSS JOIN LATERAL",
       Rows(4, {{"9", "0123456789abcdef", "Be\x1b[2Jta", "x"}}), "comes from Be^[[2Jta"},
      {"another BBS's name", "current_user", Rows(3, {{"qsbbs_alpha", "Beta", "200"}}), "writes as Beta, not as Alpha"},
      {"an error full of control codes", "max(number)", controls, "refused ^[]0;OWNED^G^[[2J\\x9B31m"},
  };
  long peak_kb = 0;
  for (const Hostility& c : cases) {
    ScratchDir dir("qs-hostile");
    const std::string wall = "Blank!\r\nour own line\r\n";
    WriteWall(dir.Path() / kDataFileName, wall);
    FakePgServer server(dir.Path(), [&](const std::string& sql) {
      return sql.find(c.statement) != std::string::npos ? c.answer : Honest(sql);
    });
    ASSERT_TRUE(server.Listening());
    const SyncRun run = Qswall(dir.Path(), {"sync", "--hub", server.Conninfo(), "--bbs", "Alpha", "--timeout", "20"});
    EXPECT_EQ(run.exit_code, 3) << c.what << " in " << c.statement << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << " in " << c.statement << ": " << run.err;
    EXPECT_NE(run.err.find("the wall is as it was"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.what;
    EXPECT_EQ(ReadWholeFile(dir.Path() / kDataFileName), wall) << c.what;
    // A sync holds a few megabytes whatever comes; reading a whole answer
    // of millions of rows or a 300 MB text would take hundreds.
    EXPECT_LT(run.peak_kb, kMostPeakKb) << c.what << " in " << c.statement;
    peak_kb = std::max(peak_kb, run.peak_kb);
  }
  std::printf("the largest peak of a sync against a hostile hub: %ld kB\n", peak_kb);

  // The same hub, honest: the line comes, so the refusals above were the
  // answers' and not the fake's.
  ScratchDir dir("qs-hostile");
  WriteWall(dir.Path() / kDataFileName, "Blank!\r\n");
  FakePgServer server(dir.Path(), Honest);
  const SyncRun run = Qswall(dir.Path(), {"sync", "--hub", server.Conninfo(), "--bbs", "Alpha"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(ReadWholeFile(dir.Path() / kDataFileName).find("from the hub |08(Beta)"), std::string::npos);
}

}  // namespace
