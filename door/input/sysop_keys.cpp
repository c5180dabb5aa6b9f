#include "door/input/sysop_keys.h"

#include "door/devices/call_log.h"
#include "door/devices/local_console.h"
#include "door/devices/serial_link.h"
#include "door/devices/status_bar.h"
#include "door/input/chat_log.h"
#include "door/input/key_input.h"
#include "door/screen/screen_model.h"
#include "door/screen/screen_repaint.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

// The sysop may give or take a minute, within 0 to 60 minutes.
constexpr int32_t kMinute = 60;
constexpr int32_t kMostSecondsBeforeRaise = 3540;

constexpr uint8_t kDoorColour = 15;    // the door's own chat and shell lines
constexpr uint8_t kSysopColour = 14;   // the sysop's typing in a chat
constexpr uint8_t kAltKeypad = 255;    // LocalScanCode of a scan-less local key

// The cursor controls of the output path that cursor keys turn into.
constexpr uint8_t kCursorLeft = 8;
constexpr uint8_t kCursorDown = 10;
constexpr uint8_t kCursorUp = 11;
constexpr uint8_t kClearScreen = 12;
constexpr uint8_t kCursorHome = 14;
constexpr uint8_t kEndOfLine = 15;
constexpr uint8_t kCursorRight = 21;
using pc::kEsc;
constexpr uint8_t kDelete = 127;

bool ShellInstalled() { return Door.ShellHook != nullptr && Door.ShellHook != NoShell; }

void EnterChat() {
  SetColour(kDoorColour);
  NewLine();
  ClearUsedRestOfRow();
  WriteLine(Door.Texts.ChatEntered);
  Door.ChatMode = true;
  SayChatting(true);
  ShowStatusFlags();
}

// At least one character; each further one follows with odds of 9 in 10.
void LineNoise() {
  do {
    const uint32_t a = RandomBelow(128);
    const uint32_t b = RandomBelow(128);
    PutChar(static_cast<uint8_t>(a + b + 1));
  } while (RandomBelow(10) != 0);
}

void ShellToDos() {
  SetColour(kDoorColour);
  WriteText(Door.Texts.ShellWait);
  HideStatusBar();
  if (Door.ShellHook(Text()) == 0) {
    // The shell has drawn over the local screen.
    RedrawLocal();
  } else {
    Notice("Error shelling to DOS");
  }
  DrawStatusBar();
  OpenLink();
  SetColour(kDoorColour);
  WriteLine(Door.Texts.ShellBack);
}

void ToggleChatLog() {
  if (Door.LogOpen) {
    CloseLog("Log closed");
  } else if (!Door.UserFirstName.empty()) {
    OpenLog("Logging chat with " + Door.UserName);
  } else {
    OpenLog("Log opened");
  }
}

void EndChat() {
  Door.ChatMode = false;
  SayChatting(false);
  ShowStatusFlags();
  if (Door.LogOpen) CloseLog("Chat ended");
  SetColour(kDoorColour);
  NewLine();
  ClearUsedRestOfRow();
  WriteLine(Door.Texts.ChatExited);
}

// The caller's cursor keys, by the final letter of their ANSI sequence; 0
// drops the sequence.
uint8_t CallerCursorCode(uint8_t final_letter) {
  switch (final_letter) {
    case 'A': return kCursorUp;
    case 'B': return kCursorDown;
    case 'C': return kCursorRight;
    case 'D': return kCursorLeft;
    case 'H': return kCursorHome;
    case 'J': return kClearScreen;
    case 'K': return kEndOfLine;
    default: return 0;
  }
}

// The sysop's cursor keys, by scan code; 0 for any other extended key.
uint8_t LocalCursorCode(uint8_t scan) {
  switch (scan) {
    case 72: return kCursorUp;     // Up
    case 80: return kCursorDown;   // Down
    case 75: return kCursorLeft;   // Left
    case 77: return kCursorRight;  // Right
    case 71: return kCursorHome;   // Home
    case 79: return kEndOfLine;    // End
    case 119: return kClearScreen; // Ctrl-Home
    default: return 0;
  }
}

