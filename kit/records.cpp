/*
 * Turns a file's text into records and back, so that a change works on fields while the data file
 * underneath does the locking and writing. Reading drops empty lines and splits the others;
 * writing replaces characters in the fields that would upset that split. An update does both
 * inside one call of the data file.
 */
#include "kit/records.h"

#include <utility>

namespace quipstack::kit {

namespace {

Record SplitLine(std::string_view line, const RecordFormat& format) {
  Record record;
  for (;;) {
    // One field short of the count, the rest is taken whole: with a blank and 2 fields, "70 Jane
    // Caller" gives "70", then "Jane Caller". Too few separators give fewer fields, so users of a
    // record must check its size.
    const bool last = format.fields != 0 && record.size() + 1 == format.fields;
    const size_t end = last ? std::string_view::npos : line.find(format.separator);
    if (end == std::string_view::npos) {
      record.emplace_back(line);
      return record;
    }
    record.emplace_back(line.substr(0, end));
    line.remove_prefix(end + 1);
  }
}

// The field as it can stand in its line.
std::string FieldText(std::string_view field, char separator, bool may_hold_separator) {
  std::string text(field);
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Comes before the separator check: where the separator is a blank, a tab becomes a blank and
    // then an underscore.
    if (b < 32 || b == 127) c = ' ';
    // A blank would be the separator itself where that is a blank.
    if (c == separator && !may_hold_separator) c = separator == ' ' ? '_' : ' ';
  }
  return text;
}

}  // namespace

std::vector<Record> ReadRecords(std::string_view text, const RecordFormat& format) {
  std::vector<Record> records;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line without a line feed has end at the text's size, and end + 1 would go past it.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) records.push_back(SplitLine(line, format));
  }
  return records;
}

std::string WriteRecords(const std::vector<Record>& records, const RecordFormat& format) {
  std::string text;
  for (const Record& record : records) {
    for (size_t i = 0; i < record.size(); ++i) {
      if (i > 0) text += format.separator;
      const bool last_of_counted = format.fields != 0 && i + 1 == format.fields;
      text += FieldText(record[i], format.separator, last_of_counted);
    }
    text += '\n';
  }
  return text;
}

RecordFile::RecordFile(std::string name, RecordFormat format) : file_(std::move(name)), format_(format) {}

std::optional<std::vector<Record>> RecordFile::Read() const {
  const std::optional<std::string> text = file_.Read();
  if (!text) return std::nullopt;
  return ReadRecords(*text, format_);
}

int RecordFile::Update(const std::function<bool(std::vector<Record>& records)>& change, int timeout_ms) const {
  return file_.Update(
      [&](std::string& text) {
        std::vector<Record> records = ReadRecords(text, format_);
        if (!change(records)) return false;
        // The whole text is rebuilt from the records, so empty lines it held are gone afterwards.
        text = WriteRecords(records, format_);
        return true;
      },
      timeout_ms);
}

}  // namespace quipstack::kit
