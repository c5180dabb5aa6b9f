// Paints either screen again from the screen model.
#pragma once

void RedrawLocal();
void RedrawRemote();
