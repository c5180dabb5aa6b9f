/*
 * Turns bytes, names, digits and clock readings into the forms the door works with. Case mapping
 * rests on two parallel tables searched by FindIn: UpCaseChar and LowCaseChar carry a position
 * from one table to the other, and ProperName uses the same lookup to tell letters from word
 * breaks. The clock routines ask the PC through the pc layer, and TimeStamp takes its layout from
 * the shared Door state. ReadNumber leaves the parsing to ReadLongNumber and narrows the result.
 */
#include "door/setup/text_utils.h"

#include <cstring>

#include "door/setup/door_state.h"
#include "platform/pc.h"

namespace quipstack {

const uint8_t LowerLetters[53] = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
    's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 0x87, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x89, 0x8A,
    0x8B, 0x8C, 0x8D, 0x91, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6, 0xA7};

// Several accented letters share a plain capital, so 'A' occurs more than once. The plain alphabet
// must stay in front: FindIn stops at the first match, which turns 'A' back into 'a'.
const uint8_t UpperLetters[53] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
    'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 0x80, 0x9A, 0x90, 'A', 0x8E, 'A', 0x8F, 'E', 'E', 'E',
    'I', 'I', 'I', 0x92, 'O', 0x99, 'O', 'U', 'U', 'Y', 'A', 'I', 'O', 'U', 0xA5, 'A', 'O'};

const char* const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

namespace {

// The first position of ch in a table of 53, or -1.
int FindIn(const uint8_t* table, uint8_t ch) {
  const void* p = std::memchr(table, ch, 53);
  return p ? static_cast<int>(static_cast<const uint8_t*>(p) - table) : -1;
}

void AppendTwoDigits(Text& text, int value) {
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

}  // namespace

uint8_t UpCaseChar(uint8_t ch) {
  const int p = FindIn(LowerLetters, ch);
  return p < 0 ? ch : UpperLetters[p];
}

uint8_t LowCaseChar(uint8_t ch) {
  const int p = FindIn(UpperLetters, ch);
  return p < 0 ? ch : LowerLetters[p];
}

Text UpperTitle(const Text& text) {
  Text out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    out.Set(i, out[i] == '_' ? ' ' : UpCaseChar(out[i]));
  }
  return out;
}

Text ProperName(const Text& text) {
  Text out = text;
  bool word_start = true;
  bool after_m = false;
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = out[i];
    if (word_start) {
      c = UpCaseChar(c);
      // A blank, digit or sign leaves word_start set, so the capital waits for the first letter.
      if (FindIn(UpperLetters, c) >= 0) word_start = false;
      after_m = c == 'M';
    } else {
      if (FindIn(UpperLetters, c) >= 0) {
        c = LowCaseChar(c);
      } else if (FindIn(LowerLetters, c) < 0 && !(c >= '0' && c <= '9') && c != '\'') {
        // Digits and apostrophes do not end a word: "o'brien" becomes "O'brien".
        word_start = true;
      }
      // Mc and Mac names: the letter after the c is a capital too.
      if (after_m) {
        // c is already a small letter here, so "MCDONALD" and "MACDONALD" both restart after the
        // c; an a keeps after_m set for the next letter.
        if (c == 'c') word_start = true;
        if (c != 'a') after_m = false;
      }
    }
    out.Set(i, c);
  }
  return out;
}

Text RepeatChar(uint8_t ch, uint8_t count) {
  Text out;
  for (int i = 0; i < count; ++i) out += ch;
  return out;
}

int32_t DayHundredths() {
  pc::Machine& m = pc::TheMachine();
  // The tick interrupt could carry from the low word into the high one between the two reads; an
  // old low word of FFFF with the new high word would be about an hour off.
  m.DisableInterrupts();
  const uint16_t low = pc::PeekBiosWord(pc::kBiosTicksLow);
  const uint16_t high = pc::PeekBiosWord(pc::kBiosTicksHigh);
  m.EnableInterrupts();
  // Signed 32-bit arithmetic as the clock has always done it; the count stays
  // below 1,573,040 so the product fits.
  const int32_t ticks = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | low);
  // There are 18.2 ticks to a second, so 182 ticks give 1000 hundredths. Multiplying first keeps
  // the fraction that dividing first would lose.
  return ticks * 1000 / 182;
}

Text TimeStamp() {
  pc::Registers r;
  r.SetAH(0x2C);
  pc::Intr(pc::kDosVector, r);
  int hour = r.CH();
  const int minute = r.CL();
  const char* suffix = "";
  if (Door.TimeFormat != 1) {
    // The suffix is chosen before the hour is folded: 0 becomes 12am, 12 stays 12pm and 13 becomes
    // 01pm.
    suffix = hour < 12 ? "am" : "pm";
    if (hour == 0) hour = 12;
    else if (hour > 12) hour -= 12;
  }
  Text out;
  AppendTwoDigits(out, hour);
  out += Door.TimeSeparator;
  AppendTwoDigits(out, minute);
  out += suffix;

  pc::Registers d;
  d.SetAH(0x2A);
  pc::Intr(pc::kDosVector, d);
  const int weekday = d.AL();
  const int year = d.cx % 100;
  const int month = d.DH();
  const int day = d.DL();
  out += " on ";
  out += DayNames[weekday % 7];
  out += " ";
  int parts[3];
  switch (Door.DateOrder) {
    case 0:
      parts[0] = month, parts[1] = day, parts[2] = year;
      break;
    case 1:
      parts[0] = day, parts[1] = month, parts[2] = year;
      break;
    case 2:
      parts[0] = year, parts[1] = month, parts[2] = day;
      break;
    // Any other order ends the stamp after the weekday.
    default:
      return out;
  }
  AppendTwoDigits(out, parts[0]);
  out += Door.DateSeparator;
  AppendTwoDigits(out, parts[1]);
  out += Door.DateSeparator;
  AppendTwoDigits(out, parts[2]);
  return out;
}

Text UnscrambleText(const Text& text) {
  Text out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    // The step is its own inverse, so the same call also scrambles: 0x41 at position 1 becomes
    // 0xBF, and 0xBF there becomes 0x41.
    out.Set(i, static_cast<uint8_t>(~out[i] ^ static_cast<uint8_t>(i + 1)));
  }
  return out;
}

std::optional<int32_t> ReadLongNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Empty text, blanks alone, a lone sign or a lone '$' hold no digits and are refused.
  if (i == text.size()) return std::nullopt;
  // The magnitude may reach 2^31 for the most negative value.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checked after each digit, so value is at most 2^31 before the next multiplication and cannot
    // overflow 64 bits, however long the text.
    if (value > kLimit) return std::nullopt;
  }
  if (negative) value = -value;
  // 2147483648 passes the limit above and is refused here unless a minus sign made it the lowest
  // 32-bit value.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<int16_t> ReadNumber(std::string_view text) {
  const auto value = ReadLongNumber(text);
  if (!value) return std::nullopt;
  // Values beyond 16 bits wrap instead of failing: 65535 gives -1 and 70000 gives 4464.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(*value) & 0xFFFFu));
}

}  // namespace quipstack
