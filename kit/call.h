/// @file
/// The call as a whole: who is calling (the drop file's whole record), why
/// the call ended, the sysop's log, the texts the library shows the caller,
/// and a door's main and its end.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/setup/door_state.h"

namespace quipstack::kit {

/// What the drop file said about the caller and the BBS (Door.Drop). A field
/// the file's format does not hold is empty: DOOR.SYS has no BBS name,
/// DORINFOn.DEF no alias and no record number, CALLINFO.BBS no alias, a chain
/// file no location and no node, DOOR32.SYS no location; without a drop file
/// (a name on the command line) all of it is empty, so greet the caller by
/// Door.UserName, which every call has.
inline const DropRecord& Caller() { return Door.Drop; }

/// The name the caller goes by on this BBS, for a greeting or a score
/// table: the alias where the drop file gave one, else Door.UserName.
std::string CallerName();

/// The caller's first name, as the library found it (Door.UserFirstName):
/// "Jane" for Jane Caller, "Wizard" for The Wizard.
std::string CallerFirstName();

/// Whether the door's own switch (a DoorSwitch of the door's DoorInfo, or a
/// help text given with SwitchHelpFor before OpenDoor) was on the command line.
bool SwitchGiven(char letter);

/// Why the call ended; CallEnd::None while it goes on.
inline CallEnd EndReason() { return Door.EndReason; }

/// The end as words for a log: "normal", "hung up", "idle", "time up",
/// "sysop", or "" while the call goes on.
std::string_view EndReasonText(CallEnd reason);

/// The texts the library shows the caller: the end of the time, the end of
/// an idle call and the idle warning, the chat's banners and the shell's
/// lines. Change them at any time; the defaults are the library's own.
inline DoorTexts& LibraryTexts() { return Door.Texts; }

/// One line for the sysop's log: the PC's log (standard error, and the file
/// QS_LOG names), never the caller's screen. The PC stamps it with the date,
/// the time, the process and the node. Control characters (a line end among
/// them) are written as spaces, so a name or a text someone typed always
/// stays on one line of the log.
void Log(std::string_view line);

/// Ends the door: the reason (CallEnd::Normal unless the call had already
/// ended) goes to the sysop's log as the call's last line, and the program
/// ends with the exit code through the library's end-of-program chain.
[[noreturn]] void End(int exit_code = 0);

/// A door's whole main on the kit:
///   int main(int argc, char** argv) { quipstack::kit::Main(argc, argv, RunMyDoor); }
/// As RunDoor, and when the entry returns the door ends through End(0).
[[noreturn]] void Main(int argc, char** argv, void (*entry)());

/// One switch of the door's own, such as /C: accepted on the command line,
/// listed on the usage screen with its help text, and seen by SwitchSeen.
struct DoorSwitch {
  char letter = 'A';     ///< A to Z, not one of the library's own
  std::string help{};    ///< at most 40 characters on the usage screen
};

/// What the door is, for its opening: the banner, the status bar and the
/// usage screen show it.
struct DoorInfo {
  std::string title{};           ///< OpenDoor's title, at most 8 characters: "HILO"
  std::string program_name{};    ///< at most 60 characters: "High-Low"
  std::string program_version{}; ///< at most 4 characters: "1.0"
  std::string author{};          ///< at most 60 characters
  std::vector<DoorSwitch> switches{};  ///< the door's own switches, for the usage screen
  bool status_bar = true;        ///< draw the sysop's status bar once open
};

/// Opens the door as door says: sets the program's name, version and
/// author, gives the door's own switches their help texts, runs OpenDoor
/// with the title (the command line, the drop file, the line, the banner;
/// the usage screen and the end with no arguments) and draws the status bar.
void Open(const DoorInfo& door);

/// A door's whole main, the door opened before the entry runs:
///   int main(int argc, char** argv) {
///     quipstack::kit::Main(argc, argv, {.title = "HILO", .program_name = "High-Low"}, RunHilo);
///   }
/// The entry is any callable. Open(door), then the entry, then End(0).
[[noreturn]] void Main(int argc, char** argv, const DoorInfo& door, std::function<void()> entry);

}  // namespace quipstack::kit
