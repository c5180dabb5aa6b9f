// The door's start-up: every field of the state record as a fresh door has
// it, and the setup room's reports wired to the rooms that show them. Above
// the rooms, as the opening is: it reaches all of them.
#include "door/devices/local_console.h"
#include "door/input/chat_log.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/setup_sinks.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack {

SetupSinks SetupReports{Notice, LocalGrowRows};

void InitDoor() {
  Internals = DoorInternals{};  // the library's own working state starts afresh
  ReadCountryInfo();
  Door.FossilActive = false;
  Door.LineNumber = 0;
  Door.DesqviewVersion = DetectDesqview();
  Internals.SavedExitHook = nullptr;
  Door.ShellHook = NoShell;
  Door.UserRows = 24;

  pc::Registers& r = Internals.ServiceRegisters;
  r = pc::Registers{};
  r.ax = 0x1130;
  r.SetBH(0);
  r.SetDL(24);
  pc::Intr(pc::kVideoVector, r);
  Door.LocalRows = r.DL();

  if (pc::PeekBiosWord(pc::kBiosScreenColumns) < 80) {
    r = pc::Registers{};
    r.ax = 0x0003;
    pc::Intr(pc::kVideoVector, r);
  }

  Door.LocalScanCode = 0;
  Door.SwitchesSeen = 0;
  for (auto& help : Door.SwitchHelp) help.clear();
  SwitchHelpFor('D') = "read GAP style DOOR.SYS file";
  SwitchHelpFor('R') = "read RBBS style DORINFOn.DEF file";
  SwitchHelpFor('W') = "read Wildcat style CALLINFO.BBS file";
  FindProgramDir();

  Door.BaudText = "0";
  Door.ComPort = 0;
  Door.BbsName.clear();
  Door.SysopName = "Sysop";
  Door.UserName = "UNKNOWN";
  Door.UserFirstName.clear();
  Door.ProgramVersion.clear();
  Door.DoorTitle.clear();
  Door.ProgramName.clear();
  Door.WrittenNote.clear();
  Door.AuthorText.clear();
  Door.AnsiEnabled = true;
  LocalCursorInit();
  Internals.RemoteEscSeen = false;
  Internals.RemoteCsiOpen = false;
  Internals.EscSeen = false;
  Internals.CsiActive = false;
  Door.Online = true;
  Door.EndReason = CallEnd::None;
  Door.Drop = DropRecord{};
  Door.ChatMode = false;
  Door.LogOpen = false;
  Door.ScreenModelReady = false;
  Door.TimeLimitMinutes = 60;
  Internals.LastSecond = DayHundredths() / 100;

  r = pc::Registers{};
  r.SetAH(0x2C);
  pc::Intr(pc::kDosVector, r);
  SeedRandom((static_cast<uint32_t>(r.cx) << 16) | r.dx);
}

}  // namespace quipstack
