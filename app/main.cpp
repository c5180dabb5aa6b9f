// Quipstack, a one-liner wall for BBS callers.
#include "app/wall_run.h"
#include "door/door_main.h"

int main(int argc, char** argv) { RunDoor(argc, argv, RunWall); }
