// Placeholder until the output path lands.
#include "door/screen/terminal_output.h"
void PutChar(uint8_t) {}
void WriteText(const Text&) {}
void WriteLine(const Text&) {}
void GotoColumn(uint8_t) {}
void GotoXY(uint8_t, uint8_t) {}
void SetColour(uint8_t) {}
void SetAttrMode(uint8_t) {}
void ClearScreen() {}
void ClearToEol() {}
void Bell() {}
