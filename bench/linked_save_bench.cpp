// What the shared lock of a hard-linked wall costs a save: a caller's line
// saved into a 50-line wall with one name, and into the same wall with a
// second name in another directory (rewritten in place under the lock every
// name shares, besides the lock beside the name). Rounds alternate, so what
// the machine does meanwhile falls on both alike. Then the shared lock
// alone, taken and let go.
//
//   linked_save_bench [rounds]    (default 400)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/wall_config.h"
#include "app/wall_store.h"
#include "bench/figures.h"
#include "platform/files/linked_lock.h"
#include "platform/scripted_pc.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SaveMs(const fs::path& dir) {
  fs::current_path(dir);
  quipstack::pc::ScriptedPC machine;
  quipstack::pc::SetMachine(&machine);
  const auto start = Clock::now();
  SaveLines("A caller's line for the benchmark");
  const double ms = Millis(Clock::now() - start);
  quipstack::pc::SetMachine(nullptr);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  const fs::path root = fs::temp_directory_path() / ("qs-linked-bench-" + std::to_string(getpid()));
  const fs::path single = root / "single", linked = root / "linked", node2 = root / "node2";
  for (const fs::path& d : {single, linked, node2}) fs::create_directories(d);
  std::string wall;
  for (int i = 0; i < 50; ++i) wall += "Line " + std::to_string(i) + "\r\n";
  for (const fs::path& d : {single, linked}) std::ofstream(d / kDataFileName, std::ios::binary) << wall;
  fs::create_hard_link(linked / kDataFileName, node2 / kDataFileName);
  Config = WallConfig{};
  Config.LineCount = 50;

  std::vector<double> one, two;
  for (int i = 0; i < rounds; ++i) {
    one.push_back(SaveMs(single));
    two.push_back(SaveMs(linked));
  }
  // The shared lock alone: found, opened, its rights matched, taken, let go.
  std::vector<double> lock_us;
  for (int i = 0; i < rounds; ++i) {
    quipstack::pc::ExclusiveLock held;
    std::string reason;
    const auto start = Clock::now();
    if (quipstack::pc::LockLinkedFile(held, (linked / kDataFileName).string(), 1000, reason) != 0) {
      std::fprintf(stderr, "linked_save_bench: %s\n", reason.c_str());
      return 1;
    }
    held.Release();
    lock_us.push_back(Millis(Clock::now() - start) * 1000);
  }
  std::string lock, why;
  if (quipstack::pc::LinkedFileLockPath(linked / kDataFileName, lock, why)) fs::remove(lock);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(root);
  std::printf("save into a 50-line wall, %d rounds each, ms (median / p99)\n", rounds);
  std::printf("  one name:           %.3f / %.3f\n", Percentile(one, 0.5), Percentile(one, 0.99));
  std::printf("  hard-linked:        %.3f / %.3f\n", Percentile(two, 0.5), Percentile(two, 0.99));
  std::printf("the shared lock alone, us (median / p99): %.1f / %.1f\n", Percentile(lock_us, 0.5),
              Percentile(lock_us, 0.99));
  return 0;
}
