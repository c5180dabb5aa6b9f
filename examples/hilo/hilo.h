// High-Low: the door thinks of a number from 1 to 100 and the caller has
// seven guesses, told "higher" or "lower" after each. The best scores of
// every node are kept in one table that the doors of all nodes share.
#pragma once

#include <quipstack/door.h>

// The table's file, in the door's directory (a link to one file shared by
// several nodes' directories is followed).
inline constexpr const char* kScoreFile = "hilo.dat";

// Points for a number found with the guesses left: 10 for the last guess,
// 10 more for each one left.
int PointsFor(int guesses_left);

// What the door is, for its opening.
const quipstack::kit::DoorInfo& HiloDoor();

// The door, once open: a menu until the caller quits or the call ends.
void RunHilo();
