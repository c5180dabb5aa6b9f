// A whole call on the scripted PC, driven by an arbitrary stream of caller
// bytes, local keys, passing time and carrier changes. Every call must end
// (once the input runs out the caller hangs up and the sysop leaves) without a crash,
// a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/wall_config.h"
#include "app/wall_run.h"
#include "door/door.h"
#include "door/setup/door_internals.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/scripted_pc.h"

namespace {

struct LocalKey {
  uint8_t ch, scan;
};

// Keys a sysop can press, hot keys and cursor keys among them.
constexpr LocalKey kLocalKeys[] = {
    {0, 46}, {0, 34}, {0, 36}, {0, 38}, {0, 73}, {0, 81}, {0, 72}, {0, 80}, {0, 75}, {0, 77},
    {0, 71}, {0, 79}, {0, 119}, {0, 59}, {27, 1}, {13, 28}, {'y', 21}, {'n', 49}, {8, 14}, {24, 45},
    {'a', 30}, {18, 19}, {7, 34}, {' ', 57},
};

void PrepareDirectory() {
  if (!EnterScratchDirectory("qs-fuzz-door-")) return;
  WallConfig c;
  c.Title = "Fuzz wall";
  c.AskText = "Add a line?";
  c.InputHeading = "Your line:";
  c.PipeCodes = true;
  c.LineCount = 5;
  const std::string bytes = EncodeWallConfig(c);
  std::FILE* f = std::fopen("quipstak.cfg", "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareDirectory();
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  const uint8_t mode = size > 0 ? data[0] : 0;
  const char* ansi = (mode & 1) ? "/G1" : "/G0";
  const char* argv_remote[] = {"quipstack", "/1", "/2400", ansi, "Fuzz", "Caller"};
  const char* argv_local[] = {"quipstack", ansi, "Fuzz", "Caller"};
  if (mode & 2) {
    pc::SetCommandLine(4, argv_local);
  } else {
    pc::SetCommandLine(6, argv_remote);
  }
  machine.fossil = (mode & 4) == 0;
  Door = DoorState{};
  Internals = DoorInternals{};
  InitDoor();

  size_t pos = 1;
  bool sysop_left = false;
  machine.on_key_poll = [&](pc::ScriptedPC& m) {
    if (m.calls.size() > 4096) m.calls.clear();  // the log is for tests, not for long runs
    if (pos + 1 >= size) {
      // The input has run out: the caller hangs up, the sysop leaves any
      // chat, and time passes until the idle limit ends a local call.
      m.carrier = false;
      if (!sysop_left) m.PressKey(27, 1);
      sysop_left = true;
      m.AdvanceSeconds(30);
      return;
    }
    const uint8_t op = data[pos];
    const uint8_t value = data[pos + 1];
    pos += 2;
    switch (op % 5) {
      case 0:
        m.line_in.push_back(value);
        break;
      case 1: {
        const LocalKey k = kLocalKeys[value % (sizeof kLocalKeys / sizeof kLocalKeys[0])];
        m.PressKey(k.ch, k.scan);
        break;
      }
      case 2:
        m.AdvanceSeconds(value);
        break;
      case 3:
        m.carrier = (value & 1) != 0;
        break;
      default:
        m.PressKey(value, 0);  // a character typed with Alt and the keypad
        break;
    }
  };

  try {
    RunWall();
  } catch (const pc::Halted&) {
  }

  if (Door.ScreenModelReady) FreeScreenModel();
  if (Internals.LogFile.file) std::fclose(Internals.LogFile.file);
  Internals.LogFile.file = nullptr;
  CloseConfigFile();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("CHAT", 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
  pc::SetExitProc(nullptr);
  pc::SetMachine(nullptr);
  return 0;
}
