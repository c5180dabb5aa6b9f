#include "door/setup/command_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack {

namespace {

// A line number from a switch value: nothing when it is no number, below 0
// or beyond what the one-byte field holds (a mistyped switch, shown the
// usage screen, rather than a line number quietly cut to 8 bits).
std::optional<uint8_t> ReadLineNumber(std::string_view value) {
  const auto n = ReadNumber(value);
  if (!n || *n < 0 || *n > 255) return std::nullopt;
  return static_cast<uint8_t>(*n);
}

uint8_t DesqviewWindow() {
  Internals.ServiceRegisters = pc::Registers{};
  Internals.ServiceRegisters.ax = 0xDE07;
  pc::Intr(pc::kMultitaskerVector, Internals.ServiceRegisters);
  return Internals.ServiceRegisters.AL();
}

// The drop file the switches named last, for the line that starts the call
// in the sysop's log.
std::string g_drop_file = "none";

// Acts on one switch; false when it is a bad one.
bool ApplySwitch(const Text& arg) {
  // '/' or '-' alone names no switch at all.
  if (arg.size() < 2) return false;
  const uint8_t letter = UpCaseChar(arg[1]);
  const std::string_view value = arg.view().substr(2);

  if (letter >= '0' && letter <= '9') {
    if (arg.size() == 2) {
      Door.ComPort = static_cast<uint8_t>(letter - '1');
    } else {
      Door.BaudText = arg.view().substr(1);
    }
    return true;
  }
  switch (letter) {
    case 'D':
      // /D<path>: a drop file in the node's own directory.
      if (value.empty()) {
        g_drop_file = "DOOR.SYS";
        ReadDoorSys();
      } else {
        g_drop_file = std::string(value);
        ReadDropFileAt(std::string(value));
      }
      return true;
    case 'G':
      Door.AnsiEnabled = !value.empty() && (value[0] == '1' || value[0] == '3');
      return true;
    case 'L': {
      const auto n = ReadNumber(value);
      if (!n) return false;
      const int16_t rows = RowsWithinLocalScreen(*n);
      if (rows < 12) return false;
      Door.UserRows = static_cast<uint8_t>(rows);
      Door.UserRowsGiven = true;
      return true;
    }
    case 'N':
      if (value.empty()) {
        Door.LineNumber = Door.DesqviewVersion != 0 ? DesqviewWindow() : static_cast<uint8_t>(Door.ComPort + 1);
        return true;
      }
      if (const auto n = ReadLineNumber(value)) {
        Door.LineNumber = *n;
        return true;
      }
      return false;
    case 'R': {
      if (!value.empty()) {
        const auto n = ReadLineNumber(value);
        if (!n) return false;
        Door.LineNumber = *n;
      }
      if (Door.LineNumber > 0) {
        // One digit fits the name: lines 10 and up share the last digit's file.
        Text name = "DORINFO";
        name += static_cast<char>('0' + Door.LineNumber % 10);
        name += ".DEF";
        g_drop_file = name.str();
        ReadDorinfo(name);
      } else if (value.empty()) {
        g_drop_file = "DORINFO1.DEF";
        ReadDorinfo("DORINFO1.DEF");
      } else {
        g_drop_file = "DOORINFO.DEF";
        ReadDorinfo("DOORINFO.DEF");
      }
      return true;
    }
    case 'T':
      // Never a bad switch and never more time: a negative value is ignored.
      if (const auto n = ReadNumber(value); n && *n >= 0 && *n < Door.TimeLimitMinutes) {
        Door.TimeLimitMinutes = static_cast<uint8_t>(*n);
      }
      return true;
    case 'W':
      if (value.empty()) {
        g_drop_file = "CALLINFO.BBS";
        ReadCallinfo();
      } else {
        g_drop_file = std::string(value);
        ReadChainFile(value);
      }
      return true;
    default:
      if (letter >= 'A' && letter <= 'Z' && !SwitchHelpFor(static_cast<char>(letter)).empty()) {
        Door.SwitchesSeen |= 1u << (letter - 'A');
        return true;
      }
      return false;
  }
}

// One word of the caller's name; a leading "The" is no first name.
void ApplyNameWord(const Text& arg) {
  const Text word = ProperName(arg);
  if (Door.UserFirstName.empty()) {
    Door.UserName = word;
    Door.UserFirstName = word;
    return;
  }
  Door.UserName += ' ';
  Door.UserName += word;
  if (Door.UserFirstName == "The") Door.UserFirstName = word;
}

// A Linux BBS may pass the caller's whole name as one quoted argument; DOS
// would have split it at the blanks, so each blank-separated part counts as
// a word of its own.
void ApplyNameWords(const Text& arg) {
  const std::string_view text = arg.view();
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = std::min(text.find_first_of(" \t", start), text.size());
    if (stop > start) ApplyNameWord(text.substr(start, stop - start));
    start = stop + 1;
  }
}

