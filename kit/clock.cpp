/*
 * Reads the clock through DOS interrupts, turns it into text and draws random numbers. Now fills a
 * DateTime from two separate calls, date then time, and guards the join at midnight. The text
 * functions take order, separators and hour format from Door on each call.
 */
#include "kit/clock.h"

#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/pc.h"

namespace quipstack::kit {

namespace {

constexpr uint8_t kDosGetDate = 0x2A;
constexpr uint8_t kDosGetTime = 0x2C;

std::string TwoDigits(int n) {
  // Keeps the last two digits: 7 gives "07", 123 gives "23".
  std::string text = std::to_string(n % 100);
  return text.size() < 2 ? "0" + text : text;
}

DateTime ReadDate() {
  pc::Registers r;
  r.SetAH(kDosGetDate);
  pc::Intr(pc::kDosVector, r);
  DateTime when;
  when.year = r.cx;
  when.month = r.DH();
  when.day = r.DL();
  when.weekday = r.AL();
  return when;
}

}  // namespace

DateTime Now() {
  DateTime when = ReadDate();
  pc::Registers t;
  t.SetAH(kDosGetTime);
  pc::Intr(pc::kDosVector, t);
  // Just after midnight the date read first is the day before: read again.
  if (t.CH() == 0 && t.CL() == 0) {
    const DateTime again = ReadDate();
    // Neighbouring days never share a day number, so this test is enough. The whole date is
    // replaced: 31 December becomes 1 January with its new year and weekday.
    if (again.day != when.day) when = again;
  }
  when.hour = t.CH();
  when.minute = t.CL();
  when.second = t.DH();
  when.hundredths = t.DL();
  return when;
}

std::string DateText(const DateTime& when) {
  const char separator = static_cast<char>(Door.DateSeparator);
  const std::string year = std::to_string(when.year);
  const std::string month = TwoDigits(when.month);
  const std::string day = TwoDigits(when.day);
  switch (Door.DateOrder) {
    case 1: return day + separator + month + separator + year;
    case 2: return year + separator + month + separator + day;
    default: return month + separator + day + separator + year;
  }
}

std::string TimeText(const DateTime& when) {
  const char separator = static_cast<char>(Door.TimeSeparator);
  if (Door.TimeFormat == 1) return TwoDigits(when.hour) + separator + TwoDigits(when.minute);
  int hour = when.hour % 12;
  // With a colon as separator, 00:05 reads 12:05am, 12:05 reads 12:05pm and 13:05 reads 01:05pm.
  if (hour == 0) hour = 12;
  return TwoDigits(hour) + separator + TwoDigits(when.minute) + (when.hour < 12 ? "am" : "pm");
}

// Wraps a number outside 0 to 6 into the week: -1 gives 6, 7 gives 0.
std::string WeekdayName(const DateTime& when) { return DayNames[((when.weekday % 7) + 7) % 7]; }

long RandomBetween(long low, long high) {
  // Equal or reversed bounds give low without a draw.
  if (high <= low) return low;
  // Counted without a sign, so the widest span does not overflow (it wraps
  // to 0: every value).
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high)) - static_cast<uint64_t>(static_cast<int64_t>(low)) + 1;
  uint64_t drawn = 0;
  if (span != 0 && span <= UINT32_MAX) {
    drawn = RandomBelow(static_cast<uint32_t>(span));
  } else {
    // The generator gives 32 bits at a time: a wider span takes two.
    drawn = (static_cast<uint64_t>(RandomBelow(UINT32_MAX)) << 32) | RandomBelow(UINT32_MAX);
    if (span != 0) drawn %= span;
  }
  // Added unsigned as well, so a negative low works: for -5 to 5 the span is 11, and a draw of 10
  // lands on 5.
  return static_cast<long>(static_cast<uint64_t>(static_cast<int64_t>(low)) + drawn);
}

}  // namespace quipstack::kit
