// What a sync takes from the hub's answers. A hub (or whoever answers in
// its place) may send anything: every answer is read here, checked for its
// columns, its rows and each value before any of it is used, and held to
// bounds while it arrives, so that a hostile answer ends the exchange with
// a clear error instead of a crash or a wall of junk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/hub/hub_link.h"

namespace hub {

using Rows = std::vector<std::vector<std::string>>;

// The hub keeps at most this many characters of a line; a character of
// UTF-8 takes at most four bytes.
inline constexpr size_t kLongestHubText = 1000;
inline constexpr size_t kLongestHubTextBytes = 4 * kLongestHubText;

// What an answer may hold at most, checked row by row as it comes: more
// rows, more columns, a longer value or more bytes in all, and the answer
// is refused before the rest is read.
struct AnswerBounds {
  size_t rows = 0;
  size_t columns = 0;
  size_t value_bytes = 0;
  size_t total_bytes = 0;
};
// Why one more row breaks the bounds (empty when it does not), given the
// rows and bytes already taken.
std::string BeyondBounds(const AnswerBounds& bounds, size_t rows_before, size_t bytes_before, size_t columns,
                         size_t row_bytes, size_t longest_value);

// Who the hub says this connection is: its user, the BBS that user may
// write as (empty for none), and how many lines it may still add now.
struct HubIdentity {
  std::string user;
  std::string bbs;
  size_t lines_left = 0;
};
// A statement that asks for no rows (BEGIN, SET, INSERT, LISTEN): its
// answer is its outcome alone.
inline constexpr AnswerBounds kNoRowsBounds{0, 0, 0, 0};

inline constexpr AnswerBounds kIdentityBounds{1, 3, 128, 512};
bool ReadIdentity(const Rows& rows, HubIdentity& identity, std::string& error);

// The hub's signature: its newest number with the count of lines near it
// ("newest:count"), its last moderation, and how many writers were at work
// at the snapshot (settled when none was).
inline constexpr AnswerBounds kSignatureBounds{1, 3, 32, 96};
bool ReadSignature(const Rows& rows, std::string& signature, bool& settled, std::string& error);

// The newest shown lines, newest first as asked for (number, id, origin,
// text), at most `newest` of them; given back oldest first.
AnswerBounds LinesBounds(size_t newest);
bool ReadLines(const Rows& rows, size_t newest, std::vector<HubLine>& lines, std::string& error);

// The hub's newest lines for its moderator (number, id, origin, hidden,
// time added, text), newest first.
struct ModeratedLine {
  HubLine line;
  bool hidden = false;
  std::string added;
};
AnswerBounds ModeratedBounds(size_t count);
bool ReadModeratedLines(const Rows& rows, size_t count, std::vector<ModeratedLine>& lines, std::string& error);

// A text from the hub (an error message, say) for the sysop's terminal:
// UTF-8 as it is, each control code shown as text ("^[" for Esc, "\x9B" for
// a C1 code or a byte that is no UTF-8), cut after `longest` bytes.
std::string VisibleText(std::string_view text, size_t longest = 2000);

}  // namespace hub
