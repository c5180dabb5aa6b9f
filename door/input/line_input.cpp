#include "door/input/line_input.h"

#include "door/input/key_input.h"
#include "door/input/sysop_keys.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

constexpr uint8_t kFieldColour = 23;  // white on blue
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlX = 24;
using pc::kEsc;
constexpr uint8_t kDelete = 127;

// Cyan on whatever background the caller's terminal writes in now.
uint8_t TypedColour() { return static_cast<uint8_t>((Door.CurrentAttr & 0x70) + 3); }

// What stood on the field's row before the field (a prompt, say), as the
// caller saw it, to draw again with the field.
struct RowStart {
  uint8_t chars[80];
  uint8_t attrs[80];
  uint8_t width = 0;
};

RowStart KeepRowStart(uint8_t start_col) {
  RowStart start;
  if (!Door.ScreenModelReady) return start;
  start.width = start_col;
  for (uint8_t col = 0; col < start_col; ++col) {
    start.chars[col] = CharAt(col);
    start.attrs[col] = AttrAt(col);
  }
  return start;
}

// A chat has written below the field: the field goes on the row the chat
// left the cursor on, with what was typed and the cursor after it, so the
// caller sees what the next keys add to.
void DrawFieldAgain(const RowStart& start, uint8_t start_col, const Text& field_template, const Text& text) {
  ClearUsedRestOfRow();
  for (uint8_t col = 0; col < start.width; ++col) {
    SetColour(start.attrs[col]);
    PutPrintable(start.chars[col]);
  }
  GotoColumn(start_col);
  if (!text.empty()) {
    // The colour the keys were typed in, on the field's blue.
    SetColour(static_cast<uint8_t>((kFieldColour & 0x70) + 3));
    WriteText(text);
  }
  SetColour(kFieldColour);
  for (size_t i = text.size(); i < field_template.size(); ++i) PutChar(field_template[i]);
  GotoColumn(static_cast<uint8_t>(start_col + text.size()));
}

}  // namespace

Text InputLine(const Text& field_template) {
  const uint8_t start_col = Door.CursorCol;
  const uint8_t saved_attr = Door.LocalAttr;
  const size_t room = field_template.size();
  const RowStart row_start = KeepRowStart(start_col);

  SetColour(kFieldColour);
  WriteText(field_template);
  GotoColumn(start_col);

  Text text;
  size_t count = 0;
  uint8_t key = 0;
  do {
    // ReadKey has already handed its extended keys to SysopKey; a hot key
    // whose pass ended the call (a shell the caller hung up during) must
    // not run a second time here.
    const bool chat_key = Door.ChatMode;
    key = chat_key ? ReadKey() : GetKey();
    if (key == kBackspace) key = kDelete;

    if (chat_key && !Door.ChatMode && Door.Online) {
      DrawFieldAgain(row_start, start_col, field_template, text);
    } else if (key == 0) {
      if (!chat_key) SysopKey();
    } else if (Door.ChatMode) {
      // A chat key that ReadKey has already shown: the call ended mid-chat.
    } else if (key == kEsc) {
      text.clear();
    } else if (key == kDelete && count > 0) {
      // Give the template's character back and stay on it.
      PutChar(kBackspace);
      SetColour(kFieldColour);
      PutChar(field_template[count - 1]);
      PutChar(kBackspace);
      text.pop_back();
      --count;
    } else if (key == kCtrlX) {
      SetColour(kFieldColour);
      GotoColumn(start_col);
      WriteText(field_template);
      GotoColumn(start_col);
      text.clear();
      count = 0;
    } else if (count < room && key >= 32 && key <= 126) {
      SetColour(TypedColour());
      PutChar(key);
      text += key;
      ++count;
    } else if (key != kEnter) {
      Bell();
    }
  } while (key != kEnter && key != kEsc && Door.Online);

  SetColour(saved_attr);
  NewLine();
  return text;
}

}  // namespace quipstack
