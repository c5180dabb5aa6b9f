/*
 * Reads the numbers out of a control sequence's kept parameter bytes, scanning the text afresh at
 * each call.
 */
#include "platform/terminal/escape_parser.h"

#include <algorithm>


namespace quipstack::pc {

namespace {

constexpr int kMostDigits = 4;
constexpr int kLargestParam = 9999;

}  // namespace

int ControlSequence::Param(int index) const {
  int field = 0;
  int value = -1;
  for (const char c : params) {
    if (c == ';') {
      if (field == index) return value;
      ++field;
      value = -1;
    } else if (c >= '0' && c <= '9' && field == index) {
      // Clamped at each digit, so a long run cannot overflow: 12345 goes from 1234 to 9999.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), kLargestParam);
    }
  }
  return field == index ? value : -1;
}

int ControlSequence::ParamCount() const {
  return 1 + static_cast<int>(std::count(params.begin(), params.end(), ';'));
}

// Empty fields pass, even an empty list, so whoever needs values must also check Param.
bool ControlSequence::OnlyNumbers() const {
  if (cut) return false;
  int digits = 0;
  for (const char c : params) {
    if (c == ';') {
      digits = 0;
    } else if (c < '0' || c > '9' || ++digits > kMostDigits) {
      return false;
    }
  }
  return true;
}

}  // namespace quipstack::pc
