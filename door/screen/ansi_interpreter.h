// Plays ANSI files: sequences take effect on the model and the local screen
// and are passed on to the caller; plain text goes through PutChar.
#pragma once

#include <cstdint>

namespace quipstack {

/// Takes the next character of an ANSI file: sequences act on the screen
/// model and the local screen and reach the caller, plain text goes through
/// PutChar.
void AnsiFeed(uint8_t ch);
/// Acts on a complete sequence that ends in the letter given; AnsiFeed calls
/// it.
void AnsiDispatch(uint8_t final_letter);

}  // namespace quipstack

#include "door/global_names.h"
