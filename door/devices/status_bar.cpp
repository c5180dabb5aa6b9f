/*
 * Lays out the status row from fixed columns on the left and distances from the right edge, so the
 * right-hand fields follow the screen width. DrawStatusBar colours the row first and ends through
 * ShowStatusFlags, which can also refresh the flags and the time alone. Each of these paths
 * finishes by putting the cursor back in the text area.
 */
#include "door/devices/status_bar.h"

#include "door/devices/local_console.h"
#include "door/setup/door_state.h"

namespace quipstack {

namespace {

constexpr uint8_t kBarAttr = 112;   // black on light grey
constexpr char kSeparator = '\xB3';  // the vertical line of code page 437

uint8_t FromRight(int distance) { return static_cast<uint8_t>(ScreenColumns() - distance); }

void PutCursorBack() { LocalSetCursor(Door.LocalRow, Door.LocalCol); }

}  // namespace

Text TimeLeftText() {
  Text t = "00";
  t += Door.TimeSeparator;
  t += "00";
  if (Door.SecondsLeft > 0) {
    // Digits are peeled off from the right: 3599 gives 9, the remaining 359 gives 5, and the 59
    // minutes left give 9 and 5.
    int32_t s = Door.SecondsLeft;
    t.Set(4, static_cast<uint8_t>('0' + s % 10));
    s /= 10;
    t.Set(3, static_cast<uint8_t>('0' + s % 6));
    s /= 6;
    t.Set(1, static_cast<uint8_t>('0' + s % 10));
    t.Set(0, static_cast<uint8_t>('0' + s / 10 % 10));
  }
  t += " left";
  return t;
}

void DrawStatusBar() {
  StatusFill(kBarAttr);
  StatusWrite(1, Door.DoorTitle);
  if (!Door.ProgramVersion.empty()) {
    StatusWrite(static_cast<uint8_t>(Door.DoorTitle.size() + 2), "v" + Door.ProgramVersion);
  }
  StatusWrite(16, std::string_view(&kSeparator, 1));
  StatusWrite(18, IsLocalCall() ? Text("LOCAL") : Door.BaudText);
  Text name(std::string_view(&kSeparator, 1));
  name += " ";
  // At 80 columns 34 characters of the name fit, on columns 26 to 59, short of the separator at
  // 61; at 46 columns or fewer none are shown.
  const int room = ScreenColumns() - 46;
  name += Door.UserName.view().substr(0, room > 0 ? static_cast<size_t>(room) : 0);
  StatusWrite(24, name);
  StatusWrite(FromRight(19), std::string_view(&kSeparator, 1));
  StatusWrite(FromRight(13), std::string_view(&kSeparator, 1));
  ShowStatusFlags();
}

void ShowStatusFlags() {
  // Three blanks erase an earlier LOG.
  StatusWrite(FromRight(17), Door.LogOpen ? "LOG" : "   ");
  if (!Door.ChatMode) {
    ShowTimeLeft();
  } else {
    StatusWrite(FromRight(11), "[CHATTING]");
    PutCursorBack();
  }
}

void ShowTimeLeft() {
  StatusWrite(FromRight(11), TimeLeftText());
  PutCursorBack();
}

void HideStatusBar() {
  StatusFill(7);
  PutCursorBack();
}

}  // namespace quipstack
