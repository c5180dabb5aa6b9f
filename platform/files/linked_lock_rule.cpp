#include "platform/files/linked_lock_rule.h"

#include <cstdio>

namespace quipstack::pc {

std::string LinkedLockName(uint64_t device, uint64_t inode) {
  char name[64];
  std::snprintf(name, sizeof name, "linked-%llx-%llx.lck", static_cast<unsigned long long>(device),
                static_cast<unsigned long long>(inode));
  return name;
}

std::string OwnersDirectoryName(const std::string& first, int index) {
  return index > 0 ? first + "." + std::to_string(index + 1) : first;
}

std::string LockDirectoryName(const std::string& base, uint32_t owner, int index) {
  return OwnersDirectoryName(base + "/quipstack-locks-" + std::to_string(owner), index);
}

LockDirectoryChoice ChooseLockDirectory(std::span<const LockDirectoryState> states) {
  // A directory the owner holds wins wherever it stands, so that one made
  // after a taken name stays in use when that name is freed again later.
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i] == LockDirectoryState::kOwners) return {static_cast<int>(i), false};
  }
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i] == LockDirectoryState::kMissing) return {static_cast<int>(i), true};
  }
  return {};
}

}  // namespace quipstack::pc
