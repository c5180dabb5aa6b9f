// The doors under a place of pipes, as a console finds them on Windows: the
// pipe file system lists every pipe of the machine, and those of the place
// whose names are a door's are the doors.
#define PSAPI_VERSION 2
#include "platform/sysop/monitor_list.h"

#include <algorithm>

#include "platform/files/windows/wide_names.h"
#include "platform/sysop/monitor_server.h"  // MonitorSocketId
#include "platform/sysop/windows/pipe_io.h"

#include <psapi.h>

namespace quipstack::pc::monitor {

namespace {

// Where the pipe file system cannot be listed (wine's cannot), the names a
// door may have are tried: every node's own, and a second door's for each
// running process of a node found.
void Probe(const std::string& dir, std::vector<DoorSocket>& found) {
  std::vector<DWORD> pids(4096);
  DWORD bytes = 0;
  if (!K32EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes)) bytes = 0;
  pids.resize(bytes / sizeof(DWORD));
  for (int node = 0; node <= 999; ++node) {
    const std::string id = std::to_string(node);
    const std::string path = dir + "\\" + MonitorSocketName(id);
    if (!PipeServed(path)) continue;
    found.push_back({path, id});
    for (const DWORD pid : pids) {
      const std::string second = id + "-" + std::to_string(pid);
      const std::string second_path = dir + "\\" + MonitorSocketName(second);
      if (PipeServed(second_path)) found.push_back({second_path, second});
    }
  }
}

}  // namespace

std::vector<DoorSocket> DoorSockets(const std::string& dir, size_t limit) {
  std::vector<DoorSocket> found;
  // The pipe file system lists names relative to \\.\pipe\.
  constexpr std::string_view kRoot = "\\\\.\\pipe\\";
  const std::string under = (dir.rfind(kRoot, 0) == 0 ? dir.substr(kRoot.size()) : dir) + "\\";
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(L"\\\\.\\pipe\\*", &entry);
  if (find == INVALID_HANDLE_VALUE) {
    Probe(dir, found);
  } else {
    do {
      const std::string name = Narrow(entry.cFileName);
      if (name.size() <= under.size() || _strnicmp(name.c_str(), under.c_str(), under.size()) != 0) continue;
      const auto id = MonitorSocketId(name.substr(under.size()));
      if (!id || !IsDoorId(*id)) continue;
      found.push_back({dir + "\\" + name.substr(under.size()), *id});
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  OrderDoorSockets(found, ~size_t{0});
  // A pipe of several instances is listed once for each.
  found.erase(std::unique(found.begin(), found.end(), [](const DoorSocket& a, const DoorSocket& b) { return a.id == b.id; }),
              found.end());
  if (found.size() > limit) found.resize(limit);
  return found;
}

std::string ForgetGoneDoor(const std::string&) {
  // A pipe is gone with the last program that served it.
  return "(gone)";
}

}  // namespace quipstack::pc::monitor
