/// @file
/// Several nodes' calls at once, for a door whose nodes share files: each
/// node's door runs on its own scripted PC, all in one scratch directory,
/// and the steps of every node run in the order the test wrote them, so a
/// test can stop one node between its read and its write while another
/// changes the file:
///
///   quipstack::kit::testing::ScriptedNodes nodes(2);
///   nodes.WriteFile("votes.dat", "");
///   nodes.Node(1).WaitFor("Your vote");
///   nodes.Node(2).WaitFor("Your vote");   // both have read the votes so far
///   nodes.Node(1).Type("1").WaitFor("Thank you");
///   nodes.Node(2).Type("2").WaitFor("Thank you");
///   nodes.Run(RunPollBooth);
///   EXPECT_EQ(nodes.ReadFile("votes.dat"), "Jane Caller\t1\nBob Caller\t2\n");
///
/// A node's step waits until every step written before it (on any node) is
/// done; meanwhile that node's door waits for a key. A node whose WaitFor
/// fails gives up its steps, so the other nodes go on. Each door runs in a
/// process of its own (the library keeps one call's state a process), which
/// the fixture starts and ends: what the entry sets in its variables stays
/// in that process, so a test checks the files, what each caller was sent,
/// each caller's screen and how each call ended.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/call.h"
#include "kit/testing/scripted_call.h"

namespace quipstack::kit::testing {

/// Several nodes' calls on one directory, their steps taking turns.
class ScriptedNodes {
 public:
  /// Nodes 1 to count, each a remote caller on COM1 at 38400 with the node's
  /// number: {"/1", "/38400", "/N1", "Jane", "Caller"}, then Bob, Ann, Max,
  /// Sue, Tom, Eve and Ray. The scratch directory is made and made the
  /// current one until the nodes are destroyed.
  explicit ScriptedNodes(int count = 2);
  ~ScriptedNodes();
  ScriptedNodes(const ScriptedNodes&) = delete;
  ScriptedNodes& operator=(const ScriptedNodes&) = delete;

  /// Node n's call, from 1: its arguments, its steps and, after Run, what
  /// its caller was sent, its screen, its sysop's log and how it ended.
  ScriptedCall& Node(int n);
  /// How many nodes there are.
  int Count() const { return static_cast<int>(nodes_.size()); }

  /// The directory the nodes share (node 1's scratch directory).
  const std::filesystem::path& ScratchDirectory();
  /// Writes a file of the doors', relative to the shared directory.
  void WriteFile(const std::string& name, std::string_view contents) const;
  /// A file as it is on the disk; nothing when it is not there.
  std::optional<std::string> ReadFile(const std::string& name) const;

  /// Runs every node's door at once (the entry as ScriptedCall::Run runs
  /// it), the steps in the order they were written, and waits until every
  /// door has ended. The exit codes are ExitCode's.
  void Run(const std::function<void()>& entry);
  /// As Run, each door opened as kit::Main(argc, argv, door, entry) opens it.
  void Run(const DoorInfo& door, const std::function<void()>& entry);

  /// Whether this machine's fixture runs several nodes at once: true but on
  /// Windows, where Run only sets each node's Failure(). A test skips then.
  static bool Available();

  /// Node n's exit code after Run; -1 when its door did not end by itself
  /// (it crashed: its Failure() says how).
  int ExitCode(int n) const;

 private:
  void RunAll(const DoorInfo* door, const std::function<void()>& entry);

  std::vector<std::unique_ptr<ScriptedCall>> nodes_;
  std::vector<int> exit_codes_;
  size_t next_order_ = 0;
};

}  // namespace quipstack::kit::testing
