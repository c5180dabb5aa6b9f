// Plays ANSI files: sequences take effect on the model and the local screen
// and are passed on to the caller; plain text goes through PutChar.
#pragma once

#include <cstdint>

namespace quipstack {

void AnsiFeed(uint8_t ch);
void AnsiDispatch(uint8_t final_letter);

}  // namespace quipstack

#include "door/global_names.h"
