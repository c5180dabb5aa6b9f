#include "door/setup/door_state.h"

#include "door/setup/door_internals.h"
#include "platform/pc.h"

namespace quipstack {

DoorState Door;
DoorInternals Internals;

namespace {

uint32_t g_random_seed = 0;

}  // namespace

int16_t NoShell(const Text&) { return -8; }

void SetCallEnd(CallEnd reason) {
  if (Door.EndReason == CallEnd::None) Door.EndReason = reason;
}

void SeedRandom(uint32_t seed) { g_random_seed = seed; }

uint32_t RandomBelow(uint32_t n) {
  // A linear congruential generator; the high half of the state scaled to n.
  g_random_seed = g_random_seed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(g_random_seed) * n) >> 32);
}

}  // namespace quipstack
