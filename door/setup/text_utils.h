// Small shared routines: case mapping over the letters of code page 437,
// proper names, a character repeater, the clock in hundredths of a second
// and the time stamp of the chat log.
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

// The letters the library knows, lower case and, position by position, upper.
extern const uint8_t LowerLetters[53];
extern const uint8_t UpperLetters[53];
extern const char* const DayNames[7];

uint8_t UpCaseChar(uint8_t ch);
uint8_t LowCaseChar(uint8_t ch);
Text UpperTitle(const Text& text);
Text ProperName(const Text& text);
Text RepeatChar(uint8_t ch, uint8_t count);
// Hundredths of a second since midnight, from the BIOS tick count.
int32_t DayHundredths();
// "09:05pm on Tuesday 03-14-95", in the country's conventions.
Text TimeStamp();
// Each byte becomes its complement exclusive-or its position (from 1).
Text UnscrambleText(const Text& text);
