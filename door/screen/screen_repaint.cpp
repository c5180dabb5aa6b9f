// Placeholder until the repaint lands.
#include "door/screen/screen_repaint.h"
void RedrawLocal() {}
void RedrawRemote() {}
