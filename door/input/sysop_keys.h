// The sysop's hot keys and the chat loop.
#pragma once

#include <cstdint>

void SysopKey();
uint8_t ReadKey();
