// Placeholder until the wall lands.
#include "app/wall.h"
std::vector<BoundedText<80>> LineTable(51);
int16_t LineIndex = 1;
uint8_t CentringColumn(size_t n) { return static_cast<uint8_t>((81 - n) / 2); }
uint8_t PipeColourNumber(std::string_view) { return 0; }
void ShowWall() {}
void ShowPlainLine(const BoundedText<80>&) {}
void ShowPipeLine(const BoundedText<80>&) {}
void SaveLines(const Text&) {}
