/// @file
/// The call as a whole: who is calling (the drop file's whole record), why
/// the call ended, the sysop's log, the texts the library shows the caller,
/// and a door's main and its end.
#pragma once

#include <string_view>

#include "door/setup/door_state.h"

namespace quipstack::kit {

/// What the drop file said about the caller and the BBS (Door.Drop). A field
/// the file's format does not hold is empty: DOOR.SYS has no BBS name,
/// DORINFOn.DEF no alias and no record number, CALLINFO.BBS no alias, a chain
/// file no location and no node, DOOR32.SYS no location; without a drop file
/// (a name on the command line) all of it is empty, so greet the caller by
/// Door.UserName, which every call has.
inline const DropRecord& Caller() { return Door.Drop; }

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

}  // namespace quipstack::kit
