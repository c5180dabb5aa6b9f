#include "app/wall_layout.h"

#include <optional>
#include <utility>

#include "door/setup/text_utils.h"

uint8_t CentringColumn(size_t n) {
  if (n > kMaxLineLength) return 0;
  return static_cast<uint8_t>((81 - n) / 2);
}

size_t PipeTextWidth(std::string_view text) {
  std::string copy(text.substr(0, kMaxLineLength));
  for (size_t i = 0; i + 1 < copy.size(); ++i) {
    if (copy[i] == '|' && copy.size() > i + 3) copy.erase(i, 3);
  }
  return copy.size();
}

uint8_t PipeColourNumber(std::string_view code) {
  const std::optional<int32_t> number = ReadLongNumber(code);
  if (!number) return 0;
  int32_t value = *number;
  if (value > 15) value %= 16;
  return static_cast<uint8_t>(value & 0xFF);
}

std::string WithoutPipeCodes(std::string_view text) {
  std::string copy(text);
  if (copy.size() < 3) return copy;
  // The character that moves into the place of a removed code is passed
  // over, so "|04|07Hi" keeps its second code.
  for (size_t i = 0; i < copy.size(); ++i) {
    if (copy[i] == '|') copy.erase(i, 3);
  }
  return copy;
}

ShownLine LayOutPlainLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour) {
  std::string copy = WithoutPipeCodes(text.view());
  const int column = config.CentreLines ? CentringColumn(copy.size()) : 1;
  const uint8_t attr = config.RandomColours ? random_colour : static_cast<uint8_t>(config.LineColour & 0xFF);
  return ShownLine{text, column, {ShownRun{std::move(copy), attr}}};
}

ShownLine LayOutPipeLine(const OneLiner& text, const WallConfig& config) {
  ShownLine shown{text, config.CentreLines ? CentringColumn(PipeTextWidth(text.view())) : 0, {}};
  shown.runs.push_back({"", kPipeLineColour});
  const std::string_view chars = text.view();
  for (size_t i = 0; i < chars.size();) {
    if (chars[i] == '|') {
      shown.runs.push_back({"", PipeColourNumber(chars.substr(i + 1, 2))});
      i += 3;
    } else {
      shown.runs.back().text += chars[i];
      ++i;
    }
  }
  return shown;
}

ShownLine LayOutLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour) {
  return config.PipeCodes ? LayOutPipeLine(text, config) : LayOutPlainLine(text, config, random_colour);
}

void MergeRuns(ShownLine& line) {
  std::vector<ShownRun> merged;
  for (ShownRun& run : line.runs) {
    if (run.text.empty()) continue;
    if (!merged.empty() && merged.back().attr == run.attr) {
      merged.back().text += run.text;
    } else {
      merged.push_back(std::move(run));
    }
  }
  line.runs = std::move(merged);
}
