// bulletins: a door that shows the sysop's bulletins to a caller.
#include "bulletins.h"
#include "kit/call.h"

int main(int argc, char** argv) { quipstack::kit::Main(argc, argv, RunBulletins); }
