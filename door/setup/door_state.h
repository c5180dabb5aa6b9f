// Everything the door library knows about the call, the caller, the two
// screens and the serial line, in one record of which the process has one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "door/setup/bounded_text.h"
#include "platform/pc.h"

namespace quipstack {

struct ScreenLine;

/// The chat log: a buffered file that remembers a failed write until the next
/// stamp line asks.
struct LogFileHandle {
  std::FILE* file = nullptr;
  bool write_failed = false;

  /// One byte sent to the caller, copied in while the log is open; a failed
  /// write is kept for the next stamp line to report.
  void Put(uint8_t b) {
    if (file && std::fputc(b, file) == EOF) write_failed = true;
  }
};

using ShellRoutine = int16_t (*)(const Text& command);

/// Why the call ended, set once where the library (or the door, for a normal
/// end) decides it; None while the call goes on.
enum class CallEnd : uint8_t {
  None,
  Normal,  ///< the door finished with the caller
  HungUp,  ///< the carrier went or the BBS hung up
  Idle,    ///< no key within the idle limit
  TimeUp,  ///< the caller's time ran out
  Sysop,   ///< the sysop took the caller's last minute
};

/// Records the first reason given; a later one does not overwrite it.
void SetCallEnd(CallEnd reason);

/// What the drop file said about the caller and the BBS, beyond the fields
/// the library runs on. A field the file's format does not hold stays empty.
struct DropRecord {
  Text RealName;                        ///< proper-cased, as UserName
  Text Alias;                           ///< the caller's handle, as written
  std::optional<int32_t> RecordNumber;  ///< the caller's record in the BBS's user file
  std::optional<int32_t> SecurityLevel;
  Text Location;                        ///< city or "calling from"
  Text BbsName;
  /// "ASCII", "ANSI", "AVATAR", "RIP" or "7BIT" (a 7-bit terminal), as the
  /// format can say it.
  BoundedText<8> Emulation;
  std::optional<int32_t> Node;
};

/// The texts the library shows the caller. A door may change them before or
/// after OpenDoor; the defaults are the library's own.
struct DoorTexts {
  Text TimeUp = "Sorry, but your time is up!";
  Text IdleEnd = "Please call back when you return.";
  /// Shown after the bell of the idle warning; empty: the bell alone.
  Text IdleWarning;
  Text ChatEntered = "Chat mode entered:";
  Text ChatExited = "Chat mode exited";
  Text ShellWait = "Please wait... ";
  Text ShellBack = "Thank you for waiting.";
};

struct DoorState {
  std::array<BoundedText<40>, 26> SwitchHelp{};  ///< indexed by letter - 'A'
  uint32_t SwitchesSeen = 0;                      ///< bit (letter - 'A')
  Text ProgramDir;
  Text BaudText;
  Text SysopName;
  Text BbsName;
  Text UserName;
  Text UserFirstName;
  BoundedText<9> WrittenNote;
  BoundedText<60> AuthorText;
  BoundedText<60> ProgramName;
  BoundedText<4> ProgramVersion;
  uint8_t DateOrder = 0;
  BoundedText<4> CurrencySymbol;
  uint8_t ThousandsSeparator = ',';
  uint8_t DecimalSeparator = '.';
  uint8_t DateSeparator = '-';
  uint8_t TimeSeparator = ':';
  uint8_t CurrencyFormat = 0;
  uint8_t CurrencyDigits = 2;
  uint8_t TimeFormat = 0;
  uint8_t ListSeparator = ',';
  bool Online = true;
  bool AnsiEnabled = true;
  bool FossilActive = false;
  uint8_t LineNumber = 0;
  uint8_t ComPort = 0;
  uint8_t LocalScanCode = 0;
  uint8_t UserRows = 24;
  bool UserRowsGiven = false;  ///< a switch or the drop file named the rows
  uint8_t TimeLimitMinutes = 60;
  uint16_t DesqviewVersion = 0;
  int32_t SecondsLeft = 0;
  ShellRoutine ShellHook = nullptr;
  LogFileHandle LogFile;
  BoundedText<12> LogFileName;
  BoundedText<8> DoorTitle;
  pc::Registers ServiceRegisters;
  uint8_t LocalRows = 24;
  uint8_t LocalCol = 0;
  uint8_t LocalRow = 0;
  uint8_t LocalAttr = 7;
  uint8_t CursorCol = 0;
  uint8_t CursorRow = 0;
  uint8_t CurrentAttr = 15;
  ScreenLine* TopLine = nullptr;
  ScreenLine* CursorLine = nullptr;
  bool ChatMode = false;
  bool ScreenModelReady = false;
  bool LogOpen = false;
  uint8_t ArgCount = 0;
  int32_t LastSecond = 0;
  Text AnsiParams;
  uint8_t SavedCol = 0;
  uint8_t SavedRow = 0;
  bool EscSeen = false;
  bool CsiActive = false;
  bool AnsiFilePlaying = false;  ///< AnsiFeed is writing: no word wrap
  pc::ExitHandler SavedExitHook = nullptr;
  bool RemoteEscSeen = false;
  bool RemoteCsiOpen = false;
  /// The caller's line as a DOOR32.SYS hands it over: 0 none named, 1 a
  /// serial handle, 2 a telnet socket; and the handle (-1: the file gave no
  /// usable number). OpenLink passes them on to the serial driver.
  uint8_t HandedLineType = 0;
  int32_t HandedLineHandle = -1;
  CallEnd EndReason = CallEnd::None;
  DropRecord Drop;
  DoorTexts Texts;
};

/// The one instance.
extern DoorState Door;

/// PC colour 0..7 to the digit of the ANSI colour that looks the same; the
/// table is its own inverse.
inline constexpr char AnsiColourDigits[] = "04261537";

/// A local call: the sysop alone at the keyboard, no caller on a line (the
/// speed "0" of a drop file or of the switches).
inline bool IsLocalCall() { return Door.BaudText == "0"; }

/// Switch letters as a set.
inline bool SwitchSeen(char letter) { return (Door.SwitchesSeen >> (letter - 'A')) & 1u; }
inline BoundedText<40>& SwitchHelpFor(char letter) { return Door.SwitchHelp[static_cast<size_t>(letter - 'A')]; }

/// The shell routine in force from start-up: does nothing and gives -8.
int16_t NoShell(const Text& command);

/// Start-up, run once before the application's first statement.
void InitDoor();
void ReadCountryInfo();
uint16_t DetectDesqview();
void FindProgramDir();

/// The program's one pseudo-random generator, seeded from the DOS time.
void SeedRandom(uint32_t seed);
/// A number from 0 to n - 1 (0 when n is 0).
uint32_t RandomBelow(uint32_t n);

}  // namespace quipstack

#include "door/global_names.h"
