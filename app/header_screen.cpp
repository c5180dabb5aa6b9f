// Placeholder until the header lands.
#include "app/header_screen.h"
void ShowHeader() {}
