// visits: counts a caller's visits.
#include "door/door_main.h"
#include "visits.h"

int main(int argc, char** argv) { RunDoor(argc, argv, RunVisits); }
