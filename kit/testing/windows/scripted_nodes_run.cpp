// Several nodes at once need a process for each node's door, which the
// fixture starts on the other machines only: here each node says so.
#include "kit/testing/scripted_nodes.h"

namespace quipstack::kit::testing {

bool ScriptedNodes::Available() { return false; }

void ScriptedNodes::RunAll(const DoorInfo*, const std::function<void()>&) {
  for (auto& node : nodes_) node->failure_ = "several nodes at once are not run on Windows yet";
}

}  // namespace quipstack::kit::testing