// Runs one character from the caller through the escape-sequence states:
// idle, after ESC (RemoteEscSeen), inside "ESC [" (RemoteCsiOpen). Returns
// what is left to handle; 0 when the character was swallowed.
uint8_t DecodeCallerKey(uint8_t ch) {
  if (Internals.RemoteEscSeen) {
    if (ch == '[') {
      Internals.RemoteCsiOpen = true;
      ch = 0;
    }
    Internals.RemoteEscSeen = false;
  }
  if (Internals.RemoteCsiOpen) {
    const bool final_letter = ch >= 'A' && UpCaseChar(ch) <= 'Z';
    if (final_letter) Internals.RemoteCsiOpen = false;
    ch = final_letter ? CallerCursorCode(ch) : 0;
  }
  return ch;
}

// Just after the last character of the cursor's row that is not a space.
void GotoEndOfText() {
  uint8_t i = pc::kLastCol;
  while (i > 0 && CharAt(i) == ' ') --i;
  if (i < pc::kLastCol && CharAt(i) != ' ') ++i;
  // Without a screen model the reads walked the local cursor along the row;
  // it goes back to the caller's column first, since a move to the column
  // the caller is on already sends nothing and leaves it where it was.
  if (Door.LocalCol != Door.CursorCol) {
    Door.LocalCol = Door.CursorCol;
    LocalSetCursor(Door.LocalRow, Door.LocalCol);
  }
  GotoColumn(i);
}

void ShowChatKey(uint8_t& ch) {
  if ((ch >= 32 && ch != kDelete) || Door.LocalScanCode == kAltKeypad) {
    const bool sysop_typed = Door.ChatMode && Door.LocalScanCode != 0;
    SetColour(sysop_typed ? kSysopColour : static_cast<uint8_t>((Door.CurrentAttr & 0x70) + 3));
    // A character typed on the keypad is drawn as its glyph, controls too.
    if (Door.LocalScanCode == kAltKeypad) {
      PutPrintable(ch);
    } else {
      PutChar(ch);
    }
    return;
  }
  switch (ch) {
    case 0:
      break;
    case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 21: case 24: case kDelete:
      PutChar(ch);
      break;
    case 13:
      NewLine();
      break;
    case kEndOfLine:
      GotoEndOfText();
      break;
    case kEsc:
      if (Door.LocalScanCode == 0) {
        Internals.RemoteEscSeen = true;
      } else if (Door.ChatMode) {
        EndChat();
      }
      ch = 0;
      break;
    default:
      ch = 0;
      break;
  }
}

}  // namespace

void SysopKey() {
  switch (Door.LocalScanCode) {
    case pc::kScanAltC:
      if (!Door.ChatMode) EnterChat();
      break;
    case pc::kScanAltG:
      LineNoise();
      break;
    case pc::kScanAltJ:
      if (ShellInstalled()) ShellToDos();
      break;
    case pc::kScanAltL:
      if (Door.ChatMode) ToggleChatLog();
      break;
    case pc::kScanPgUp:
      if (Door.SecondsLeft <= kMostSecondsBeforeRaise && !Door.ChatMode) Door.SecondsLeft += kMinute;
      break;
    case pc::kScanPgDn:
      if (Door.SecondsLeft >= kMinute && !Door.ChatMode) {
        Door.SecondsLeft -= kMinute;
        // The sysop's way of ending a call: the next wait ends it as time up.
        if (Door.SecondsLeft <= 0) SetCallEnd(CallEnd::Sysop);
      }
      break;
    default:
      break;
  }
}

uint8_t ReadKey() {
  uint8_t ch = 0;
  do {
    ch = GetKey();
    if (ch == 8) ch = kDelete;
    if (Door.LocalScanCode == 0) ch = DecodeCallerKey(ch);
    if (ch == 0 && Door.LocalScanCode != 0) {
      ch = LocalCursorCode(Door.LocalScanCode);
      if (ch == 0) SysopKey();
    }
    ShowChatKey(ch);
  } while (Door.ChatMode && Door.Online);
  return ch;
}

}  // namespace quipstack
