#include "kit/testing/scripted_nodes.h"

#include <algorithm>

namespace quipstack::kit::testing {

namespace {

constexpr const char* kFirstNames[] = {"Jane", "Bob", "Ann", "Max", "Sue", "Tom", "Eve", "Ray"};

}  // namespace

ScriptedNodes::ScriptedNodes(int count) {
  // At least one node: it holds the shared directory.
  for (int n = 1; n <= std::max(count, 1); ++n) {
    auto node = std::make_unique<ScriptedCall>();
    const std::string first = n <= 8 ? kFirstNames[n - 1] : "Caller" + std::to_string(n);
    node->Args({"/1", "/38400", "/N" + std::to_string(n), first, "Caller"});
    node->next_order_ = &next_order_;
    nodes_.push_back(std::move(node));
  }
  exit_codes_.assign(nodes_.size(), -1);
  // The first node's scratch directory is every node's.
  if (!nodes_.empty()) nodes_.front()->ScratchDirectory();
}

// The first node goes last: it takes the shared directory away with it.
ScriptedNodes::~ScriptedNodes() {
  while (!nodes_.empty()) nodes_.pop_back();
}

const std::filesystem::path& ScriptedNodes::ScratchDirectory() { return nodes_.front()->ScratchDirectory(); }

ScriptedCall& ScriptedNodes::Node(int n) { return *nodes_.at(static_cast<size_t>(n - 1)); }

void ScriptedNodes::WriteFile(const std::string& name, std::string_view contents) const {
  nodes_.front()->WriteFile(name, contents);
}

std::optional<std::string> ScriptedNodes::ReadFile(const std::string& name) const {
  return nodes_.front()->ReadFile(name);
}

void ScriptedNodes::Run(const std::function<void()>& entry) { RunAll(nullptr, entry); }

void ScriptedNodes::Run(const DoorInfo& door, const std::function<void()>& entry) { RunAll(&door, entry); }

int ScriptedNodes::ExitCode(int n) const { return exit_codes_.at(static_cast<size_t>(n - 1)); }

}  // namespace quipstack::kit::testing
