#include "app/add_line.h"

#include "app/credit.h"
#include "app/wall_config.h"
#include "app/wall_store.h"
#include "door/devices/call_log.h"
#include "door/devices/serial_link.h"
#include "door/input/chat_log.h"
#include "door/input/key_input.h"
#include "door/input/line_input.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

#include <string>
#include <string_view>

namespace {

constexpr uint8_t kFieldDot = 0xF9;
constexpr uint8_t kFieldLength = 77;
constexpr uint8_t kEnter = 13;

// The call was over before the caller was done with it; `and_then` says
// what became of the line being typed.
void SayWhyTheCallWasLost(const std::string& and_then = "") {
  if (Door.SecondsLeft <= 0) return SayHowTheCallEnded("time up" + and_then);
  if (!IsLocalCall() && !LinkStatus().carrier) return SayHowTheCallEnded("hung up" + and_then);
  SayHowTheCallEnded("idle" + and_then);
}

// Y, N or Enter. A call that ends during the wait ends the door: GetKey
// would only give no key again at once.
uint8_t WaitForAnswer() {
  for (;;) {
    const uint8_t key = UpCaseChar(GetKey());
    if (!Door.Online) {
      SayWhyTheCallWasLost();
      EndWithCredit();
    }
    if (key == 'Y' || key == 'N' || key == kEnter) return key;
  }
}

uint8_t RowAbove(uint8_t row, uint8_t by) { return row > by ? static_cast<uint8_t>(row - by) : 0; }

}  // namespace

void AskForLine() {
  FlushLink();  // type-ahead cannot answer a question not yet asked
  NewLine();
  NewLine();
  NewLine();
  SetColour(3);
  WriteText(Config.AskText + " ");
  SetColour(15);
  WriteText("Yes");

  if (WaitForAnswer() == 'N') {
    GotoXY(static_cast<uint8_t>(Config.AskText.size() + 1), Door.CursorRow);
    WriteText("No ");
    SayHowTheCallEnded("answered N");
    EndWithCredit();
  }

  // The heading and the field go two rows below the question, the notice
  // under them. On a screen shorter than 24 rows whose end comes too soon
  // for that (the move down stops at its last row), they go on the two rows
  // above the question instead, and a question on the last row moves up one
  // for the notice, so that nothing is written over another; 24 rows and
  // more keep the layout they always had.
  const bool short_screen = Door.UserRows < 24;
  uint8_t question_row = Door.CursorRow;
  if (short_screen && Config.PipeCodes && question_row + 1 >= Door.UserRows) {
    NewLine();
    question_row = RowAbove(question_row, 1);
  }
  GotoXY(0, static_cast<uint8_t>(question_row + 4));
  SetColour(15);
  if (Config.PipeCodes) WriteText("Pipe Color Codes are Enabled");
  const uint8_t below = RowAbove(Door.CursorRow, 2);
  GotoXY(0, below > question_row || !short_screen ? below : RowAbove(question_row, 2));
  SetColour(3);
  WriteLine(Config.InputHeading);
  SetColour(15);
  WriteText(Text(std::string(1, static_cast<char>(Config.PromptChar))));
  Text text = InputLine(RepeatChar(kFieldDot, kFieldLength));
  text.Truncate(kFieldLength);
  const bool lost_while_typing = !Door.Online;

  if (text.empty()) {
    SetColour(12);
    NewLine();
    NewLine();
    WriteLine("Aborted!");
    if (Door.Online) {
      SayHowTheCallEnded("aborted");
    } else {
      SayWhyTheCallWasLost();
    }
    EndWithCredit();
  }
  // Stored before the caller is told so: a failed save ends the door with
  // its error instead of after a false promise.
  SaveLines(text);
  NewLine();
  WriteText("Oneliner has been added!");
  NewLine();
  // A caller who hangs up mid-line still has the line stored; the log
  // says both.
  if (lost_while_typing) {
    SayWhyTheCallWasLost(", a line added");
  } else {
    SayHowTheCallEnded("a line added");
  }
  EndWithCredit();
}
