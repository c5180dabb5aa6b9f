#include "platform/terminal/escape_parser.h"

#include <algorithm>

#include "platform/pc_codes.h"

namespace pc {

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
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), kLargestParam);
    }
  }
  return field == index ? value : -1;
}

int ControlSequence::ParamCount() const {
  return 1 + static_cast<int>(std::count(params.begin(), params.end(), ';'));
}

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

void EscapeParser::Put(uint8_t b, void* user) {
  if (b == kEsc) {
    // Also ends a sequence under way: the terminal abandons it too.
    state_ = State::kEscape;
    callbacks_->inside(user, b);
    return;
  }
  switch (state_) {
    case State::kText:
      callbacks_->text(user, b);
      return;
    case State::kEscape:
      if (b == '[') {
        state_ = State::kControl;
        params_len_ = 0;
        cut_ = false;
        callbacks_->inside(user, b);
      } else {
        state_ = State::kText;
        callbacks_->escape(user, b);
      }
      return;
    case State::kControl:
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kText;
        const ControlSequence sequence{std::string_view(params_, static_cast<size_t>(params_len_)), cut_, b};
        callbacks_->control(user, sequence);
        return;
      }
      if (params_len_ < kKeptParams) {
        params_[params_len_++] = static_cast<char>(b);
      } else {
        cut_ = true;
      }
      callbacks_->inside(user, b);
      return;
  }
}

}  // namespace pc
