// The pipe colour codes every reader of them shares: the wall's lines, its
// export and the door author's formatter.
#include "door/screen/pipe_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quipstack::PipeColourNumber;
using quipstack::PipeRun;
using quipstack::PipeRunReader;

TEST(PipeCodeTest, ColourNumbers) {
  struct Case {
    std::string code;
    int colour;
  };
  const std::vector<Case> cases = {
      {"12", 12}, {"07", 7}, {"99", 3}, {"16", 0}, {"ab", 0}, {" 7", 7}, {"7 ", 0}, {"7x", 0},
      {"$F", 15}, {"$a", 10}, {"+5", 5}, {"-1", 0xFF}, {"", 0},  {"7", 7},  {"  ", 0}, {"$", 0},
      {"+", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PipeColourNumber(c.code), c.colour) << "code \"" << c.code << "\"";
}

// Runs written as colour:text, one after another.
std::string RunsOf(std::string_view text) {
  std::string out;
  PipeRunReader reader(text, 13);
  for (PipeRun run; reader.Next(run);) out += std::to_string(run.attr) + ":" + std::string(run.text) + " ";
  return out;
}

TEST(PipeCodeTest, EveryBarStartsARunOfItsOwn) {
  struct Case {
    std::string text;
    std::string runs;
  };
  const std::vector<Case> cases = {
      {"", "13: "},
      {"plain", "13:plain "},
      {"|12Red|10Green", "13: 12:Red 10:Green "},
      {"Hi|$Ey", "13:Hi 14:y "},
      {"|14|07x", "13: 14: 7:x "},      // a code followed by a code has an empty run
      {"|7xy", "13: 0:y "},             // two characters are taken, number or not
      {"a||07", "13:a 0:7 "},           // a bar does not stand for itself
      {"ab|1", "13:ab 1: "},            // cut short by the end of the text
      {"ab|", "13:ab 0: "},
      {"|16|23|-1 x", "13: 0: 7: 255: x "},
  };
  for (const Case& c : cases) EXPECT_EQ(RunsOf(c.text), c.runs) << c.text;
}

}  // namespace
