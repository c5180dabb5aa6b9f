#include "app/header_screen.h"

#include <cstdio>
#include <utility>

#include "app/wall_layout.h"
#include "app/wall_config.h"
#include "door/screen/ansi_interpreter.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/files/door_files.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"
#include "platform/pc_codes.h"

namespace {

constexpr uint8_t kBracket = 0xF9;
constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr uint8_t kUpperHalfBlock = 0xDF;

// Only a file can be played: a directory, device or FIFO of that name, or a
// link the door does not follow, counts as no header.
std::FILE* OpenHeaderFile() { return pc::OpenDoorStream(pc::ExistingFileName(kHeaderFileName), "rb"); }

void PlayHeaderFile(pc::UniqueFile file) {
  ClearScreen();
  // Anything behind a Ctrl-Z (such as a description block) is not shown.
  for (int c = std::fgetc(file.Get()); c != EOF && c != pc::kCtrlZ && !pc::BreakFlagSet();
       c = std::fgetc(file.Get())) {
    AnsiFeed(static_cast<uint8_t>(c));
  }
  const bool failed = std::ferror(file.Get()) != 0;
  if (!file.Close() || failed) pc::RunError(pc::kDiskReadError);
  NewLine();
}

void DrawTitleBar() {
  ClearScreen();
  BoundedText<50> bracketed;
  bracketed += kBracket;
  bracketed += Config.Title;
  bracketed += kBracket;
  Config.Title = bracketed;  // the title keeps its brackets from now on

  const auto width = static_cast<uint8_t>(Config.Title.size());
  const uint8_t column = Config.CentreHeader ? CentringColumn(width) : 1;
  SetColour(15);
  GotoXY(column, static_cast<uint8_t>(Door.CursorRow + 1));
  WriteText(RepeatChar(kLowerHalfBlock, width));
  GotoXY(column, static_cast<uint8_t>(Door.CursorRow + 1));
  SetColour(112);
  WriteText(Config.Title);
  GotoXY(column, static_cast<uint8_t>(Door.CursorRow + 1));
  SetColour(8);
  WriteText(RepeatChar(kUpperHalfBlock, width));
  NewLine();
}

}  // namespace

void ShowHeader() {
  if (pc::UniqueFile file{OpenHeaderFile()}) {
    PlayHeaderFile(std::move(file));
  } else {
    DrawTitleBar();
  }
}
