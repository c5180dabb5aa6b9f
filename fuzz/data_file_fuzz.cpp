// Arbitrary bytes as quipstak.dat: the wall is read, shown and saved again.
// Every line read must be whole and at most 80 characters, and saving must
// write back exactly the newest lines with the new one last.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/wall.h"
#include "door/setup/door_internals.h"
#include "fuzz/fuzz_scratch.h"
#include "app/wall_config.h"
#include "door/door.h"
#include "platform/scripted_pc.h"

namespace {

std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  DataFileReader reader(f);
  OneLiner line;
  while (reader.ReadLine(line)) lines.push_back(line.str());
  std::fclose(f);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchDirectory("qs-fuzz-data-");
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  Door = DoorState{};
  Internals = DoorInternals{};
  InitDoor();
  Door.BaudText = "2400";
  Door.SecondsLeft = 3600;
  OpenLink();
  AllocScreenModel();

  // The first byte picks the configuration, the rest is the file.
  const uint8_t mode = size > 0 ? data[0] : 0;
  Config = WallConfig{};
  Config.PipeCodes = mode & 1;
  Config.CentreLines = mode & 2;
  Config.RandomColours = mode & 4;
  Config.LineCount = static_cast<int16_t>((mode >> 3) - 4);  // -4 .. 27
  std::remove(kDataFileName);
  if (size > 0) {
    std::ofstream(kDataFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  try {
    ShowWall();
    std::vector<std::string> shown;
    for (int k = 1; k < LineIndex; ++k) {
      const OneLiner& line = LineTable[static_cast<size_t>(k)];
      if (line.size() > 80 || line.view().find_first_of("\r\x1a") != std::string_view::npos) std::abort();
      shown.push_back(line.str());
    }
    SaveLines("fuzz");
    // A door that created the file wrote the seed wall; compare with what was
    // shown then, which is what the file held.
    const std::vector<std::string> saved = LinesOf(kDataFileName);
    shown.push_back("fuzz");
    const size_t keep = Config.LineCount > 0 ? static_cast<size_t>(Config.LineCount) : 0;
    const size_t expected = std::min(keep, shown.size());
    if (saved.size() != expected) std::abort();
    for (size_t i = 0; i < expected; ++i) {
      if (saved[i] != shown[shown.size() - expected + i]) std::abort();
    }
  } catch (const pc::Halted&) {
    std::abort();  // no input may end the program
  }
  if (Door.CursorCol > 79 || Door.CursorRow >= Door.UserRows) std::abort();
  if (Door.ScreenModelReady) FreeScreenModel();
  pc::SetExitProc(nullptr);
  pc::SetMachine(nullptr);
  return 0;
}
