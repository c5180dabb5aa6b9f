// Paints either screen again from the screen model.
#pragma once

namespace quipstack {

void RedrawLocal();
void RedrawRemote();

}  // namespace quipstack

#include "door/global_names.h"
