// High-Low: the door thinks of a number from 1 to 100 and the caller has
// seven guesses, told "higher" or "lower" after each. The best scores of
// every node are kept in one table that the doors of all nodes share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Score {
  int points;
  std::string name;
  bool operator==(const Score&) const = default;
};

// The table's file, in the door's directory (a link to one file shared by
// several nodes' directories is followed).
inline constexpr const char* kScoreFile = "hilo.dat";
inline constexpr size_t kTableSize = 10;

// The table from the file's text: one score a line, "<points> <name>", best
// first; lines that are no score are passed over.
std::vector<Score> ReadScores(std::string_view text);
std::string WriteScores(const std::vector<Score>& scores);
// Puts a score in its place; false when it is below the whole full table.
bool AddScore(std::vector<Score>& scores, const Score& score);

// Points for a number found with the guesses left: 10 for the last guess,
// 10 more for each one left.
int PointsFor(int guesses_left);

// The door: a menu until the caller quits or the call ends.
void RunHilo();
