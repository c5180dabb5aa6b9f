/*
 * Names keys, compares callers' names and reads whole numbers, keeping no state between calls.
 * Names and numbers are both trimmed first, of spaces only: a tab at either end stays and counts.
 */
#include "kit/text.h"

#include <charconv>

#include "door/setup/text_utils.h"
#include "platform/pc_codes.h"

namespace quipstack::kit {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
using pc::kEsc;
constexpr uint8_t kDelete = 127;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The name's letters upper-cased, one blank between its words.
std::string NameKey(std::string_view name) {
  std::string key;
  bool blank = false;
  for (const char c : Trimmed(name)) {
    if (c == ' ') {
      blank = true;
      continue;
    }
    // A blank is written only when another letter follows it, so a run of them leaves one.
    if (blank) key += ' ';
    blank = false;
    key += static_cast<char>(UpCaseChar(static_cast<uint8_t>(c)));
  }
  return key;
}

}  // namespace

std::string KeyText(uint8_t key) {
  switch (key) {
    case 0: return "";
    case kBackspace: return "Backspace";
    case kTab: return "Tab";
    case kEnter: return "Enter";
    case kEsc: return "Esc";
    case ' ': return "Space";
    case kDelete: return "Del";
    default: break;
  }
  // Keys 1 to 31 count up from 'A': 24 gives 'A' + 23, "Ctrl-X". The keys named above never get
  // here.
  if (key < 32) return std::string("Ctrl-") + static_cast<char>('A' + key - 1);
  return std::string(1, static_cast<char>(key));
}

bool SameName(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

std::optional<long> ParseNumber(std::string_view text) {
  text = Trimmed(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes a minus but no plus, hence the plus removed above; without this check "+-5"
  // would read as -5.
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Stopping before the end means other text follows, as in "12x"; a number too large shows in ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace quipstack::kit
