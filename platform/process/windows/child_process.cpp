// A test's several nodes need a copy of the running program for each, which
// Windows does not make the POSIX way: here no child is started, and the
// tests that need them say so.
#include "platform/process/child_process.h"

namespace quipstack::pc {

bool ChildLink::Write(const void*, size_t) const { return false; }
bool ChildLink::Read(void*, size_t) const { return false; }

bool ChildProcess::Available() { return false; }

std::string ChildProcess::Start(const std::function<int(const ChildLink&)>&, const std::vector<const ChildProcess*>&) {
  return "several nodes at once are not run on Windows yet";
}

std::vector<size_t> ChildProcess::WaitForAny(const std::vector<const ChildProcess*>&) { return {}; }

ChildEnd ChildProcess::Finish() { return {}; }

}  // namespace quipstack::pc
