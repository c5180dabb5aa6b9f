// Placeholder until the screen model lands.
#include "door/screen/screen_model.h"
int FailScreenLineAllocationAt = 0;
void AllocScreenModel() {}
void FreeScreenModel() {}
uint8_t CharAt(uint8_t) { return ' '; }
uint8_t AttrAt(uint8_t) { return 7; }
void PlaceCursor(uint8_t, uint8_t) {}
void AdvanceLine() {}
void LineFeed() {}
void NewLine() {}
void PutPrintable(uint8_t) {}
void EraseToEol() {}
void EraseAll() {}
