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

#include <algorithm>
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
  // for that (the moves down stop at its last row), the notice, the heading
  // and the field go on the three rows above the question instead, so that
  // nothing is written over another and the rows below the field (where a
  // chat begins) hold nothing of them; 24 rows and more keep the layout
  // they always had.
  const uint8_t question_row = Door.CursorRow;
  const int notice_row = std::min(question_row + 4, Door.UserRows - 1);
  if (Door.UserRows < 24 && notice_row - 2 <= question_row) {
    if (Config.PipeCodes) {
      GotoXY(0, RowAbove(question_row, 3));
      SetColour(15);
      WriteText("Pipe Color Codes are Enabled");
    }
    GotoXY(0, RowAbove(question_row, 2));
  } else {
    GotoXY(0, static_cast<uint8_t>(question_row + 4));
    SetColour(15);
    if (Config.PipeCodes) WriteText("Pipe Color Codes are Enabled");
    GotoXY(0, RowAbove(Door.CursorRow, 2));
  }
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
