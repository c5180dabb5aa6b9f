// The escape sequences in a terminal's stream of bytes, told apart one byte
// at a time for the machines below the seam that look into them: the UTF-8
// translator on the way out (the cursor moves, the clears and the colours)
// and the probe's reply parser on the way in (the cursor reports). The
// library's own ANSI interpreter (door/screen/) is above the seam and apart.
//
// A byte outside a sequence is text. ESC begins a sequence, and abandons
// one that has not ended; ESC '[' begins a control sequence, whose
// parameter bytes are kept (the first kKeptParams of them) until its final
// byte, 40h to 7Eh; ESC and any other byte is a two-byte escape. The parser
// holds no byte back: each one has gone to one of the callbacks of its
// table by the time Put returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc_codes.h"

namespace quipstack::pc {

// A control sequence that has just ended.
struct ControlSequence {
  std::string_view params;  // the bytes between ESC '[' and the final byte, as far as kept
  bool cut = false;         // more parameter bytes came than were kept
  uint8_t final_byte = 0;

  // The index-th number of the parameters, counted from 0; -1 when that
  // field is empty or missing. Digits past the fourth keep it at 9999.
  int Param(int index) const;
  // The fields the parameters hold (an empty list is one empty field).
  int ParamCount() const;
  // Whether the parameters are only numbers of at most four digits between
  // semicolons, all of them kept.
  bool OnlyNumbers() const;
};

class EscapeParser {
 public:
  // What the parser tells, each with the pointer Put was given.
  struct Callbacks {
    // A byte outside any sequence (ESC aside).
    void (*text)(void* user, uint8_t b);
    // A byte of a sequence that does not end it: the ESC that begins one,
    // the '[' of a control sequence and its parameters.
    void (*inside)(void* user, uint8_t b);
    // The second byte of a two-byte escape, which ends it.
    void (*escape)(void* user, uint8_t final_byte);
    // The final byte of a control sequence.
    void (*control)(void* user, const ControlSequence& sequence);
  };
  static constexpr int kKeptParams = 16;

  // One byte, told to the table's callbacks. The table is named where the
  // parser is used, so that a table whose definition is in sight there is
  // called directly: the caller's whole call passes this way, byte by byte.
  template <const Callbacks& kTable>
  void Put(uint8_t b, void* user);
  // Forgets a sequence under way: the next byte is taken outside any.
  void Reset() { state_ = State::kText; }

 private:
  enum class State { kText, kEscape, kControl } state_ = State::kText;
  char params_[kKeptParams] = {};
  int params_len_ = 0;
  bool cut_ = false;
};

template <const EscapeParser::Callbacks& kTable>
void EscapeParser::Put(uint8_t b, void* user) {
  if (b == kEsc) {
    // Also ends a sequence under way: the terminal abandons it too.
    state_ = State::kEscape;
    kTable.inside(user, b);
    return;
  }
  switch (state_) {
    case State::kText:
      kTable.text(user, b);
      return;
    case State::kEscape:
      if (b == '[') {
        state_ = State::kControl;
        params_len_ = 0;
        cut_ = false;
        kTable.inside(user, b);
      } else {
        state_ = State::kText;
        kTable.escape(user, b);
      }
      return;
    case State::kControl:
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kText;
        kTable.control(user, ControlSequence{std::string_view(params_, static_cast<size_t>(params_len_)), cut_, b});
        return;
      }
      if (params_len_ < kKeptParams) {
        params_[params_len_++] = static_cast<char>(b);
      } else {
        cut_ = true;
      }
      kTable.inside(user, b);
      return;
  }
}

}  // namespace quipstack::pc
