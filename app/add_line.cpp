// Placeholder until the add dialog lands.
#include "app/add_line.h"
#include "app/wall_config.h"
void AskForLine() { EndWithCredit(); }
