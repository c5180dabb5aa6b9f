// What /proc says about a running process, for the benchmarks.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

// Time on a CPU as the scheduler counts it, in nanoseconds (exact, unlike
// utime and stime, which are sampled at clock ticks and miss a process that
// runs only briefly between them).
inline long long CpuNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long on_cpu = 0;
  in >> on_cpu;
  return on_cpu;
}

// The number after "name:" in a /proc file of such lines; 0 when absent.
inline long ProcField(pid_t pid, const char* file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return 0;
}

inline long PeakResidentKb(pid_t pid) { return ProcField(pid, "status", "VmHWM"); }

// The process's proportional share of resident memory: its own pages plus
// its share of the pages it shares with others (the libraries).
inline long ProportionalKb(pid_t pid) { return ProcField(pid, "smaps_rollup", "Pss"); }

// Times the process went to sleep or was put off the CPU: each is a wake-up.
inline long ContextSwitches(pid_t pid) {
  return ProcField(pid, "status", "voluntary_ctxt_switches") + ProcField(pid, "status", "nonvoluntary_ctxt_switches");
}
