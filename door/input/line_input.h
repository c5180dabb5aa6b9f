// One line of text typed into a visible field.
#pragma once

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Shows the template as the empty field at the cursor, lets the caller (or
/// the sysop) type at most as many characters as it has and gives the text
/// typed; the empty text after Esc or when the call ends. Keys that give no
/// character go to SysopKey, and a chat runs inside.
Text InputLine(const Text& field_template);

}  // namespace quipstack

#include "door/global_names.h"
