// Arbitrary bytes played as an ANSI file: the interpreter, the model and the
// local screen must survive anything and stay in step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/screen/screen_model_hooks.h"
#include "door/door.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  Door = DoorState{};
  Internals = DoorInternals{};
  InitDoor();
  // The first byte picks the situation: ANSI or not, a model or none, rows.
  const uint8_t mode = size > 0 ? data[0] : 0;
  Door.AnsiEnabled = (mode & 1) == 0;
  Door.BaudText = (mode & 2) ? "0" : "2400";
  Door.UserRows = static_cast<uint8_t>(12 + (mode >> 4) % 13);
  if (mode & 4) FailScreenLineAllocationAt = 1 + (mode >> 4) % 5;
  OpenLink();
  AllocScreenModel();
  FailScreenLineAllocationAt = 0;
  for (size_t i = 1; i < size; ++i) AnsiFeed(data[i]);
  if (mode & 8) RedrawRemote();
  // Both cursors stay on their screens.
  if (Door.CursorCol > 79 || Door.CursorRow >= Door.UserRows || Door.LocalRow >= Door.LocalRows ||
      Door.LocalCol > 79) {
    std::abort();
  }
  if (Door.ScreenModelReady) FreeScreenModel();
  pc::SetExitProc(nullptr);
  pc::SetMachine(nullptr);
  return 0;
}
