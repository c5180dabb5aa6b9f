/// @file
/// Pipe colour codes, as the one-liner wall stores them in its lines: a bar
/// and the two characters after it set the colour of what follows. Every
/// bar starts a code, whatever comes after it; at the end of a text a code
/// may be shorter. The wall, its export and the door author's layer all read
/// codes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quipstack {

/// The colour attribute a pipe code's characters after the bar (at most
/// two) stand for: a number as ReadLongNumber reads it (blanks first, a
/// sign, decimal digits or '$' and hex digits, nothing after), taken modulo
/// 16 when above 15, its low byte; 0 when they are no number. So "12" is 12,
/// "99" is 3, "$F" is 15, "-1" is 0xFF and "ab", "7x" and "" are 0.
uint8_t PipeColourNumber(std::string_view code);

/// A pipe code found in a text.
struct PipeCode {
  uint8_t attr = 0;   ///< the colour it sets
  size_t length = 0;  ///< the characters it takes, bar included: 3, fewer at the text's end
};

/// The pipe code at the start of `text`; nothing unless it starts with '|'.
std::optional<PipeCode> PipeCodeAt(std::string_view text);

/// A colour and the text written in it.
struct PipeRun {
  uint8_t attr = 0;       ///< the colour
  std::string_view text;  ///< the characters, a view into the text read
};

/// Reads a text with pipe codes as runs of one colour, in order: first the
/// text before any code in the colour the text starts in, then one run for
/// each code in its colour, holding the text up to the next code or the end.
/// A run is empty where another code or the end follows at once, so each
/// code has its run. The runs view the text, which must outlive them.
///
///     PipeRunReader reader("Hi|14there", 7);
///     for (PipeRun run; reader.Next(run);) { ... }  // (7, "Hi"), (14, "there")
class PipeRunReader {
 public:
  /// Reads `text`, whose characters before the first code are in `first_attr`.
  PipeRunReader(std::string_view text, uint8_t first_attr) : rest_(text), attr_(first_attr) {}
  /// The next run into `run`; false once every run is read.
  bool Next(PipeRun& run);

 private:
  std::string_view rest_;
  uint8_t attr_;
  bool done_ = false;
};

}  // namespace quipstack

#include "door/global_names.h"
