// A copy of this program run as a child process, with a pipe each way: how a
// door's tests run several nodes' doors at once, each with a machine of its
// own. What the two sides say over the pipes is theirs; this only carries
// the bytes, tells which children have something to say, and ends them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quipstack::pc {

/// One side of a child's pipes: the parent's, or the child's own.
class ChildLink {
 public:
  /// All of the bytes, or false when the other side is gone.
  bool Write(const void* data, size_t size) const;
  /// Exactly size bytes, or false when the other side is gone first.
  bool Read(void* data, size_t size) const;

 private:
  friend class ChildProcess;
  int in_ = -1;   // what the other side says
  int out_ = -1;  // what this side says
};

/// How a child ended.
struct ChildEnd {
  bool killed = false;  ///< ended by a signal rather than by its own exit
  int signal = 0;       ///< which one, when killed
};

/// A child process running a function of this program.
class ChildProcess {
 public:
  /// Whether this machine runs children this way.
  static bool Available();
  /// Starts body in a copy of this process, which ends when body returns
  /// (its exit code is body's). The links of the children in others are
  /// closed in the copy. Empty, or why no child was started.
  std::string Start(const std::function<int(const ChildLink& to_parent)>& body,
                    const std::vector<const ChildProcess*>& others);
  /// The parent's side of the pipes.
  const ChildLink& Link() const { return link_; }
  /// Waits until one of the children has something to say (or has ended):
  /// which ones, by their place in the list; empty when none can be waited for.
  static std::vector<size_t> WaitForAny(const std::vector<const ChildProcess*>& children);
  /// Closes the pipes and waits for the child to end.
  ChildEnd Finish();
  /// Whether Start made a child that Finish has not yet waited for.
  bool Started() const { return pid_ > 0; }

 private:
  ChildLink link_;
  long pid_ = -1;
};

}  // namespace quipstack::pc
