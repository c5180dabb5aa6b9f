// Each node's door in a process of its own: the library keeps one call's
// state a process. The parent hands out the turns: a node's process asks
// before each step and says when it is done, and the parent lets a step go
// only when every step written before it is done. At its end a node's
// process sends back what its call left (the bytes its caller was sent, its
// screen, its log, how it ended) for the test to read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "kit/testing/scripted_nodes.h"
#include "platform/process/child_process.h"

namespace quipstack::kit::testing {

namespace {

// What a node's process says to the parent.
enum Message : char {
  kBegin = 'B',  // and the step's order: may it run?
  kEnd = 'E',    // and the order: the step is done
  kResult = 'R', // and the call's results: the door has ended
};
constexpr char kGo = 'G';

void PutText(std::string& out, const std::string& text) {
  const auto size = static_cast<uint64_t>(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += text;
}

bool GetText(const pc::ChildLink& link, std::string& text) {
  uint64_t size = 0;
  if (!link.Read(&size, sizeof size)) return false;
  text.assign(size, '\0');
  return link.Read(text.data(), text.size());
}

bool SendOrder(const pc::ChildLink& link, Message what, size_t order) {
  const auto value = static_cast<uint64_t>(order);
  char message[1 + sizeof value];
  message[0] = what;
  std::memcpy(message + 1, &value, sizeof value);
  return link.Write(message, sizeof message);
}

}  // namespace

bool ScriptedNodes::Available() { return pc::ChildProcess::Available(); }

void ScriptedNodes::RunAll(const DoorInfo* door, const std::function<void()>& entry) {
  // The node's side: each step waits for the parent's go.
  class NodeTurns : public ScriptedCall::Turns {
   public:
    explicit NodeTurns(const pc::ChildLink& parent) : parent_(parent) {}
    void Begin(size_t order) override {
      char go = 0;
      // A parent that is gone ends the node: no step runs without a turn.
      if (!SendOrder(parent_, kBegin, order) || !parent_.Read(&go, 1)) std::_Exit(125);
    }
    void End(size_t order) override {
      if (!SendOrder(parent_, kEnd, order)) std::_Exit(125);
    }

   private:
    const pc::ChildLink& parent_;
  };
  struct Child {
    pc::ChildProcess process;
    bool waiting = false;
    size_t waiting_for = 0;
    bool finished = false;
  };
  const size_t count = nodes_.size();
  std::vector<Child> children(count);
  // Which node each step is, by its order, and whether it is done.
  std::vector<size_t> owner(next_order_, 0);
  std::vector<bool> done(next_order_, false);
  for (size_t n = 0; n < count; ++n) {
    for (const auto& step : nodes_[n]->steps_) owner[step.order] = n;
  }
  // A node that ended (or never started) gives up the steps it did not get to.
  auto give_up_steps = [&](size_t n) {
    for (size_t order = 0; order < owner.size(); ++order) {
      if (owner[order] == n) done[order] = true;
    }
  };
  std::vector<const pc::ChildProcess*> started;
  for (size_t n = 0; n < count; ++n) {
    ScriptedCall& node = *nodes_[n];
    const std::string why = children[n].process.Start(
        [&](const pc::ChildLink& parent) {
          NodeTurns turns(parent);
          node.turns_ = &turns;
          const int exit_code = node.RunDoor(door, entry);
          std::string result(1, kResult);
          PutText(result, std::to_string(exit_code));
          PutText(result, node.machine_.line_out);
          PutText(result, node.machine_.standard_error);
          PutText(result, node.machine_.call_end);
          PutText(result, node.failure_);
          std::string screen;
          for (int row = 0; row < Door.UserRows; ++row) screen += node.ScreenRow(row) + "\n";
          PutText(result, screen);
          parent.Write(result.data(), result.size());
          return 0;
        },
        started);
    if (!why.empty()) {
      node.failure_ = why;
      give_up_steps(n);
      continue;
    }
    started.push_back(&children[n].process);
  }

  auto next = [&]() {
    size_t order = 0;
    while (order < done.size() && done[order]) ++order;
    return order;
  };
  // Every node that waits for the step now due is let go.
  auto hand_out = [&]() {
    const size_t due = next();
    for (Child& child : children) {
      if (child.waiting && child.waiting_for == due) {
        child.waiting = false;
        child.process.Link().Write(&kGo, 1);
      }
    }
  };

  for (;;) {
    std::vector<const pc::ChildProcess*> listening;
    std::vector<size_t> which;
    for (size_t n = 0; n < count; ++n) {
      if (children[n].process.Started() && !children[n].finished) {
        listening.push_back(&children[n].process);
        which.push_back(n);
      }
    }
    if (listening.empty()) break;
    const std::vector<size_t> ready = pc::ChildProcess::WaitForAny(listening);
    if (ready.empty()) break;
    for (const size_t i : ready) {
      const size_t n = which[i];
      Child& child = children[n];
      ScriptedCall& node = *nodes_[n];
      const pc::ChildLink& said = child.process.Link();
      char what = 0;
      uint64_t order = 0;
      if (!said.Read(&what, 1)) {
        // The process ended without its results: it crashed.
        child.finished = true;
        if (node.failure_.empty()) node.failure_ = "the node's door ended without ending its call";
        give_up_steps(n);
        continue;
      }
      if (what == kBegin || what == kEnd) {
        if (!said.Read(&order, sizeof order)) continue;
        if (what == kBegin) {
          child.waiting = true;
          child.waiting_for = static_cast<size_t>(order);
        } else if (order < done.size()) {
          done[static_cast<size_t>(order)] = true;
        }
        continue;
      }
      // The results.
      std::string exit_code, screen;
      GetText(said, exit_code);
      GetText(said, node.machine_.line_out);
      GetText(said, node.machine_.standard_error);
      GetText(said, node.machine_.call_end);
      GetText(said, node.failure_);
      GetText(said, screen);
      exit_codes_[n] = exit_code.empty() ? -1 : std::stoi(exit_code);
      node.final_screen_.clear();
      for (size_t from = 0; from < screen.size();) {
        const size_t end = screen.find('\n', from);
        node.final_screen_.push_back(screen.substr(from, end - from));
        from = end + 1;
      }
      child.finished = true;
      give_up_steps(n);
    }
    hand_out();
  }

  for (size_t n = 0; n < count; ++n) {
    if (!children[n].process.Started()) continue;
    const pc::ChildEnd end = children[n].process.Finish();
    if (end.killed) {
      exit_codes_[n] = -1;
      nodes_[n]->failure_ = "the node's door was ended by signal " + std::to_string(end.signal);
    }
  }
}

}  // namespace quipstack::kit::testing
