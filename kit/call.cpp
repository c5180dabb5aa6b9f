/*
 * Runs a door from main to exit. Main parks the entry in file-level variables, since RunDoor takes
 * a plain function, and passes a wrapper that opens the door if asked, runs the entry and finishes
 * through End. End settles the reason for the log before it halts.
 */
#include "kit/call.h"

#include <string>

#include <utility>

#include "door/devices/call_log.h"
#include "door/devices/status_bar.h"
#include "door/door_main.h"
#include "door/input/chat_log.h"
#include "door/setup/command_line.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack::kit {

namespace {

void (*g_entry)() = nullptr;

void RunEntryThenEnd() {
  g_entry();
  End(0);
}

// The opened door's entry, for RunDoor's plain function.
const DoorInfo* g_door = nullptr;
std::function<void()> g_opened_entry;

void OpenThenRunThenEnd() {
  Open(*g_door);
  g_opened_entry();
  End(0);
}

// A text for the log on one line.
std::string OneLogLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // Tested unsigned, so bytes from 128 up, negative where char is signed, are kept.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return line;
}

}  // namespace

std::string_view EndReasonText(CallEnd reason) {
  switch (reason) {
    case CallEnd::None: return "";
    case CallEnd::Normal: return "normal";
    case CallEnd::HungUp: return "hung up";
    case CallEnd::Idle: return "idle";
    case CallEnd::TimeUp: return "time up";
    case CallEnd::Sysop: return "sysop";
  }
  return "";
}

std::string CallerName() {
  const std::string alias = Door.Drop.Alias.str();
  return alias.empty() ? Door.UserName.str() : alias;
}

std::string CallerFirstName() { return Door.UserFirstName.str(); }

bool SwitchGiven(char letter) {
  const char upper = static_cast<char>(UpCaseChar(static_cast<uint8_t>(letter)));
  // Either case of a letter works; anything outside A to Z gives false without asking SwitchSeen.
  return upper >= 'A' && upper <= 'Z' && SwitchSeen(upper);
}

void Log(std::string_view line) { WriteStandardError(OneLogLine(line) + "\n"); }

void End(int exit_code) {
  // Set first, because the log text comes from Door.EndReason, and None would make it empty.
  SetCallEnd(CallEnd::Normal);
  // The PC's log line of the call gets it, with the exit code and the call's
  // length.
  SayHowTheCallEnded(EndReasonText(Door.EndReason));
  pc::Halt(exit_code);
}

void Main(int argc, char** argv, void (*entry)()) {
  g_entry = entry;
  RunDoor(argc, argv, RunEntryThenEnd);
}

void Open(const DoorInfo& door) {
  Door.ProgramName = door.program_name;
  Door.ProgramVersion = door.program_version;
  Door.AuthorText = door.author;
  for (const DoorSwitch& s : door.switches) {
    const char letter = static_cast<char>(UpCaseChar(static_cast<uint8_t>(s.letter)));
    // Must be in place before OpenDoor, which reads the command line and may show the usage
    // screen.
    if (letter >= 'A' && letter <= 'Z') SwitchHelpFor(letter) = s.help;
  }
  OpenDoor(door.title);
  if (door.status_bar) DrawStatusBar();
}

void Main(int argc, char** argv, const DoorInfo& door, std::function<void()> entry) {
  // Only the address is kept, so door must outlive the run; a temporary in the call to Main does,
  // as Main does not return.
  g_door = &door;
  g_opened_entry = std::move(entry);
  RunDoor(argc, argv, OpenThenRunThenEnd);
}

}  // namespace quipstack::kit
