// Quipstack, a one-liner wall for BBS callers.
#include "app/wall_config.h"
#include "door/setup/door_state.h"
#include "platform/pc.h"
#include "platform/real_pc.h"

int main(int argc, char** argv) {
  static pc::RealPC machine;
  pc::SetMachine(&machine);
  pc::SetCommandLine(argc, argv);
  InitDoor();
  RunWall();
}
