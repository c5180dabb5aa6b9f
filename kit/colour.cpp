#include "kit/colour.h"

#include "door/screen/terminal_output.h"

namespace quipstack::kit {

void SetColour(Colour colour) { quipstack::SetColour(colour.Attribute()); }

}  // namespace quipstack::kit
