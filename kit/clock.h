/// @file
/// Today's date and the time of day from the PC's clock (DOS's own, so a
/// door's test sets them on the scripted PC), and a door's random numbers
/// from the library's one generator, which a test can seed.
#pragma once

#include <cstdint>
#include <string>

namespace quipstack::kit {

/// A moment of the PC's clock.
struct DateTime {
  int year = 1980;     ///< four digits
  int month = 1;       ///< 1 to 12
  int day = 1;         ///< 1 to 31
  int weekday = 2;     ///< 0 Sunday to 6 Saturday
  int hour = 0;        ///< 0 to 23
  int minute = 0;      ///< 0 to 59
  int second = 0;      ///< 0 to 59
  int hundredths = 0;  ///< 0 to 99
  /// The same moment.
  bool operator==(const DateTime&) const = default;
};

/// The date and time now, read from DOS (the date and the time of day, each
/// in one call; read again when the date turned over between them).
DateTime Now();

/// The date as the country writes it (DOS's country information: month,
/// day and year in their order, with the country's separator) and the year
/// in four digits: "03-14-1995".
std::string DateText(const DateTime& when);

/// The time of day as the country writes it: "21:05" on a 24-hour clock,
/// "09:05pm" on a 12-hour one.
std::string TimeText(const DateTime& when);

/// The weekday's name: "Tuesday".
std::string WeekdayName(const DateTime& when);

/// A number from low to high, both included (low when high is below it),
/// from the library's generator: seeded from the clock at start-up, so every
/// call differs; a test fixes it with ScriptedCall::Seed or SeedRandom.
long RandomBetween(long low, long high);

}  // namespace quipstack::kit
