/*
 * Splits text at each '|' into coloured runs: Next hands out the text before the bar in the colour
 * held over, then keeps the colour PipeCodeAt reads there for the following run.
 */
#include "door/screen/pipe_codes.h"

#include <algorithm>

#include "door/setup/text_utils.h"

namespace quipstack {

namespace {

constexpr size_t kPipeCodeLength = 3;

}  // namespace

uint8_t PipeColourNumber(std::string_view code) {
  const std::optional<int32_t> number = ReadLongNumber(code);
  if (!number) return 0;
  int32_t value = *number;
  if (value > 15) value %= 16;
  return static_cast<uint8_t>(value & 0xFF);
}

std::optional<PipeCode> PipeCodeAt(std::string_view text) {
  if (text.empty() || text.front() != '|') return std::nullopt;
  const size_t length = std::min(text.size(), kPipeCodeLength);
  return PipeCode{PipeColourNumber(text.substr(1, length - 1)), length};
}

bool PipeRunReader::Next(PipeRun& run) {
  if (done_) return false;
  const size_t bar = rest_.find('|');
  run.attr = attr_;
  run.text = rest_.substr(0, bar);
  if (bar == std::string_view::npos) {
    done_ = true;
    return true;
  }
  // The view starts at the bar just found, so PipeCodeAt has a value here and the dereference
  // holds.
  const PipeCode code = *PipeCodeAt(rest_.substr(bar));
  attr_ = code.attr;
  rest_.remove_prefix(bar + code.length);
  return true;
}

}  // namespace quipstack
