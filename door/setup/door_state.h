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
  std::FILE* file = nullptr;  ///< the open file, or none
  bool write_failed = false;  ///< a write failed since the last stamp line

  /// One byte sent to the caller, copied in while the log is open; a failed
  /// write is kept for the next stamp line to report.
  void Put(uint8_t b) {
    if (file && std::fputc(b, file) == EOF) write_failed = true;
  }
};

/// A door's routine that runs a shell with the command given; 0 is success.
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
  Text RealName{};                        ///< proper-cased, as UserName
  Text Alias{};                           ///< the caller's handle, as written
  std::optional<int32_t> RecordNumber{};  ///< the caller's record in the BBS's user file
  std::optional<int32_t> SecurityLevel{};  ///< the caller's security level at the BBS
  Text Location{};                        ///< city or "calling from"
  Text BbsName{};  ///< the BBS's name
  /// "ASCII", "ANSI", "AVATAR", "RIP" or "7BIT" (a 7-bit terminal), as the
  /// format can say it.
  BoundedText<8> Emulation{};
  std::optional<int32_t> Node{};  ///< the node the call came in on
};

/// The texts the library shows the caller. A door may change them before or
/// after OpenDoor; the defaults are the library's own.
struct DoorTexts {
  Text TimeUp = "Sorry, but your time is up!";  ///< when the caller's time runs out
  Text IdleEnd = "Please call back when you return.";  ///< when the call ends for want of a key
  /// Shown after the bell of the idle warning; empty: the bell alone.
  Text IdleWarning{};
  Text ChatEntered = "Chat mode entered:";  ///< when the sysop starts a chat
  Text ChatExited = "Chat mode exited";  ///< when the chat ends
  Text ShellWait = "Please wait... ";  ///< while the sysop is in a shell
  Text ShellBack = "Thank you for waiting.";  ///< when the sysop is back
};

