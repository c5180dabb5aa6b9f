// Each node's door in a process of its own: the library keeps one call's
// state a process. The parent hands out the turns: a node's process asks
// before each step and says when it is done, and the parent lets a step go
// only when every step written before it is done. At its end a node's
// process sends back what its call left (the bytes its caller was sent, its
// screen, its log, how it ended) for the test to read.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "kit/testing/scripted_nodes.h"

namespace quipstack::kit::testing {

namespace {

// What a node's process says to the parent.
enum Message : char {
  kBegin = 'B',  // and the step's order: may it run?
  kEnd = 'E',    // and the order: the step is done
  kResult = 'R', // and the call's results: the door has ended
};
constexpr char kGo = 'G';

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void PutText(std::string& out, const std::string& text) {
  const auto size = static_cast<uint64_t>(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += text;
}

bool GetText(int fd, std::string& text) {
  uint64_t size = 0;
  if (!ReadAll(fd, &size, sizeof size)) return false;
  text.assign(size, '\0');
  return ReadAll(fd, text.data(), text.size());
}

bool SendOrder(int fd, Message what, size_t order) {
  const auto value = static_cast<uint64_t>(order);
  char message[1 + sizeof value];
  message[0] = what;
  std::memcpy(message + 1, &value, sizeof value);
  return WriteAll(fd, message, sizeof message);
}

}  // namespace

bool ScriptedNodes::Available() { return true; }

void ScriptedNodes::RunAll(const DoorInfo* door, const std::function<void()>& entry) {
  // The node's side: each step waits for the parent's go.
  class NodeTurns : public ScriptedCall::Turns {
   public:
    NodeTurns(int to_parent, int from_parent) : to_parent_(to_parent), from_parent_(from_parent) {}
    void Begin(size_t order) override {
      char go = 0;
      // A parent that is gone ends the node: no step runs without a turn.
      if (!SendOrder(to_parent_, kBegin, order) || !ReadAll(from_parent_, &go, 1)) _exit(125);
    }
    void End(size_t order) override {
      if (!SendOrder(to_parent_, kEnd, order)) _exit(125);
    }

   private:
    int to_parent_;
    int from_parent_;
  };
  struct Child {
    pid_t pid = -1;
    int from = -1;  // what the node says
    int to = -1;    // its goes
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
  std::fflush(nullptr);  // nothing buffered is written twice
  for (size_t n = 0; n < count; ++n) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0) {
      nodes_[n]->failure_ = std::string("no pipe for the node's process: ") + std::strerror(errno);
      give_up_steps(n);
      continue;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(up[0]);
      close(down[1]);
      for (size_t other = 0; other < n; ++other) {
        close(children[other].from);
        close(children[other].to);
      }
      ScriptedCall& node = *nodes_[n];
      NodeTurns turns(up[1], down[0]);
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
      WriteAll(up[1], result.data(), result.size());
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    if (pid < 0) {
      nodes_[n]->failure_ = std::string("no process for the node: ") + std::strerror(errno);
      close(up[0]);
      close(down[1]);
      give_up_steps(n);
      continue;
    }
    children[n] = Child{pid, up[0], down[1]};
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
        WriteAll(child.to, &kGo, 1);
      }
    }
  };

  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t n = 0; n < count; ++n) {
      if (children[n].from >= 0 && !children[n].finished) {
        fds.push_back(pollfd{children[n].from, POLLIN, 0});
        which.push_back(n);
      }
    }
    if (fds.empty()) break;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const size_t n = which[i];
      Child& child = children[n];
      ScriptedCall& node = *nodes_[n];
      char what = 0;
      uint64_t order = 0;
      if (!ReadAll(child.from, &what, 1)) {
        // The process ended without its results: it crashed.
        child.finished = true;
        if (node.failure_.empty()) node.failure_ = "the node's door ended without ending its call";
        give_up_steps(n);
        continue;
      }
      if (what == kBegin || what == kEnd) {
        if (!ReadAll(child.from, &order, sizeof order)) continue;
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
      GetText(child.from, exit_code);
      GetText(child.from, node.machine_.line_out);
      GetText(child.from, node.machine_.standard_error);
      GetText(child.from, node.machine_.call_end);
      GetText(child.from, node.failure_);
      GetText(child.from, screen);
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
    Child& child = children[n];
    if (child.pid <= 0) continue;
    close(child.from);
    close(child.to);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      exit_codes_[n] = -1;
      nodes_[n]->failure_ = "the node's door was ended by signal " + std::to_string(WTERMSIG(status));
    }
  }
}

}  // namespace quipstack::kit::testing
