// Several nodes' doors on one directory, their steps taking turns as the
// test wrote them: a door that reads its file before taking the lock loses
// a vote when two nodes vote at once, and one that reads under the lock
// keeps both; each node's call comes back to the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_nodes.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedNodes;

// A poll booth: shows the votes so far, asks for a vote and adds it.
void Booth(bool reads_under_the_lock) {
  OpenDoor("BOOTH");
  const kit::RecordFile votes("votes.dat");
  std::vector<kit::Record> seen = votes.Read().value_or(std::vector<kit::Record>{});
  kit::PrintLine("{} votes so far", seen.size());
  const auto answer = kit::AskLine("Your vote: ", {.max_length = 10, .required = true});
  if (!answer) return;
  const kit::Record vote{Door.UserName.str(), *answer};
  if (reads_under_the_lock) {
    votes.Update([&](std::vector<kit::Record>& records) {
      records.push_back(vote);
      return true;
    });
  } else {
    // The votes as they were shown, written back with this one.
    seen.push_back(vote);
    votes.File().Update([&](std::string& text) {
      text = kit::WriteRecords(seen);
      return true;
    });
  }
  kit::PrintLine("Thank you, {}.", Door.UserFirstName);
}

TEST(KitNodes, TwoNodesVotingAtOnceLoseAVoteOnlyWhenTheFileIsReadBeforeTheLock) {
  if (!ScriptedNodes::Available()) GTEST_SKIP() << "the fixture runs no two nodes at once on this machine";
  struct Case {
    bool reads_under_the_lock;
    std::string votes;
  };
  const Case cases[] = {
      {false, "Bob Caller\ttacos\n"},  // Jane's vote is lost
      {true, "Jane Caller\tpizza\nBob Caller\ttacos\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reads_under_the_lock ? "under the lock" : "before the lock");
    ScriptedNodes nodes(2);
    // Both have read the file before either votes.
    nodes.Node(1).WaitFor("Your vote: ");
    nodes.Node(2).WaitFor("Your vote: ");
    nodes.Node(1).Type("pizza\r").WaitFor("Thank you");
    nodes.Node(2).Type("tacos\r").WaitFor("Thank you");
    const bool under_lock = c.reads_under_the_lock;
    nodes.Run([under_lock] { Booth(under_lock); });
    EXPECT_EQ(nodes.ReadFile("votes.dat"), c.votes);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(nodes.ExitCode(n), 0);
      EXPECT_EQ(nodes.Node(n).Failure(), "");
      EXPECT_TRUE(nodes.Node(n).WasSent("0 votes so far"));
      EXPECT_EQ(nodes.Node(n).HowTheCallEnded(), "normal");
    }
    EXPECT_TRUE(nodes.Node(2).WasSent("Thank you, Bob."));
    EXPECT_NE(nodes.Node(1).Screen().find("Your vote: pizza"), std::string::npos) << nodes.Node(1).Screen();
  }
}

TEST(KitNodes, ANodeWhoseWaitFailsGivesUpItsStepsAndTheOthersGoOn) {
  if (!ScriptedNodes::Available()) GTEST_SKIP() << "the fixture runs no two nodes at once on this machine";
  ScriptedNodes nodes(3);
  nodes.WriteFile("votes.dat", "Sue Caller\tsoup\n");
  nodes.Node(1).WaitFor("never sent");
  nodes.Node(1).Type("pizza\r");
  nodes.Node(2).WaitFor("Your vote: ").Type("tacos\r").WaitFor("Thank you");
  nodes.Node(3).Args({"/1", "/38400", "/N3", "/T1", "Ann", "Caller"}).Wait(61).HangUp();
  nodes.Run([] { Booth(true); });
  EXPECT_EQ(nodes.Node(1).Failure(), "the caller was never sent \"never sent\"");
  EXPECT_EQ(nodes.Node(1).HowTheCallEnded(), "hung up");
  EXPECT_EQ(nodes.Node(2).Failure(), "");
  EXPECT_TRUE(nodes.Node(2).WasSent("1 votes so far"));
  EXPECT_EQ(nodes.Node(3).HowTheCallEnded(), "time up");
  EXPECT_EQ(nodes.ReadFile("votes.dat"), "Sue Caller\tsoup\nBob Caller\ttacos\n");
}

}  // namespace