/// Everything the library knows about the call, the caller, the two screens
/// and the serial line, in one record of which the process has one (Door).
/// A door reads these fields and sets the few that say so; what the library
/// keeps for its own work is in a record of its own that a door never sees.
struct DoorState {
  std::array<BoundedText<40>, 26> SwitchHelp{};  ///< indexed by letter - 'A'
  uint32_t SwitchesSeen = 0;                      ///< bit (letter - 'A')
  /// The directory of the program's own file, with its trailing separator:
  /// for the door; nothing else in the library reads it.
  Text ProgramDir;
  /// The connection's speed as text; "0" is a local call with no line.
  Text BaudText;
  Text SysopName;      ///< the sysop's name from the drop file ("Sysop")
  Text BbsName;        ///< the BBS's name from the drop file
  Text UserName;       ///< the caller's full name ("UNKNOWN" until known)
  Text UserFirstName;  ///< the caller's first name
  /// The word shown between "Written " and "by " in the opening banner; the
  /// door may set it before OpenDoor.
  BoundedText<9> WrittenNote;
  BoundedText<60> AuthorText;     ///< the door's author credit, set before OpenDoor
  BoundedText<60> ProgramName;    ///< the door's long name, set before OpenDoor
  BoundedText<4> ProgramVersion;  ///< the door's version, set before OpenDoor
  /// From DOS's country information: 0 month-day-year, 1 day-month-year,
  /// 2 year-month-day.
  uint8_t DateOrder = 0;
  BoundedText<4> CurrencySymbol;     ///< from DOS's country information
  uint8_t ThousandsSeparator = ',';  ///< from DOS's country information
  uint8_t DecimalSeparator = '.';    ///< from DOS's country information
  uint8_t DateSeparator = '-';       ///< between day, month and year
  uint8_t TimeSeparator = ':';       ///< between hours, minutes and seconds
  uint8_t CurrencyFormat = 0;        ///< DOS's currency format code
  uint8_t CurrencyDigits = 2;        ///< digits after the point in money
  uint8_t TimeFormat = 0;            ///< DOS's time format code; 1 is a 24-hour clock
  uint8_t ListSeparator = ',';       ///< from DOS 3's country information
  /// The call is alive: cleared when the carrier drops, the time runs out or
  /// the caller stays idle too long.
  bool Online = true;
  bool AnsiEnabled = true;    ///< the caller's terminal understands ANSI
  /// The FOSSIL driver took the port and the link's end-of-program handler
  /// is in place.
  bool FossilActive = false;
  uint8_t LineNumber = 0;     ///< the BBS's line (node) number; 0 is none
  uint8_t ComPort = 0;        ///< the serial port from 0 (COM1)
  /// Where the last key came from: 0 the caller, 255 a local character
  /// without a scan code, else the local key's BIOS scan code.
  uint8_t LocalScanCode = 0;
  uint8_t UserRows = 24;       ///< rows on the caller's screen
  bool UserRowsGiven = false;  ///< a switch or the drop file named the rows
  uint8_t TimeLimitMinutes = 60;  ///< minutes the caller may stay
  /// DESQview's version (major in the high byte); 0 when it is absent.
  uint16_t DesqviewVersion = 0;
  int32_t SecondsLeft = 0;  ///< seconds of the call left, from OpenDoor on
  /// The door's routine that runs a shell with the command it is given (the
  /// library gives an empty one); 0 is success. NoShell until the door sets
  /// it.
  ShellRoutine ShellHook = nullptr;
  BoundedText<12> LogFileName;  ///< the chat log's file name, from OpenDoor on
  BoundedText<8> DoorTitle;     ///< the door's short title, given to OpenDoor
  /// The local row of the status bar (the screen's rows less 1); the local
  /// text area is rows 0 to LocalRows - 1.
  uint8_t LocalRows = 24;
  uint8_t LocalCol = 0;     ///< the local cursor's column
  uint8_t LocalRow = 0;     ///< the local cursor's row, from 0
  uint8_t LocalAttr = 7;    ///< the attribute of local writes
  uint8_t CursorCol = 0;    ///< the caller's cursor column, 0 to 79
  uint8_t CursorRow = 0;    ///< the caller's cursor row, 0 to UserRows - 1
  uint8_t CurrentAttr = 15; ///< the colour the caller's terminal is in
  bool ChatMode = false;          ///< the sysop is chatting with the caller
  bool ScreenModelReady = false;  ///< the screen model is allocated and in use
  bool LogOpen = false;           ///< the chat log is open
  /// The command line's arguments; 0 after a bad switch, which makes
  /// OpenDoor show the usage screen.
  uint8_t ArgCount = 0;
  CallEnd EndReason = CallEnd::None;  ///< why the call ended (SetCallEnd)
  DropRecord Drop;    ///< what the drop file said beyond the fields above
  DoorTexts Texts;    ///< the texts the library shows the caller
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
/// The help text of a switch letter; a letter with one is a switch the door
/// accepts, and the usage screen lists it.
inline BoundedText<40>& SwitchHelpFor(char letter) { return Door.SwitchHelp[static_cast<size_t>(letter - 'A')]; }

/// The shell routine in force from start-up: does nothing and gives -8.
int16_t NoShell(const Text& command);

/// Start-up, run once before the application's first statement.
void InitDoor();
/// Fills DateOrder and the country fields from DOS; InitDoor calls it.
void ReadCountryInfo();
/// DESQview's version, 0 when it is absent; InitDoor calls it.
uint16_t DetectDesqview();
/// Sets ProgramDir; InitDoor calls it.
void FindProgramDir();

/// The program's one pseudo-random generator, seeded from the DOS time.
void SeedRandom(uint32_t seed);
/// A number from 0 to n - 1 (0 when n is 0).
uint32_t RandomBelow(uint32_t n);

}  // namespace quipstack

#include "door/global_names.h"
