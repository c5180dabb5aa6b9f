/*
 * Halts the program after its farewell line, so callers must finish saving and logging beforehand.
 */
#include "app/credit.h"

#include <string>

#include "app/program.h"
#include "door/screen/terminal_output.h"
#include "platform/pc.h"

void EndWithCredit() {
  ClearScreen();
  SetColour(15);
  WriteLine(std::string(kProgramName) + " v" + kProgramVersion + " written by " + kAuthorCredit);
  pc::Halt(0);
}
