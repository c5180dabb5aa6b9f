// High-Low on the scripted PC: whole calls with the kit's fixture, and the
// rules of the shared score table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/door.h"
#include "hilo.h"
#include "kit/testing/scripted_call.h"

namespace {

using quipstack::kit::testing::ScriptedCall;

// SeededHilo and Secret must both start from this seed, or the number worked out by the test is
// not the one in the game.
constexpr uint32_t kSeed = 1995;

// The door with a known seed, so the test knows the number.
void SeededHilo() {
  SeedRandom(kSeed);
  RunHilo();
}

// Makes the same first draw as Play does after seeding. The 100 stands for kHighest, which is
// local to hilo.cpp, and must follow it.
int Secret() {
  SeedRandom(kSeed);
  return static_cast<int>(RandomBelow(100)) + 1;
}

TEST(Hilo, TheScoreTableKeepsTheBestTenBestFirst) {
  // The line of words and the empty line at the end are both passed over, which leaves two scores.
  std::vector<Score> scores = ReadScores("70 Jane\nnot a score\n50 Bob the Builder\n\n");
  EXPECT_EQ(scores, (std::vector<Score>{{70, "Jane"}, {50, "Bob the Builder"}}));
  EXPECT_TRUE(AddScore(scores, {50, "Ann"}));  // after the 50 already there
  EXPECT_TRUE(AddScore(scores, {60, "Max"}));
  EXPECT_EQ(WriteScores(scores), "70 Jane\n60 Max\n50 Bob the Builder\n50 Ann\n");
  // Four scores are in the table by now, so these six fill it to exactly ten.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(AddScore(scores, {40, "X"}));
  EXPECT_EQ(scores.size(), kTableSize);
  // Below the six scores of 40, so its place would be index 10, outside the table.
  EXPECT_FALSE(AddScore(scores, {10, "Late"}));
  // A full table still takes a better score: 80 goes to the front and the last 40 drops out.
  EXPECT_TRUE(AddScore(scores, {80, "Top"}));
  EXPECT_EQ(scores.front(), (Score{80, "Top"}));
  EXPECT_EQ(scores.size(), kTableSize);
  EXPECT_EQ(PointsFor(6), 70);
  EXPECT_EQ(PointsFor(0), 10);
}

TEST(Hilo, TwoNodesWinAndShareOneTable) {
  const std::string secret = std::to_string(Secret());
  // Differs from the secret in every case and stays within 1 to 100, so the game counts it as a
  // real guess.
  const std::string wrong = secret == "1" ? "2" : "1";
  // In the keys typed, 1 and 2 pick menu items, a space answers the pause after a game or a table,
  // and q leaves the menu.
  ScriptedCall call;
  // Only the first call asks for a directory. The second runs in the same one, which is how both
  // nodes come to use one hilo.dat.
  call.ScratchDirectory();
  // Node 1: Jane finds it at the first guess; node 2: Bob at the second.
  call.Args({"/1", "/38400", "/N1", "Jane", "Caller"}).Type("1" + secret + "\r").WaitFor("Right! 70 points.")
      .WaitFor("best!").Type(" 2").WaitFor("Jane").Type(" q");
  EXPECT_EQ(call.Run(SeededHilo), 0);
  EXPECT_EQ(call.Failure(), "");
  ScriptedCall node2;
  // This compares text, not numbers, yet it holds: one of the two is "1", which sorts before the
  // text of every number from 2 to 100, as in "10" > "1". With secret "1" and wrong "2" it is
  // false, and "Lower." is right.
  node2.Args({"/1", "/38400", "/N2", "Bob", "Caller"}).Type("1" + wrong + "\r").WaitFor(secret > wrong ? "Higher." : "Lower.")
      .Type(secret + "\r").WaitFor("Right! 60 points.").Type(" q");
  EXPECT_EQ(node2.Run(SeededHilo), 0);
  EXPECT_EQ(node2.Failure(), "");
  std::ifstream file(kScoreFile);
  const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Bob's score joins Jane's instead of replacing it, and the better one stands first.
  EXPECT_EQ(table, "70 Jane Caller\n60 Bob Caller\n");
}

TEST(Hilo, OutOfGuessesSaysTheNumber) {
  const int secret = Secret();
  const std::string wrong = std::to_string(secret == 1 ? 2 : 1);
  std::string guesses;
  // Seven to match kGuesses. Repeating one wrong number uses up a guess each time.
  for (int i = 0; i < 7; ++i) guesses += wrong + "\r";
  ScriptedCall call;
  call.ScratchDirectory();
  call.Type("1" + guesses).WaitFor("Out of guesses: it was " + std::to_string(secret) + ".").Type(" q");
  EXPECT_EQ(call.Run(SeededHilo), 0);
  EXPECT_EQ(call.Failure(), "");
  // A lost game never gets to SaveScore, so the file is not even created.
  EXPECT_FALSE(std::filesystem::exists(kScoreFile));
}

TEST(Hilo, AChatDuringAGuessLeavesTheGameWhereItWas) {
  ScriptedCall call;
  call.ScratchDirectory();
  // Waiting for the prompt puts the chat in the middle of the first guess; the number typed
  // afterwards must still be taken as the answer to it.
  call.Type("1").WaitFor("Guess 1 of 7: ").SysopChats("How is the game?").Type(std::to_string(Secret()) + "\r")
      .WaitFor("Right!").Type(" q");
  EXPECT_EQ(call.Run(SeededHilo), 0);
  EXPECT_EQ(call.Failure(), "");
  EXPECT_TRUE(call.WasSent("How is the game?"));
}

TEST(Hilo, HowToPlayFitsTheCallersTerminal) {
  for (const bool ansi : {true, false}) {
    ScriptedCall call;
    call.ScratchDirectory();
    // Both forms of the text are put in the directory on each round, so the terminal alone decides
    // which one is sent.
    for (const char* name : {"hilo.ans", "hilo.asc"}) {
      std::filesystem::copy_file(std::filesystem::path(HILO_SAMPLE_DIR) / name, name);
    }
    std::vector<std::string> args{"/1", "/38400", "Jane"};
    // Without this switch the call runs with ANSI, which is the first round.
    if (!ansi) args.insert(args.begin(), "/G0");
    call.Args(args).Type("3").WaitFor("How to play High-Low").Type(" q");
    EXPECT_EQ(call.Run(SeededHilo), 0);
    EXPECT_EQ(call.Failure(), "");
    // The colour sequence before the word must reach the ANSI caller and must be absent for the
    // other one.
    EXPECT_EQ(call.WasSent("\x1b[36mhigher"), ansi);
  }
}

}  // namespace
