/*
 * Works out where a line starts and which coloured runs it has, without drawing anything.
 * LayOutLine picks the plain or the pipe layout, and the overloads returning a ShownLine call
 * those that fill one, so both forms agree. PipeTextWidth and RemovePipeCodes follow different
 * rules and can give different lengths for the same text.
 */
#include "app/wall_layout.h"

#include <utility>

uint8_t CentringColumn(size_t n) {
  // Comes first because 81 - n is unsigned and would wrap for a large n. Ten characters start at
  // column 35, eighty at 0.
  if (n > kMaxLineLength) return 0;
  return static_cast<uint8_t>((81 - n) / 2);
}

size_t PipeTextWidth(std::string_view text) {
  std::string copy(text.substr(0, kMaxLineLength));
  for (size_t i = 0; i + 1 < copy.size(); ++i) {
    // "|04Hi" counts as 2, but "Hi|04" as 5, since nothing follows the code.
    if (copy[i] == '|' && copy.size() > i + 3) copy.erase(i, 3);
  }
  return copy.size();
}

namespace {

// The text without its pipe codes, into `out`. The character that moves
// into the place of a removed code is passed over, so "|04|07Hi" keeps its
// second code.
void RemovePipeCodes(std::string_view text, std::string& out) {
  out.assign(text);
  if (out.size() < 3) return;
  for (size_t i = 0; i < out.size(); ++i) {
    // Near the end erase takes what is left, so "Hello|1" becomes "Hello".
    if (out[i] == '|') out.erase(i, 3);
  }
}

// The next run of the line, reusing what an earlier line left there.
ShownRun& NextRun(std::vector<ShownRun>& runs, size_t& used, uint8_t attr) {
  // The reference holds only until the next call, which may move the runs.
  if (used == runs.size()) runs.emplace_back();
  ShownRun& run = runs[used++];
  run.text.clear();
  run.attr = attr;
  return run;
}

}  // namespace

std::string WithoutPipeCodes(std::string_view text) {
  std::string copy;
  RemovePipeCodes(text, copy);
  return copy;
}

void LayOutPlainLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour, ShownLine& shown) {
  shown.text = text;
  shown.runs.resize(1);
  ShownRun& run = shown.runs.front();
  RemovePipeCodes(text.view(), run.text);
  run.attr = config.RandomColours ? random_colour : static_cast<uint8_t>(config.LineColour & 0xFF);
  shown.column = config.CentreLines ? CentringColumn(run.text.size()) : 1;
}

void LayOutPipeLine(const OneLiner& text, const WallConfig& config, ShownLine& shown) {
  shown.text = text;
  shown.column = config.CentreLines ? CentringColumn(PipeTextWidth(text.view())) : 0;
  size_t used = 0;
  PipeRunReader reader(text.view(), kPipeLineColour);
  for (PipeRun piece; reader.Next(piece);) NextRun(shown.runs, used, piece.attr).text.assign(piece.text);
  // Drops runs left over from an earlier, longer line.
  shown.runs.resize(used);
}

ShownLine LayOutPlainLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour) {
  ShownLine shown;
  LayOutPlainLine(text, config, random_colour, shown);
  return shown;
}

ShownLine LayOutPipeLine(const OneLiner& text, const WallConfig& config) {
  ShownLine shown;
  LayOutPipeLine(text, config, shown);
  return shown;
}

ShownLine LayOutLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour) {
  return config.PipeCodes ? LayOutPipeLine(text, config) : LayOutPlainLine(text, config, random_colour);
}

void MergeRuns(ShownLine& line) {
  std::vector<ShownRun> merged;
  for (ShownRun& run : line.runs) {
    // Skipped before the colours are compared, so equal colours on either side of an empty run
    // still join.
    if (run.text.empty()) continue;
    if (!merged.empty() && merged.back().attr == run.attr) {
      merged.back().text += run.text;
    } else {
      merged.push_back(std::move(run));
    }
  }
  line.runs = std::move(merged);
}
