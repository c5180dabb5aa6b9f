// Placeholder until the chat log lands.
#include "door/input/chat_log.h"
void Notice(const Text&) {}
void OpenLog(const Text&) {}
void LogLine(const Text&) {}
void CloseLog(const Text&) {}
void LogByte(uint8_t) {}
void FlushLogAtExit() {}
