// High-Low on the scripted PC: whole calls with the kit's fixture, two nodes
// playing at once on one score table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <quipstack/kit/testing/scripted_call.h>
#include <quipstack/kit/testing/scripted_nodes.h>

#include "hilo.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;
using kit::testing::ScriptedNodes;

// The tests and the doors they run share this seed, so Secret can work out the number each game
// will draw.
constexpr uint32_t kSeed = 1995;

// The number the door thinks of with the test's seed.
std::string Secret() {
  // Seeding anew on each call makes this the generator's first draw, as in a fresh game, and gives
  // the same answer however often it is called.
  quipstack::SeedRandom(kSeed);
  return std::to_string(kit::RandomBetween(1, 100));
}

// Both possible answers lie within 1 to 100, so the door counts them as real guesses.
std::string NotTheSecret() { return Secret() == "1" ? "2" : "1"; }

TEST(Hilo, TwoNodesPlayingAtOnceBothGetIntoTheTable) {
  if (!ScriptedNodes::Available()) GTEST_SKIP() << "the fixture runs no two nodes at once on this machine";
  const std::string secret = Secret();
  const std::string wrong = NotTheSecret();
  ScriptedNodes nodes(2);
  nodes.Node(1).Seed(kSeed);
  nodes.Node(2).Seed(kSeed);
  // Both start a game; Bob guesses wrong first, then Jane wins at her first
  // guess and Bob at his second, while Jane looks at the table.
  nodes.Node(1).Type("1").WaitFor("Guess 1 of 7: ");
  // This compares strings, yet it agrees with the numbers: wrong is "1" unless the secret is "1",
  // and every other secret, "10" and "100" included, sorts after "1".
  nodes.Node(2).Type("1").WaitFor("Guess 1 of 7: ").Type(wrong + "\r").WaitFor(secret > wrong ? "Higher." : "Lower.");
  nodes.Node(1).Type(secret + "\r").WaitFor("Right! 70 points.").WaitFor("number 1 in the table");
  // Bob is number 2 only if Jane's 70 points are already in the table.
  nodes.Node(2).Type(secret + "\r").WaitFor("Right! 60 points.").WaitFor("number 2 in the table");
  // The first blank answers the key prompt after the win, 2 opens the scores, and the second blank
  // leaves them before q quits.
  nodes.Node(1).Type(" 2").WaitFor("Bob Caller").Type(" q");
  nodes.Node(2).Type(" q");
  nodes.Run(HiloDoor(), RunHilo);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(nodes.Node(n).Failure(), "") << n;
    EXPECT_EQ(nodes.ExitCode(n), 0) << n;
  }
  // Both entries must survive in the one shared file, best score first, each as points, a blank
  // and the name.
  EXPECT_EQ(nodes.ReadFile(kScoreFile), "70 Jane Caller\n60 Bob Caller\n");
  EXPECT_EQ(PointsFor(6), 70);
  EXPECT_EQ(PointsFor(0), 10);
}

TEST(Hilo, OutOfGuessesSaysTheNumber) {
  std::string guesses;
  // The count must match kGuesses in hilo.cpp; with fewer, the door would still be waiting for a
  // guess.
  for (int i = 0; i < 7; ++i) guesses += NotTheSecret() + "\r";
  ScriptedCall call;
  call.ScratchDirectory();
  call.Seed(kSeed).Type("1" + guesses).WaitFor("Out of guesses: it was " + Secret() + ".").Type(" q");
  EXPECT_EQ(call.Run(HiloDoor(), RunHilo), 0);
  EXPECT_EQ(call.Failure(), "");
  // A lost game never reaches SaveScore, so no table file may appear.
  EXPECT_EQ(call.ReadFile(kScoreFile), std::nullopt);
}

TEST(Hilo, AChatDuringAGuessLeavesTheGameWhereItWas) {
  ScriptedCall call;
  call.ScratchDirectory();
  // The secret typed after the chat must still count as an answer to the first guess prompt.
  call.Seed(kSeed).Type("1").WaitFor("Guess 1 of 7: ").SysopChats("How is the game?").Type(Secret() + "\r")
      .WaitFor("Right!").Type(" q");
  EXPECT_EQ(call.Run(HiloDoor(), RunHilo), 0);
  EXPECT_EQ(call.Failure(), "");
  EXPECT_TRUE(call.WasSent("How is the game?"));
}

TEST(Hilo, HowToPlayFitsTheCallersTerminal) {
  for (const bool ansi : {true, false}) {
    ScriptedCall call;
    call.ScratchDirectory();
    for (const char* name : {"hilo.ans", "hilo.asc"}) {
      // The sample files go into the scratch directory, which must be entered first because the
      // target is a relative name. copy_file fails on an existing target, so each round needs a
      // directory without them.
      std::filesystem::copy_file(std::filesystem::path(HILO_SAMPLE_DIR) / name, name);
    }
    std::vector<std::string> args{"/1", "/38400", "Jane"};
    if (!ansi) args.insert(args.begin(), "/G0");
    call.Args(args).Type("3").WaitFor("How to play High-Low").Type(" q");
    EXPECT_EQ(call.Run(HiloDoor(), RunHilo), 0);
    EXPECT_EQ(call.Failure(), "");
    // The coloured word must be sent with ANSI on and must be absent with /G0, so one check covers
    // both rounds.
    EXPECT_EQ(call.WasSent("\x1b[36mhigher"), ansi);
  }
}

}  // namespace
