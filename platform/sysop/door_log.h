// The PC's log for the sysop: its own messages (the serial driver's, the
// console server's) and, once the call log has started, everything the door
// shows on the local screen only (notices, the usage screen, run-time
// errors), what it writes to DOS's standard error handle, and the lines the
// PC makes of the call's records (call_records.h): the call's start and how
// it ended.
//
// Each line is stamped with the date, the time and the door's process and
// node, and goes
//   - to the process's standard error, unless that is the caller's line or
//     the terminal the door draws on (then the PC's own messages wait until
//     the terminal is put back, and the local screen's lines are not
//     repeated there: the sysop has seen them);
//   - appended to the file QS_LOG names, when set, one write per line so
//     that the doors of several nodes can share one file.
// Text from the door is code page 437 and written as UTF-8. A log that
// cannot be written never stops the call.
#pragma once

#include <string>
#include <string_view>

#include "platform/call_records.h"

namespace quipstack::pc {

// Says one message (ending in a newline) of the PC's own, or keeps it for
// later while messages are held.
void LogMessage(const std::string& text);
// The same for a message the sysop's terminal shows already: it is not kept
// to be said there again once the terminal is put back.
void LogShownMessage(const std::string& text);
// While the sysop's terminal holds the screen, messages wait; releasing
// prints them.
void HoldLogMessages(bool hold);

// Where the stamped lines may go: whether standard error is free (neither
// the caller's line nor the sysop's terminal); QS_LOG is opened here. Until
// this is called the door's own text is not logged (the scripted PC never
// calls it).
void StartCallLog(bool stderr_free);
// The caller's line is (or is about to be) the descriptor fd: when that is
// the file standard error is, nothing more goes to standard error. Until
// CallersLineKnown (or the call's start, or the program's end), the lines
// for standard error wait, so that none goes out before this is known.
void NoteCallersLine(int fd);
void CallersLineKnown();
// The line waited for a caller who never came: the door's call start is not
// logged, and its end says that no caller came.
void NoteNoCaller();
// The caller's line never opened (why: which line and what went wrong, in
// the words of the message that said so): there is no call, so none is
// logged; the end says why, and the program ends with kDeadLineExitCode
// instead of a normal end's 0. The first reason given is kept.
void NoteDeadLine(const std::string& why);
// What a BBS sees of a door whose caller's line never opened (sysexits.h's
// "service unavailable"), apart from every ending of a call.
inline constexpr int kDeadLineExitCode = 69;
// Text the door showed on the local screen only, or wrote to standard error,
// in code page 437. Whole lines are logged; empty ones are left out; the
// rest of a line waits for its end.
void LogDoorText(std::string_view cp437);
// Names the node in every later line.
void SetLogNode(int node);
// The line of a call's start: "call started: node <n>, caller <name>,
// speed <text>, time limit <m> min, drop file <name>"; none when no caller
// came.
void LogCallStart(const CallStart& start);
// How the call ended, in code page 437, kept for the end's line.
void NoteCallEnd(std::string_view how);
// At program end, when a call was started: "call ended: <how>, exit code
// <code>, after <m:ss>" (or "call ended: exit code ..." when the door said
// nothing); "no caller came; exit code <code>" when none came; "no call: the
// caller's line never opened (<why>); exit code <code>" for a dead line.
// Gives the exit code the program ends with: the door's, or for a dead line
// that the door ended normally, kDeadLineExitCode.
int EndCallLog(int exit_code);

}  // namespace quipstack::pc
