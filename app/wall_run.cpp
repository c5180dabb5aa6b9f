#include "app/wall_run.h"

#include "app/add_line.h"
#include "app/program.h"
#include "app/wall.h"
#include "app/wall_config.h"
#include "door/devices/status_bar.h"
#include "door/screen/terminal_output.h"
#include "door/setup/command_line.h"
#include "door/setup/door_state.h"
#include "platform/pc.h"

void RunWall() {
  ClearScreen();
  Door.AuthorText = kAuthorCredit;
  Door.ProgramName = kProgramName;
  Door.ProgramVersion = kProgramVersion;
  OpenDoor(kDoorTitle);
  DrawStatusBar();
  LoadConfig();
  ShowWall();
  AskForLine();
  // AskForLine ends through EndWithCredit; should it ever come back, the
  // program still ends normally instead of running off the end.
  pc::Halt(0);
}
