/*
 * Keeps a list of scores, best first and cut to a size, in a file of records, and prints it.
 * Reading and adding build the list through the same filter and sort, because the search for a new
 * score's place relies on that order. Adding reads, places and rewrites within one update of the
 * file.
 */
#include "kit/score_table.h"

#include <algorithm>
#include <utility>

#include "door/setup/door_state.h"
#include "kit/output.h"
#include "kit/text.h"

namespace quipstack::kit {

namespace {

constexpr RecordFormat kScoreLine{' ', 2};

std::vector<Score> ScoresOf(const std::vector<Record>& records, size_t size) {
  std::vector<Score> scores;
  for (const Record& record : records) {
    if (record.size() != 2) continue;
    // The points are digits and a sign only, no blanks around them.
    const std::optional<long> points = ParseNumber(record[0]);
    if (!points || record[0].find(' ') != std::string::npos) continue;
    scores.push_back({*points, record[1]});
  }
  // A file written by hand may not be in order: the best first, ties as they stand.
  std::stable_sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) { return a.points > b.points; });
  // Cut only after the sort, or a high score near the end of an unsorted file would be lost.
  if (scores.size() > size) scores.resize(size);
  return scores;
}

}  // namespace

ScoreTable::ScoreTable(std::string name, size_t size) : file_(std::move(name), kScoreLine), size_(size) {}

std::vector<Score> ScoreTable::Read() const {
  const auto records = file_.Read();
  return records ? ScoresOf(*records, size_) : std::vector<Score>{};
}

size_t PlaceScore(std::vector<Score>& scores, const Score& score, size_t size) {
  // Needs the scores best first. Finds the first one lower than the new score, so equals stay
  // ahead: 70 into 90, 70, 40 goes to index 2, place 3, while 70 into a full table of 90 and 70
  // gets 0.
  const auto at = std::upper_bound(scores.begin(), scores.end(), score,
                                   [](const Score& a, const Score& b) { return a.points > b.points; });
  const auto place = static_cast<size_t>(at - scores.begin());
  if (place >= size) return 0;
  scores.insert(at, score);
  if (scores.size() > size) scores.resize(size);
  return place + 1;
}

ScoreTable::Added ScoreTable::Add(std::string_view name, long points) const {
  Added added;
  added.error = file_.Update([&](std::vector<Record>& records) {
    std::vector<Score> scores = ScoresOf(records, size_);
    added.place = PlaceScore(scores, {points, std::string(name)}, size_);
    if (added.place == 0) return false;
    records.clear();
    for (const Score& s : scores) records.push_back({std::to_string(s.points), s.name});
    return true;
  });
  // The place was set before the file was written, so an error has to take it back.
  if (added.error != 0) added.place = 0;
  return added;
}

void ShowScores(const std::vector<Score>& scores, const ScoreStyle& style) {
  const uint8_t before = Door.CurrentAttr;
  if (scores.empty()) PrintLine("{}{}", style.name, style.empty);
  // The name column's width becomes part of the format, 30 giving {:<30}; the arguments below must
  // keep the order of these fields.
  const std::string row = "{}{:>3}. {}{:<" + std::to_string(style.name_width) + "} {}{:>6}";
  for (size_t i = 0; i < scores.size(); ++i) {
    PrintLine(row, style.place, i + 1, style.name, Fit(scores[i].name, style.name_width), style.points,
              scores[i].points);
  }
  SetColour(before);
}

}  // namespace quipstack::kit
