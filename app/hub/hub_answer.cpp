/*
 * Turns the raw text rows of a hub's answers into checked values, or into an error that says what
 * was wrong with them. BeyondBounds is asked about each row while an answer is still arriving; the
 * Read functions then take the collected rows, test their shape with Shaped and only then index
 * into columns. Both readers of lines pass every row through ReadLine, carrying the number of the
 * row before so that the order is checked too. Hub values quoted in an error go through
 * VisibleText, except a line number that has already been read as digits. Nothing here keeps state
 * between calls.
 */
#include "app/hub/hub_answer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "app/hub/hub_text.h"

namespace hub {

namespace {

bool IsLineId(std::string_view id) {
  if (id.size() < 8 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A whole decimal number from `least` up, as PostgreSQL writes a bigint.
bool ReadNumber(std::string_view text, int64_t least, int64_t& value) {
  // Nineteen digits are the most an int64_t can need, and from_chars reports those that still
  // overflow. A minus sign does parse, so "-5" is turned away by `least`, and "12x" because
  // parsing stops before its end. `value` may have been written even when the result is false.
  if (text.empty() || text.size() > 19) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= least && text[0] != '+';
}

// Characters of UTF-8 text, a byte that is no UTF-8 counting as one.
size_t Characters(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Returns false in every case, so that a reader can set the error and leave in one statement.
bool Refuse(std::string& error, const std::string& why) {
  error = "the hub's answer cannot be used: " + why;
  return false;
}

// No rows at all pass this test; a reader that needs one must check for it itself. Once it returns
// true, each row can be indexed up to `columns` - 1.
bool Shaped(const Rows& rows, size_t most_rows, size_t columns, const char* what, std::string& error) {
  if (rows.size() > most_rows) {
    return Refuse(error, std::string(what) + " came as " + std::to_string(rows.size()) + " rows, not at most " +
                             std::to_string(most_rows));
  }
  for (const auto& row : rows) {
    if (row.size() != columns) {
      return Refuse(error, std::string(what) + " came with " + std::to_string(row.size()) + " columns, not " +
                               std::to_string(columns));
    }
  }
  return true;
}

// The checks every line from the hub passes; `after` is the number of the
// line before it in the answer (0 for the first), which is newer.
bool ReadLine(const std::vector<std::string>& row, int64_t after, HubLine& line, std::string& error) {
  if (!ReadNumber(row[0], 1, line.number)) return Refuse(error, "a line's number is " + VisibleText(row[0], 40));
  // Numbers start at 1, which leaves 0 free to mean "no line before". Numbers 9, 7, 7 fail at the
  // third row, since an equal number is refused like a larger one.
  if (after != 0 && line.number >= after) return Refuse(error, "the lines are not newest first, each once");
  if (!IsLineId(row[1])) return Refuse(error, "line " + row[0] + " has the id " + VisibleText(row[1], 80));
  if (!IsBbsName(row[2])) return Refuse(error, "line " + row[0] + " comes from " + VisibleText(row[2], 40));
  // The byte limit is needed besides the character count, because bytes 80 to BF add nothing to
  // that count.
  if (row[3].size() > kLongestHubTextBytes || Characters(row[3]) > kLongestHubText) {
    return Refuse(error, "line " + row[0] + " is longer than the hub's " + std::to_string(kLongestHubText) +
                             " characters");
  }
  line.id = row[1];
  line.origin = row[2];
  line.text = row[3];
  return true;
}

}  // namespace

std::string BeyondBounds(const AnswerBounds& bounds, size_t rows_before, size_t bytes_before, size_t columns,
                         size_t row_bytes, size_t longest_value) {
  if (rows_before + 1 > bounds.rows) return "more than the " + std::to_string(bounds.rows) + " rows asked for";
  if (columns != bounds.columns) {
    return std::to_string(columns) + " columns where " + std::to_string(bounds.columns) + " were asked for";
  }
  if (longest_value > bounds.value_bytes) {
    return "a value of more than " + std::to_string(bounds.value_bytes) + " bytes";
  }
  // The row at hand is counted before it is taken, so a total exactly at the limit still passes.
  if (bytes_before + row_bytes > bounds.total_bytes) {
    return "more than " + std::to_string(bounds.total_bytes) + " bytes in all";
  }
  return {};
}

bool ReadIdentity(const Rows& rows, HubIdentity& identity, std::string& error) {
  if (!Shaped(rows, 1, 3, "who this user is", error)) return false;
  if (rows.empty()) return Refuse(error, "no row said who this user is");
  const auto& row = rows[0];
  int64_t left = 0;
  if (row[0].empty() || row[0].size() > 63) return Refuse(error, "the user's name is " + VisibleText(row[0], 80));
  if (!row[1].empty() && !IsBbsName(row[1])) return Refuse(error, "the user's BBS is " + VisibleText(row[1], 40));
  // A user without a BBS has its third column left unread and gets 0 lines left.
  if (!row[1].empty() && !ReadNumber(row[2], 0, left)) {
    return Refuse(error, "the lines left are " + VisibleText(row[2], 40));
  }
  identity.user = row[0];
  identity.bbs = row[1];
  identity.lines_left = static_cast<size_t>(left);
  return true;
}

bool ReadSignature(const Rows& rows, std::string& signature, bool& settled, std::string& error) {
  if (!Shaped(rows, 1, 3, "the hub's state", error)) return false;
  if (rows.empty()) return Refuse(error, "no row gave the hub's state");
  int64_t newest = 0, recent = 0, moderated = 0, writers = 0;
  const std::string& first = rows[0][0];
  const size_t colon = first.find(':');
  // The missing colon must be tested first: the substr calls after it rely on a real position.
  if (colon == std::string::npos || !ReadNumber(std::string_view(first).substr(0, colon), 0, newest) ||
      !ReadNumber(std::string_view(first).substr(colon + 1), 0, recent) || !ReadNumber(rows[0][1], 0, moderated) ||
      !ReadNumber(rows[0][2], 0, writers)) {
    return Refuse(error, "the hub's state is " + VisibleText(rows[0][0], 40) + " " + VisibleText(rows[0][1], 40) +
                             " " + VisibleText(rows[0][2], 40));
  }
  // An unsettled signature is kept as such: the next one, settled or not,
  // never equals it.
  settled = writers == 0;
  // Built again from the parsed numbers: "1200:87" with moderation 5 gives "1200:87:5", or
  // "1200:87:5:?" while a writer is at work.
  signature = std::to_string(newest) + ":" + std::to_string(recent) + ":" + std::to_string(moderated) +
              (settled ? "" : ":?");
  return true;
}

AnswerBounds LinesBounds(size_t newest) {
  // The widest row ReadLine accepts: up to 19 digits of number, an id of 64, then the longest name
  // and text.
  const size_t row = 20 + 64 + kLongestBbsName + kLongestHubTextBytes;
  return AnswerBounds{newest, 4, kLongestHubTextBytes, newest * row};
}

bool ReadLines(const Rows& rows, size_t newest, std::vector<HubLine>& lines, std::string& error) {
  lines.clear();
  if (!Shaped(rows, newest, 4, "the lines", error)) return false;
  // Filled apart from `lines`, so that a refusal halfway leaves the caller's list empty.
  std::vector<HubLine> read(rows.size());
  int64_t after = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!ReadLine(rows[i], after, read[i], error)) return false;
    after = read[i].number;
  }
  // Turns the order round: 9, 7, 4 from the hub become 4, 7, 9.
  lines.assign(std::make_move_iterator(read.rbegin()), std::make_move_iterator(read.rend()));
  return true;
}

AnswerBounds ModeratedBounds(size_t count) {
  // As in LinesBounds, plus 6 bytes for the word "hidden" and 32 for the time, the same limit
  // ReadModeratedLines sets.
  const size_t row = 20 + 64 + kLongestBbsName + 6 + 32 + kLongestHubTextBytes;
  return AnswerBounds{count, 6, kLongestHubTextBytes, count * row};
}

bool ReadModeratedLines(const Rows& rows, size_t count, std::vector<ModeratedLine>& lines, std::string& error) {
  lines.clear();
  if (!Shaped(rows, count, 6, "the lines", error)) return false;
  int64_t after = 0;
  for (const auto& row : rows) {
    ModeratedLine m;
    // The text is the sixth column here, so the row is rearranged into the order ReadLine expects.
    if (!ReadLine({row[0], row[1], row[2], row[5]}, after, m.line, error)) return false;
    if (row[3] != "hidden" && !row[3].empty()) return Refuse(error, "a line is " + VisibleText(row[3], 40));
    if (row[4].size() > 32) return Refuse(error, "a line was added at " + VisibleText(row[4], 40));
    after = m.line.number;
    m.hidden = row[3] == "hidden";
    m.added = VisibleText(row[4]);
    // Lines are added as they pass, so after a refusal `lines` may hold the earlier ones; go by
    // the return value.
    lines.push_back(std::move(m));
  }
  return true;
}

std::string VisibleText(std::string_view text, size_t longest) {
  std::string out;
  size_t i = 0;
  // The length is tested before each character and none is split, so with `longest` 40 and 39
  // bytes written, a four-byte character still makes 43, before the "..." that marks a cut.
  for (; i < text.size() && out.size() < longest; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      // Adding 0x40 gives the caret letter: Esc, 0x1B, becomes 0x5B, "[".
      out += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A whole UTF-8 sequence stays as it is, unless it is a C1 code.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // Lead bytes C0, C1 and F5 upwards never occur in valid UTF-8. A sequence cut short by the end
    // of the text fails here too, and its bytes are then shown one by one as hex.
    bool whole = length != 0 && c < 0xF5 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
      out.append(text.substr(i, length));
      i += length - 1;
      continue;
    }
    char hex[8];
    const unsigned code = whole ? static_cast<unsigned char>(text[i + 1]) : c;  // C1: its code point
    std::snprintf(hex, sizeof hex, "\\x%02X", code);
    out += hex;
    // A C1 code took two bytes, C2 9B for "\x9B", so the second is skipped as well.
    if (whole) ++i;
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace hub
