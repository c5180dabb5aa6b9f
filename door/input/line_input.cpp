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

}  // namespace

Text InputLine(const Text& field_template) {
  const uint8_t start_col = Door.CursorCol;
  const uint8_t saved_attr = Door.LocalAttr;
  const size_t room = field_template.size();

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

    if (key == 0) {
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
