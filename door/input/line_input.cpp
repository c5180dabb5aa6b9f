// Placeholder until line input lands.
#include "door/input/line_input.h"
Text InputLine(const Text&) { return {}; }
