// One line of text typed into a visible field.
#pragma once

#include "door/setup/bounded_text.h"

Text InputLine(const Text& field_template);
