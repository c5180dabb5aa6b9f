/// @file
/// Records on a door's data file: one record a line, its fields apart by a
/// separator, read and changed under the file's lock as DataFile does, so
/// that the doors of every node share one file and no node's change is lost.
///
///   const kit::RecordFile votes("votes.dat");
///   votes.Update([&](std::vector<kit::Record>& records) {
///     records.push_back({caller, answer});
///     return true;
///   });
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data_file.h"

namespace quipstack::kit {

/// One line of the file, as its fields.
using Record = std::vector<std::string>;

/// How the file's lines are split into fields.
struct RecordFormat {
  char separator = '\t';  ///< between fields: a tab unless said
  /// Split into at most this many fields, the last taking the rest of the
  /// line, separators and all ("70 Jane Caller" with a blank and 2 fields
  /// is "70" and "Jane Caller"); 0: as many as there are.
  size_t fields = 0;
};

/// The records of a file's text: every line that is not empty, its line end
/// (a line feed, or a carriage return and a line feed) left out.
std::vector<Record> ReadRecords(std::string_view text, const RecordFormat& format = {});

/// The text of the records, one line each ending in a line feed. A field
/// cannot hold the line's end or (but for the last of a format with a count
/// of fields) the separator: each control character in a field is written
/// as a blank, and the separator where it would split the field as a blank
/// (an underscore where the separator is a blank), so what a caller typed
/// never makes a record of its own or moves a field.
std::string WriteRecords(const std::vector<Record>& records, const RecordFormat& format = {});

/// A data file of records.
class RecordFile {
 public:
  /// The file as DataFile finds it, and how its lines are split.
  explicit RecordFile(std::string name, RecordFormat format = {});

  /// Every record now; none when the file is not there yet; nothing when it
  /// is there but cannot be read.
  std::optional<std::vector<Record>> Read() const;

  /// Under the lock: reads the records, hands them to change, and when it
  /// gives true writes them as the whole new file. The result is
  /// DataFile::Update's: 0 or a DOS error number.
  int Update(const std::function<bool(std::vector<Record>& records)>& change, int timeout_ms = 10000) const;

  /// The data file underneath.
  const DataFile& File() const { return file_; }

 private:
  DataFile file_;
  RecordFormat format_;
};

}  // namespace quipstack::kit
