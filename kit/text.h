/// @file
/// Small helpers for the words a door works with: a key as it is shown, a
/// caller's name compared whatever its case, a number read from a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <cstdint>

namespace quipstack::kit {

/// A key as a caller reads it: a printable key as its character ("7",
/// "q", "é" in code page 437), the usual controls by name ("Enter", "Esc",
/// "Backspace", "Tab", "Space"), other controls as "Ctrl-" and their letter
/// ("Ctrl-X"); "" for 0 (no key).
std::string KeyText(uint8_t key);

/// Whether two names are the same name: letters compared without their case
/// (code page 437's accented letters too, as the library cases them), and
/// blanks at either end and runs of blanks inside not counted. "jane  CALLER "
/// is "Jane Caller".
bool SameName(std::string_view a, std::string_view b);

/// A whole number written as a text: blanks at either end, an optional sign,
/// decimal digits and nothing else. Nothing for any other text or a number
/// beyond a long.
std::optional<long> ParseNumber(std::string_view text);

}  // namespace quipstack::kit
