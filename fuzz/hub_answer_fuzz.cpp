// Arbitrary answers from a hub, read the way sync reads them: who this
// user is, the hub's signature and the newest lines, then a sync of a wall
// with whatever came through. An answer is used or refused, never more:
// what is used holds no more lines than asked for, newest number first and
// each once, texts within the hub's cap, and the wall afterwards holds at
// most LineCount lines of at most 80 characters without control codes.
// Each value shown to the sysop has its control codes made visible.
//
// The input: a byte for how many lines to ask for, then three answers
// separated by '\f', their rows by '\n' and their values by '\t'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/hub/hub_answer.h"
#include "app/hub/sync_state.h"
#include "app/hub/wall_sync.h"
#include "app/wall_edit.h"
#include "fuzz/fuzz_scratch.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string_view> Split(std::string_view text, char by) {
  std::vector<std::string_view> out;
  for (size_t from = 0;;) {
    const size_t at = text.find(by, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

hub::Rows RowsOf(std::string_view answer) {
  hub::Rows rows;
  if (answer.empty()) return rows;
  for (std::string_view line : Split(answer, '\n')) {
    std::vector<std::string> row;
    for (std::string_view value : Split(line, '\t')) row.emplace_back(value);
    rows.push_back(std::move(row));
  }
  return rows;
}

void CheckVisible(const std::string& shown) {
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    Check(c >= 0x20 && c != 0x7F);
    if (c == 0xC2 && i + 1 < shown.size()) Check(static_cast<unsigned char>(shown[i + 1]) >= 0xA0);
  }
}

// A hub whose answers are the input's, read as the sync reads them.
class InputHub : public hub::HubLink {
 public:
  InputHub(hub::Rows identity, hub::Rows signature, hub::Rows lines)
      : identity_(std::move(identity)), signature_(std::move(signature)), lines_(std::move(lines)) {}
  bool Exchange(const hub::ExchangeRequest& request, hub::ExchangeResult& result, std::string& error) override {
    hub::HubIdentity me;
    bool settled = false;
    if (!hub::ReadIdentity(identity_, me, error) ||
        !hub::ReadSignature(signature_, result.signature, settled, error) ||
        !hub::ReadLines(lines_, request.newest, result.lines, error)) {
      Check(!error.empty());
      CheckVisible(error);
      return false;
    }
    result.taken = std::min(request.add.size(), me.lines_left);
    Check(result.lines.size() <= request.newest);
    for (size_t i = 0; i < result.lines.size(); ++i) {
      Check(result.lines[i].text.size() <= hub::kLongestHubTextBytes);
      Check(hub::IsBbsName(result.lines[i].origin));
      if (i) Check(result.lines[i - 1].number < result.lines[i].number);
    }
    return true;
  }
  bool WaitForNews(int, std::string&) override { return false; }

 private:
  hub::Rows identity_, signature_, lines_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchDirectory("qs-fuzz-answer-");
  if (size == 0) return 0;
  const size_t line_count = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string_view> answers = Split(bytes, '\f');
  auto answer = [&](size_t k) { return k < answers.size() ? RowsOf(answers[k]) : hub::Rows{}; };

  // Every value, as the sysop would be shown it.
  for (std::string_view a : answers) CheckVisible(hub::VisibleText(a));

  // The bounds as rows arrive: one that fits is within them.
  const hub::AnswerBounds bounds = hub::LinesBounds(line_count);
  size_t taken = 0, held = 0;
  for (const auto& row : answer(2)) {
    size_t row_bytes = 0, longest = 0;
    for (const std::string& v : row) {
      row_bytes += v.size();
      longest = std::max(longest, v.size());
    }
    if (!hub::BeyondBounds(bounds, taken, held, row.size(), row_bytes, longest).empty()) break;
    ++taken;
    held += row_bytes;
    Check(taken <= bounds.rows && held <= bounds.total_bytes && longest <= bounds.value_bytes);
  }

  // A sync of a small wall with these answers.
  std::error_code ec;
  std::filesystem::remove("quipstak.hub", ec);
  std::string message;
  EditWall("quipstak.dat", true, [](std::vector<OneLiner>& lines, std::string&) {
    lines = {OneLiner("a line of ours"), OneLiner("|12another")};
    return EditOutcome::kWrite;
  }, message);
  InputHub link(answer(0), answer(1), answer(2));
  hub::SyncSettings settings;
  settings.wall_path = "quipstak.dat";
  settings.bbs = "Here";
  settings.line_count = line_count;
  const hub::SyncOutcome outcome = hub::SyncWall(link, settings);
  const WallRead wall = ReadWall("quipstak.dat");
  if (outcome.hub_failed) Check(wall.lines.size() == 2);
  for (const OneLiner& line : wall.lines) {
    Check(line.size() <= kMaxLineLength);
    for (unsigned char c : line.view()) Check(c >= 0x20 && c != 0x7F);
  }
  if (outcome.ok) Check(wall.lines.size() <= std::max<size_t>(line_count, 2));
  return 0;
}
