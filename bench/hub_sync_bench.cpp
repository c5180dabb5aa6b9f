// A wall's sync with a hub on this machine, against a PostgreSQL server the
// benchmark starts itself (as tests/hub_sync_test does):
//
//   hub_sync_bench                 QS_HUB_ROUNDS=n rounds (default 3)
//
// new      one BBS's sync sending 10,000 new lines from its 10,000-line wall,
//          and the other BBS's sync bringing them into its own 10,000-line
//          wall (LineCount 10,000)
// nothing  a sync when neither the hub nor the wall has anything new
//          (median of 20)
// blocked  after each round, a third BBS's 10-line wall that blocks the BBS
//          that sent the 10,000 lines: what those lines cost it
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "app/hub/hub_database.h"
#include "app/hub/sync_state.h"
#include "app/hub/wall_sync.h"
#include "app/wall.h"
#include "tests/support/pg_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
// Serves both as the number of lines written to a wall and as each wall's line_count. The report's
// row labels spell out 10,000 and do not follow this constant.
constexpr size_t kLines = 10000;


// Takes a copy so that sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: 20 samples give v[10], the eleventh smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Replaces the whole wall. The prefix and k make each line distinct, and at about 40 characters
// none reaches the 80 where a wall line is cut.
void WriteWall(const fs::path& dir, const std::string& prefix) {
  std::ofstream out(dir / kDataFileName, std::ios::binary | std::ios::trunc);
  for (size_t k = 0; k < kLines; ++k) out << prefix << " line " << k << " of a busy wall\r\n";
}

// The clock stops before the outcome is looked at. A failed sync ends the program with status 1,
// so its time never enters a median.
double TimedSync(hub::HubDatabase& db, const hub::SyncSettings& settings) {
  const auto start = Clock::now();
  const hub::SyncOutcome outcome = hub::SyncWall(db, settings);
  const double ms = Millis(Clock::now() - start);
  if (!outcome.ok) {
    std::fprintf(stderr, "hub_sync_bench: %s\n", outcome.error.c_str());
    std::exit(1);
  }
  return ms;
}

}  // namespace

int main() {
  if (!hub::kBuiltWithPostgres) {
    std::printf("hub_sync_bench: %s\n", hub::kNoPostgresText);
    return 0;
  }
  if (PgServer::BinDir().empty()) {
    std::printf("hub_sync_bench: no PostgreSQL server programs here (install postgresql)\n");
    return 0;
  }
  const int rounds = std::max(1, std::atoi(std::getenv("QS_HUB_ROUNDS") ? std::getenv("QS_HUB_ROUNDS") : "3"));
  const fs::path dir = fs::temp_directory_path() / ("qs-hub-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  int code = 0;
  {
    PgServer server(dir);
    std::string error;
    std::unique_ptr<hub::HubDatabase> admin;
    std::string notice;
    if (!server.Create(error) || !(admin = hub::ConnectHub(server.Conninfo(), 10, error)) ||
        admin->Init(notice, error) != hub::HubCommandEnd::kDone) {
      std::fprintf(stderr, "hub_sync_bench: %s\n", error.c_str());
      return 1;
    }
    std::ofstream pgpass(dir / "pgpass");
    std::vector<std::unique_ptr<hub::HubDatabase>> links;
    std::vector<hub::SyncSettings> walls;
    for (const char* bbs : {"Alpha", "Beta", "Gamma"}) {
      hub::NewBbs made;
      // Each round sends a wall's worth of lines: far past a BBS's usual cap.
      const hub::BbsLimits limits{0, 1000000, 0};
      if (admin->AddBbs(bbs, true, limits, made, error) != hub::HubCommandEnd::kDone) {
        std::fprintf(stderr, "hub_sync_bench: %s\n", error.c_str());
        return 1;
      }
      pgpass << "*:*:*:" << made.role << ":" << made.password << "\n" << std::flush;
      fs::permissions(dir / "pgpass", fs::perms::owner_read | fs::perms::owner_write);
      setenv("PGPASSFILE", (dir / "pgpass").c_str(), 1);
      auto link = hub::ConnectHub(server.Conninfo(made.role), 30, error);
      if (!link) {
        std::fprintf(stderr, "hub_sync_bench: %s\n", error.c_str());
        return 1;
      }
      links.push_back(std::move(link));
      fs::create_directories(dir / bbs);
      hub::SyncSettings settings;
      settings.wall_path = (dir / bbs / kDataFileName).string();
      settings.bbs = bbs;
      settings.line_count = kLines;
      walls.push_back(settings);
    }
    walls[2].line_count = 10;
    if (hub::SaveBlockList(hub::BlockListPath(walls[2].wall_path), {"Alpha"}) != 0) return 1;
    // Beta's wall of 10,000 lines, already on the hub.
    WriteWall(dir / "Beta", "Beta");
    TimedSync(*links[1], walls[1]);

    std::vector<double> sent, received, nothing, blocked;
    for (int round = 0; round < rounds; ++round) {
      WriteWall(dir / "Alpha", "Alpha round " + std::to_string(round));
      sent.push_back(TimedSync(*links[0], walls[0]));
      received.push_back(TimedSync(*links[1], walls[1]));
      blocked.push_back(TimedSync(*links[2], walls[2]));
    }
    for (int k = 0; k < 20; ++k) nothing.push_back(TimedSync(*links[1], walls[1]));
    std::printf("hub sync, %zu-line walls, %d rounds (median)\n", kLines, rounds);
    std::printf("  send 10,000 new lines             %8.1f ms\n", Median(sent));
    std::printf("  bring 10,000 new lines in         %8.1f ms\n", Median(received));
    std::printf("  nothing new                       %8.2f ms\n", Median(nothing));
    std::printf("  a 10-line wall blocking the sender %7.2f ms\n", Median(blocked));
    admin.reset();
    links.clear();
  }
  fs::remove_all(dir);
  return code;
}
