// The door's start-up: the country's conventions, DESQview, the program's
// directory, and every field of the state record as a fresh door has it.
#include <string>

#include "door/devices/local_console.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack {

void ReadCountryInfo() {
  uint8_t block[34] = {};
  pc::Registers& r = Door.ServiceRegisters;
  r = pc::Registers{};
  r.ax = 0x3800;
  r.buffer = block;
  pc::Intr(pc::kDosVector, r);
  r.buffer = nullptr;

  Door.DateOrder = block[0];
  if (block[7] != 0) {
    // DOS 3.0 and later.
    Text symbol;
    for (int i = 2; i < 7 && block[i] != 0; ++i) symbol += block[i];
    Door.CurrencySymbol = symbol;
    Door.ThousandsSeparator = block[0x07];
    Door.DecimalSeparator = block[0x09];
    Door.DateSeparator = block[0x0B];
    Door.TimeSeparator = block[0x0D];
    Door.CurrencyFormat = block[0x0F];
    Door.CurrencyDigits = block[0x10];
    Door.TimeFormat = block[0x11];
    Door.ListSeparator = block[0x16];
  } else {
    // DOS 2.
    Door.CurrencySymbol = std::string_view(reinterpret_cast<const char*>(&block[2]), 1);
    Door.ThousandsSeparator = block[4];
    Door.DecimalSeparator = block[6];
    Door.DateSeparator = '-';
    Door.TimeSeparator = ':';
    Door.CurrencyFormat = 0;
    Door.CurrencyDigits = 2;
    Door.TimeFormat = 0;
  }
}

uint16_t DetectDesqview() {
  pc::Registers& r = Door.ServiceRegisters;
  r = pc::Registers{};
  r.ax = 0x2B01;
  r.cx = 0x4445;  // 'DE'
  r.dx = 0x5351;  // 'SQ'
  pc::Intr(pc::kDosVector, r);
  return r.AL() == 0xFF ? 0 : r.bx;
}

void FindProgramDir() {
  // DOS paths use backslashes; the PC's own use slashes. Either ends the
  // directory part.
  const std::string path = pc::ParamStr(0);
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) Door.ProgramDir = path.substr(0, slash + 1);
}

void InitDoor() {
  ReadCountryInfo();
  Door.FossilActive = false;
  Door.LineNumber = 0;
  Door.DesqviewVersion = DetectDesqview();
  Door.SavedExitHook = nullptr;
  Door.ShellHook = NoShell;
  Door.UserRows = 24;

  pc::Registers& r = Door.ServiceRegisters;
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
  Door.RemoteEscSeen = false;
  Door.RemoteCsiOpen = false;
  Door.EscSeen = false;
  Door.CsiActive = false;
  Door.Online = true;
  Door.EndReason = CallEnd::None;
  Door.Drop = DropRecord{};
  Door.ChatMode = false;
  Door.LogOpen = false;
  Door.ScreenModelReady = false;
  Door.TimeLimitMinutes = 60;
  Door.LastSecond = DayHundredths() / 100;

  r = pc::Registers{};
  r.SetAH(0x2C);
  pc::Intr(pc::kDosVector, r);
  SeedRandom((static_cast<uint32_t>(r.cx) << 16) | r.dx);
}

}  // namespace quipstack
