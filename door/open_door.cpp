// The opening of the door: the command line read, the chat log named, the
// time limit set, the serial link opened, the screen model built and the
// banner shown. Above the rooms, since it opens every one of them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/devices/call_log.h"
#include "door/devices/serial_link.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/command_line.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack {

namespace {

// The library's own credit, kept scrambled so that it does not stand in the
// program file as plain text; UnscrambleText turns it back.
// "Quipstack Door Library"
constexpr uint8_t kCreditName[] = {0xAF, 0x88, 0x95, 0x8B, 0x89, 0x8D, 0x99, 0x94, 0x9D, 0xD5, 0xB0,
                                   0x9C, 0x9D, 0x83, 0xD0, 0xA3, 0x87, 0x8F, 0x9E, 0x8A, 0x98, 0x90};
// " - a door kit for small BBS doors"
constexpr uint8_t kCreditTagline[] = {0xDE, 0xD0, 0xDC, 0x9A, 0xDA, 0x9D, 0x97, 0x98, 0x84, 0xD5, 0x9F,
                                      0x9A, 0x86, 0xD1, 0x96, 0x80, 0x9C, 0xCD, 0x9F, 0x86, 0x8B, 0x85,
                                      0x84, 0xC7, 0xA4, 0xA7, 0xB7, 0xC3, 0x86, 0x8E, 0x8F, 0xAD, 0xAD};
// "Freely used by any door that "
constexpr uint8_t kCreditUseStart[] = {0xB8, 0x8F, 0x99, 0x9E, 0x96, 0x80, 0xD8, 0x82, 0x85, 0x90,
                                       0x90, 0xD3, 0x90, 0x88, 0xD0, 0x8E, 0x80, 0x94, 0xCC, 0x8F,
                                       0x85, 0x86, 0x9A, 0xC7, 0x92, 0x8D, 0x85, 0x97, 0xC2};
// "reaches its callers through it"
constexpr uint8_t kCreditUseEnd[] = {0x8C, 0x98, 0x9D, 0x98, 0x92, 0x9C, 0x8B, 0xD7, 0x9F, 0x81,
                                     0x87, 0xD3, 0x91, 0x90, 0x9C, 0x83, 0x8B, 0x9F, 0x9F, 0xCB,
                                     0x9E, 0x81, 0x9A, 0x88, 0x93, 0x82, 0x8C, 0xC3, 0x8B, 0x95};

constexpr const char* kLibraryVersion = "1.10";

template <size_t N>
Text Credit(const uint8_t (&scrambled)[N]) {
  return UnscrambleText(Text(std::string_view(reinterpret_cast<const char*>(scrambled), N)));
}

// "CHAT" and the line number, "CHAT.LOG" without one. Lines of 100 and up
// take three digits, which still make a DOS name and keep each line's log
// apart.
void NameChatLog() {
  Door.LogFileName = "CHAT";
  const uint8_t line = Door.LineNumber;
  if (line >= 100) Door.LogFileName += static_cast<char>('0' + line / 100);
  if (line > 0) {
    Door.LogFileName += static_cast<char>('0' + line / 10 % 10);
    Door.LogFileName += static_cast<char>('0' + line % 10);
  }
  Door.LogFileName += ".LOG";
}

void ShowBanner() {
  SetColour(7);
  NewLine();
  WriteText(UpperTitle(Door.DoorTitle));
  if (!Door.ProgramName.empty()) {
    WriteLine(" - " + Door.ProgramName);
  } else {
    NewLine();
  }
  if (!Door.AuthorText.empty()) {
    WriteText("Written ");
    if (!Door.WrittenNote.empty()) WriteText(Door.WrittenNote + " ");
    WriteLine("by " + Door.AuthorText);
  }
  if (!Door.ProgramVersion.empty()) WriteText("Ver " + Door.ProgramVersion + " ");
  NewLine();
  NewLine();

  WriteText(Credit(kCreditName) + " v" + kLibraryVersion);
  WriteLine(Credit(kCreditTagline));
  WriteLine(Credit(kCreditUseStart) + Credit(kCreditUseEnd));

  if (Door.DesqviewVersion != 0) {
    const uint8_t major = pc::Registers::Hi(Door.DesqviewVersion);
    const uint8_t minor = pc::Registers::Lo(Door.DesqviewVersion);
    Text line = "Running under Desqview(tm) v";
    line += static_cast<char>('0' + major);
    line += ".";
    line += static_cast<char>('0' + minor / 10);
    line += static_cast<char>('0' + minor % 10);
    WriteLine(line);
  }
}

// Where neither a switch nor the drop file gave the caller's rows, the
// serial driver may know them from the caller's terminal; they are taken
// within the limits /L keeps (and, as /L does, may grow a headless screen).
void LearnCallersRows() {
  if (Door.UserRowsGiven || !Door.FossilActive) return;
  const TerminalSize size = CallersTerminalSize();
  if (size.rows == 0) return;
  const int16_t rows = RowsWithinLocalScreen(static_cast<int16_t>(std::min<int>(size.rows, INT16_MAX)));
  Door.UserRows = static_cast<uint8_t>(std::clamp<int>(rows, 12, std::max<int>(Door.LocalRows, 12)));
}

}  // namespace

void OpenDoor(const Text& title) {
  Door.DoorTitle = title;
  ParseCommandLine();
  NameChatLog();
  Door.SecondsLeft = Door.TimeLimitMinutes * 60;
  OpenLink();
  LearnCallersRows();
  AllocScreenModel();
  ShowBanner();
  if (Door.ArgCount == 0) ShowUsage();
  SayCallStarted(DropFileNamed());
}

}  // namespace quipstack
