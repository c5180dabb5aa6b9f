// One line of text typed into a visible field.
#pragma once

#include "door/setup/bounded_text.h"

namespace quipstack {

Text InputLine(const Text& field_template);

}  // namespace quipstack

#include "door/global_names.h"
