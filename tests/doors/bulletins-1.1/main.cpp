// bulletins: a door that shows the sysop's bulletins to a caller.
#include "bulletins.h"
#include "door/door_main.h"

int main(int argc, char** argv) { RunDoor(argc, argv, RunBulletins); }
