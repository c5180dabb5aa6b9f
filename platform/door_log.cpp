/*
 * A flag routes messages to stderr or to a queue, replayed in order on release.
 */
#include "platform/door_log.h"

#include <cstdio>
#include <vector>

namespace pc {

namespace {

bool g_hold_messages = false;
std::vector<std::string> g_held_messages;

}  // namespace

void LogMessage(const std::string& text) {
  if (g_hold_messages) {
    g_held_messages.push_back(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void HoldLogMessages(bool hold) {
  // Set before the replay, or LogMessage would grow the vector being looped over.
  g_hold_messages = hold;
  if (!hold) {
    for (const auto& m : g_held_messages) LogMessage(m);
    g_held_messages.clear();
  }
}

}  // namespace pc
