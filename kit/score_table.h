/// @file
/// A table of the best scores that the doors of every node share: kept best
/// first in a data file ("<points> <name>" a line), a new score put in its
/// place under the file's lock, and the table written for the caller.
///
///   const kit::ScoreTable best("hilo.dat");
///   const kit::ScoreTable::Added added = best.Add(name, points);
///   if (added.place > 0) kit::PrintLine("You are number {}!", added.place);
///   kit::ShowScores(best.Read());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kit/colour.h"
#include "kit/records.h"

namespace quipstack::kit {

/// One line of the table.
struct Score {
  long points = 0;      ///< the higher the better
  std::string name{};   ///< as the caller goes by (kit::CallerName)
  /// The same points and name.
  bool operator==(const Score&) const = default;
};

/// The best scores of a data file.
class ScoreTable {
 public:
  /// The file as DataFile finds it; the table keeps the best `size`.
  explicit ScoreTable(std::string name, size_t size = 10);

  /// The table now, best first; empty when there is none yet or the file
  /// cannot be read. Lines that are no score are passed over.
  std::vector<Score> Read() const;

  /// What Add did.
  struct Added {
    int error = 0;     ///< DataFile::Update's: 0 or a DOS error number
    size_t place = 0;  ///< from 1; 0 when it is below a full table (or on an error)
  };

  /// Puts a score in its place under the lock: after the equal scores there
  /// already (who got there first keeps the place), the table cut to its
  /// size. The file is not written when the score does not get in.
  Added Add(std::string_view name, long points) const;

  /// How many scores the table keeps.
  size_t Size() const { return size_; }

 private:
  RecordFile file_;
  size_t size_;
};

/// Puts a score in its place in a table kept best first, as ScoreTable::Add
/// does in its file: the place from 1, or 0 when it is below the full table.
size_t PlaceScore(std::vector<Score>& scores, const Score& score, size_t size);

/// How ShowScores writes the table.
struct ScoreStyle {
  Colour place = kYellow;      ///< of "  1."
  Colour name = kLightCyan;    ///< of the names
  Colour points = kWhite;      ///< of the points
  size_t name_width = 30;      ///< the names' column; a longer name is cut
  /// Written instead of the table when it is empty.
  std::string empty = "Nobody has played yet.";
};

/// Writes the table where the cursor stands, a row a score: its place, the
/// name and the points in their columns ("  1. Jane Caller   70"), and the
/// colour before it is back afterwards. Names are written as text.
void ShowScores(const std::vector<Score>& scores, const ScoreStyle& style = {});

}  // namespace quipstack::kit
