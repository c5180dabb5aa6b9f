// Small shared routines: case mapping over the letters of code page 437,
// proper names, a character repeater, the number rule of drop files,
// switches and pipe codes, the clock in hundredths of a second and the time
// stamp of the chat log.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// The letters the library knows, lower case and, position by position, upper.
extern const uint8_t LowerLetters[53];
/// UpperLetters[i] is the upper case of LowerLetters[i].
extern const uint8_t UpperLetters[53];
/// "Sunday" to "Saturday", by DOS's day of the week (0 is Sunday).
extern const char* const DayNames[7];

/// The upper case of a letter of code page 437; any other byte as it is.
uint8_t UpCaseChar(uint8_t ch);
/// The lower case of a letter of code page 437; any other byte as it is.
uint8_t LowCaseChar(uint8_t ch);
/// The text in capitals with its underscores as blanks ("one_liners" gives
/// "ONE LINERS").
Text UpperTitle(const Text& text);
/// A name with a capital at the start of each word and small letters after
/// ("jane CALLER" gives "Jane Caller").
Text ProperName(const Text& text);
/// The character count times.
Text RepeatChar(uint8_t ch, uint8_t count);
/// A number as drop files, switches and pipe codes write it: leading spaces, an optional
/// sign, decimal digits or '$' and hexadecimal digits, and nothing after.
/// Nothing when the text is no such number or lies outside 32 bits.
std::optional<int32_t> ReadLongNumber(std::string_view text);
/// The same number kept as its low 16 bits, as the fields take it.
std::optional<int16_t> ReadNumber(std::string_view text);
/// Hundredths of a second since midnight, from the BIOS tick count.
int32_t DayHundredths();
/// "09:05pm on Tuesday 03-14-95", in the country's conventions.
Text TimeStamp();
/// Each byte becomes its complement exclusive-or its position (from 1).
Text UnscrambleText(const Text& text);

}  // namespace quipstack

#include "door/global_names.h"
