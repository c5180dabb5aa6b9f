// Arbitrary bytes as each of the five drop files, read on the scripted PC:
// no reader reads outside a line or a text, none raises the time limit or
// gives the caller a screen the local one cannot show, and a file that
// exists never yields a notice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "door/door.h"
#include "door/setup/door_internals.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/scripted_pc.h"
#include "platform/scripted_screen.h"
#include "platform/sysop/video_buffer.h"

namespace {

void PrepareDirectory() {
  if (!EnterScratchDirectory("qs-fuzz-drop-")) return;
  // One file under every name, so each input is written once.
  for (const char* name : {"DORINFO1.DEF", "CALLINFO.BBS", "CHAIN.TXT", "DOOR32.SYS"}) {
    std::error_code ec;
    std::filesystem::remove(name, ec);
    std::filesystem::create_symlink("DOOR.SYS", name);
  }
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// The local screen untouched since start-up means no notice was shown.
void Check(const pc::ScriptedPC& machine, uint64_t screen_generation, uint8_t limit_before) {
  if (Door.TimeLimitMinutes > limit_before) std::abort();
  // A handed line is a serial or telnet one.
  if (Internals.HandedLineType > 2) std::abort();
  if (Internals.HandedLineHandle < -1) std::abort();
  if (Door.UserRows != 24 && (Door.UserRows < 12 || Door.UserRows > Door.LocalRows)) std::abort();
  if (machine.video.generation != screen_generation) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareDirectory();
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  const char* argv[] = {"C:\\DOORS\\WALL\\QUIPSTAK.EXE"};
  pc::SetCommandLine(1, argv);
  Door = DoorState{};
  Internals = DoorInternals{};
  InitDoor();

  WriteFile("DOOR.SYS", data, size);
  const uint64_t screen = machine.video.generation;

  // Each reader on its own, from the start-up fields, then all five in turn.
  void (*const readers[])() = {ReadDoorSys, [] { ReadDorinfo("DORINFO1.DEF"); }, ReadCallinfo,
                               [] { ReadChainFile("CHAIN.TXT"); }, [] { ReadDoor32Sys("DOOR32.SYS"); }};
  for (auto read : readers) {
    Door = DoorState{};
    Internals = DoorInternals{};
    InitDoor();
    read();
    Check(machine, screen, 60);
  }
  for (auto read : readers) {
    const uint8_t before = Door.TimeLimitMinutes;
    read();
    Check(machine, screen, before);
  }
  // The same bytes as a number, as a switch value would give them.
  const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  if (const auto n = ReadLongNumber(text)) {
    const auto low = ReadNumber(text);
    if (!low || *low != static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(*n)))) std::abort();
  } else if (ReadNumber(text)) {
    std::abort();
  }
  pc::SetMachine(nullptr);
  return 0;
}
