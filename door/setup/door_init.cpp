// What the start-up reads of the machine: the country's conventions,
// DESQview and the program's directory.
#include <string>

#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack {

void ReadCountryInfo() {
  uint8_t block[34] = {};
  pc::Registers& r = Internals.ServiceRegisters;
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
  pc::Registers& r = Internals.ServiceRegisters;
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
  // The slash is kept: "C:\DOORS\QUIP.EXE" gives "C:\DOORS\".
  if (slash != std::string::npos) Door.ProgramDir = path.substr(0, slash + 1);
}

}  // namespace quipstack
