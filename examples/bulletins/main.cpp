// bulletins: a door that shows the sysop's bulletins to a caller.
#include "bulletins.h"

int main(int argc, char** argv) { quipstack::kit::Main(argc, argv, BulletinsDoor(), RunBulletins); }
