// The sysop's hot keys and the chat loop.
#pragma once

#include <cstdint>

namespace quipstack {

void SysopKey();
uint8_t ReadKey();

}  // namespace quipstack

#include "door/global_names.h"
