/*
 * Counts the rows that go out and puts a question to the caller when a page is full. A line is
 * written whole first, then its rows go one at a time to the counter that may ask. A stop, by key
 * or by the end of the call, is remembered in the pager, so later lines are refused.
 */
#include "kit/pager.h"

#include <utility>

#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "kit/keys.h"
#include "kit/output.h"
#include "kit/screen.h"
#include "platform/pc_codes.h"

namespace quipstack::kit {

namespace {

constexpr size_t kScreenColumns = pc::kLastCol + 1;

// The rows a text takes on the screen, its line ends and its wrapping
// counted: at least one.
int RowsOf(std::string_view plain) {
  int rows = 0;
  for (;;) {
    const size_t end = std::min(plain.find('\n'), plain.size());
    // Rounds up: exactly the screen's width takes 1 row, one character more takes 2. An empty part
    // still takes its row.
    rows += end == 0 ? 1 : static_cast<int>((end + kScreenColumns - 1) / kScreenColumns);
    if (end == plain.size()) return rows;
    plain.remove_prefix(end + 1);
  }
}

enum class PageAnswer { kOn, kNonStop, kStop };

PageAnswer AskAtPageEnd(const ShowOptions& options) {
  const uint8_t colour = Door.CurrentAttr;
  SetColour(options.prompt_colour);
  WriteSafe(options.more_prompt);
  const uint8_t key = WaitKey();
  // The question is wiped from column 0, so a row must be ended with a new line before it is
  // counted.
  GotoColumn(0);
  ClearToEndOfLine();
  SetColour(colour);
  if (key == 0 || key == 'q' || key == 'Q') return PageAnswer::kStop;
  if (key == 'n' || key == 'N') return PageAnswer::kNonStop;
  return PageAnswer::kOn;
}

}  // namespace

Pager::Pager(ShowOptions options) : options_(std::move(options)) {}

bool Pager::LineArgs(std::string_view format, const FormatArg* args, size_t count) {
  if (stopped_ || !Door.Online) {
    stopped_ = true;
    return false;
  }
  PrintArgs(format, args, count);
  NewLine();
  const int rows = RowsOf(FormatPlain(format, args, count));
  for (int i = 0; i < rows; ++i) {
    if (!RowWritten()) return false;
  }
  return true;
}

bool Pager::RowWritten() {
  if (stopped_) return false;
  if (!Door.Online) {
    stopped_ = true;
    return false;
  }
  // With 24 rows the count reaches 23, 23 < 23 fails and the question gets the last row. Without
  // pause nothing is counted.
  if (!options_.pause || ++rows_ < Door.UserRows - 1) return true;
  rows_ = 0;
  switch (AskAtPageEnd(options_)) {
    case PageAnswer::kStop:
      stopped_ = true;
      return false;
    case PageAnswer::kNonStop:
      options_.pause = false;
      return true;
    case PageAnswer::kOn:
      return true;
  }
  return true;
}

Shown ShowLines(const std::vector<std::string>& lines, const ShowOptions& options) {
  Pager pager(options);
  for (const std::string& line : lines) {
    if (!pager.Line(line)) return Shown::kStopped;
  }
  return Door.Online ? Shown::kWhole : Shown::kStopped;
}

}  // namespace quipstack::kit
