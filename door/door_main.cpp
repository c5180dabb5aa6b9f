// The one place in the library that names the real PC: everything else
// reaches the machine through the seam.
#include "door/door_main.h"

#include "door/setup/door_state.h"
#include "platform/pc.h"
#include "platform/machine/real_pc.h"

namespace quipstack {

void RunDoor(int argc, char** argv, void (*entry)()) {
  static pc::RealPC machine;
  pc::SetMachine(&machine);
  pc::SetCommandLine(argc, argv);
  InitDoor();
  entry();
  SetCallEnd(CallEnd::Normal);
  pc::Halt(0);
}

}  // namespace quipstack