// The usage screen, a line at a time, to where `write_line` puts it.
void WriteUsage(void (*write_line)(std::string_view)) {
  const std::string title(UpperTitle(Door.DoorTitle).view());
  const std::string pad = "         ";
  write_line("");
  write_line("Usage:   " + title + " {options...} {username} {options...}");
  write_line("");
  write_line("Options: /<baud>  where <baud> = 0 for local");
  write_line(pad + "/<port>  where <port> = 1 to 4");
  write_line(pad + "/G<ANSI> where <ANSI> = 0 to 3");
  write_line(pad + "/L<rows> where <rows> = length of user's screen (12 to 60)");
  write_line(pad + "/N<line> where <line> = BBS line number (1 to 99)");
  write_line(pad + "/T<time> where <time> = max time in " + Door.DoorTitle.str() + " (minutes)");
  write_line(pad + "/W<name> where <name> = filename of WWIV style chain file");
  write_line(pad + "/D<path> where <path> = DOOR.SYS or DOOR32.SYS, or its directory");
  write_line("");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto& help = SwitchHelpFor(letter);
    if (!help.empty()) write_line(pad + "/" + letter + " => " + help.str());
  }
}

void StandardOutputLine(std::string_view text) {
  pc::StandardOutputWrite(text);
  pc::StandardOutputWrite("\n");
}

// "quipstack --version" and "--help", as a sysop types them by hand: on the
// process's standard output, and nothing of the call is opened.
[[noreturn]] void ShowVersion() {
  StandardOutputLine(Door.ProgramName.str() + " " + Door.ProgramVersion.str());
  pc::Halt(0);
}

// The PC's own settings, after the usage screen for --help only (the usage
// screen itself stays as the local screen shows it): how to name the
// caller's line and its terminal, the log and the consoles' sockets.
void WriteSettings(void (*write_line)(std::string_view)) {
  write_line("");
  write_line("Settings (environment):");
  write_line("  FOSSIL_COM1=<line>      the caller's line on COM1 (FOSSIL_COM2 on COM2, ...):");
  write_line("                          a tty (/dev/ttyS0 when unset), stdio, fd:<k>,");
  write_line("                          connect:[<host>:]<port> or listen:[<host>:]<port>");
  write_line("  FOSSIL_TERMINAL=<kind>  the caller's terminal: bbs (when unset), utf8 or auto");
  write_line("  QS_LOG=<file>           a file to append the door's log to");
  write_line("  QS_MONITOR_DIR=<dir>    the sockets for qsmon (off: none)");
}

[[noreturn]] void ShowHelp() {
  StandardOutputLine(Door.ProgramName.str() + " " + Door.ProgramVersion.str());
  WriteUsage(StandardOutputLine);
  WriteSettings(StandardOutputLine);
  pc::Halt(0);
}

}  // namespace

const std::string& DropFileNamed() { return g_drop_file; }

void ParseCommandLine() {
  // The field is a byte; a longer command line is read up to 255 words.
  Door.ArgCount = static_cast<uint8_t>(std::min(pc::ParamCount(), 255));
  for (int i = 1; i <= Door.ArgCount; ++i) {
    const Text arg = pc::ParamStr(i);
    if (arg.empty()) continue;  // DOS never passes an empty word; it names nobody
    if (arg == "--version") ShowVersion();
    if (arg == "--help") ShowHelp();
    if (arg[0] == '/' || arg[0] == '-') {
      if (!ApplySwitch(arg)) Door.ArgCount = 0;
    } else {
      ApplyNameWords(arg);
    }
  }
}

void ShowUsage() {
  WriteUsage(pc::ConsoleWriteLine);
  pc::Halt(0);
}

}  // namespace quipstack
