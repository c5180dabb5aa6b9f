// Which of an owner's lock directory names every writer of a hard-linked
// file settles on, from what stands at each name.
#include "platform/files/linked_lock_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quipstack::pc::ChooseLockDirectory;
using quipstack::pc::LockDirectoryState;
constexpr auto kMissing = LockDirectoryState::kMissing;
constexpr auto kOwners = LockDirectoryState::kOwners;
constexpr auto kTaken = LockDirectoryState::kTaken;

// Writers must agree on one directory, or two of them could hold different locks on the same file.
// That is why the owner's directory at index 1 beats a missing name at index 0.
TEST(LinkedLockRuleTest, TheOwnersDirectoryWinsWhereverItStandsAndATakenNameIsNeverUsed) {
  struct Case {
    const char* what;
    std::vector<LockDirectoryState> states;
    // Position in states of the name to use, or -1 when there is none.
    int index;
    // True when the chosen directory does not exist yet and has to be created.
    bool make;
  };
  const Case cases[] = {
      {"nothing there yet: the first name is made", {kMissing, kMissing, kMissing}, 0, true},
      {"the first name taken: the next is made", {kTaken, kMissing, kMissing}, 1, true},
      {"the owner's after a name freed again stays in use", {kMissing, kOwners, kMissing}, 1, false},
      {"the owner's after a taken name", {kTaken, kTaken, kOwners}, 2, false},
      {"every name taken: none", {kTaken, kTaken, kTaken}, -1, false},
  };
  for (const Case& c : cases) {
    const auto choice = ChooseLockDirectory(c.states);
    EXPECT_EQ(choice.index, c.index) << c.what;
    EXPECT_EQ(choice.make, c.make) << c.what;
  }
}

}  // namespace
