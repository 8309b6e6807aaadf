#pragma once

// Dates as day numbers and times of day as time values, both LONGs.
//
// A day number counts days so that 1 January 1801 is day 4; the valid range is 4 (1 January 1801) to 109211
// (31 December 2099). Every fourth year is a leap year except 1900. Day 0 means that no date is set.
// A time value is hundredths of a second since midnight plus 1: midnight is 1, noon 4320001, 23:59:59.99 is
// 8640000. Time 0 means that no time is set.

#include <cstdint>

#include "platform/clock.h"

namespace quillard::values {

constexpr std::int32_t kNoDate = 0;
constexpr std::int32_t kFirstDayNumber = 4;      // 1 January 1801
constexpr std::int32_t kLastDayNumber = 109211;  // 31 December 2099
constexpr std::int32_t kInvalidDate = -1;        // what day_number gives for a date that is not valid
constexpr std::int32_t kNoTime = 0;
constexpr std::int32_t kMidnight = 1;
constexpr std::int32_t kLastTimeValue = 8640000;  // 23:59:59.99
constexpr std::int32_t kInvalidTime = -1;         // what time_value gives for a time that is not valid

struct Date {
  int month = 0;
  int day = 0;
  int year = 0;
  friend constexpr bool operator==(const Date&, const Date&) = default;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  friend constexpr bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// Leap years of the valid range: every fourth year except 1900.
constexpr bool leap_year(int year) {
  return year % 4 == 0 && year != 1900;
}

// Days of a month (1-12) in a year; 0 for a month outside 1-12.
constexpr int month_length(int month, int year) {
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap_year(year) ? 29 : kLengths[month - 1];
}

constexpr bool valid_day_number(std::int32_t n) {
  return n >= kFirstDayNumber && n <= kLastDayNumber;
}

// The day number of a date, or kInvalidDate (-1). A year below 100 means 1900 + year (05 is 1905).
constexpr std::int32_t day_number(int month, int day, int year) {
  constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (year >= 0 && year < 100) year += 1900;
  if (year < 1801 || year > 2099 || month < 1 || month > 12 || day < 1 || day > month_length(month, year)) {
    return kInvalidDate;
  }
  std::int32_t n = (year - 1801) * 1461 / 4 + kDaysBefore[month - 1] + day + 3;
  if (year > 1900) --n;
  if (month > 2 && leap_year(year)) ++n;
  return n;
}

// Two-digit years typed into a date field. The plain rule takes a year below 100 as 1900 + year; a date field
// edited today takes it as the year with those last two digits in the hundred years from `base` on, so that a
// date of this century can be typed and a date shown with two digits reads back as itself. The base of a field
// edited today is fifty years before this year, kept so that the window stays inside 1801-2099.
constexpr int kPlainTwoDigitYearBase = 1900;

constexpr int expand_two_digit_year(int year, int base) {
  if (year < 0 || year >= 100) return year;
  int expanded = base - base % 100 + year;
  return expanded < base ? expanded + 100 : expanded;
}

constexpr int two_digit_year_base(int this_year) {
  int base = this_year - 50;
  return base < 1801 ? 1801 : base > 2000 ? 2000 : base;
}

// The date of a day number; month, day and year all 0 when the day number is not valid.
constexpr Date date_of(std::int32_t n) {
  if (!valid_day_number(n)) return {};
  std::int32_t k = n < 36528 ? n - 4 : n - 3;
  int year = 1801 + 4 * (k / 1461);
  int rest = k % 1461;
  if (rest == 1460) return {12, 31, year + 3};
  year += rest / 365;
  rest %= 365;
  int month = 1;
  while (rest >= month_length(month, year)) {
    rest -= month_length(month, year);
    ++month;
  }
  return {month, rest + 1, year};
}

constexpr bool valid_time_value(std::int32_t t) {
  return t >= kMidnight && t <= kLastTimeValue;
}

// The time value of a time of day, or kInvalidTime (-1) when a part is out of range.
constexpr std::int32_t time_value(int hour, int minute, int second = 0, int hundredths = 0) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
      hundredths > 99) {
    return kInvalidTime;
  }
  return hour * 360000 + minute * 6000 + second * 100 + hundredths + 1;
}

// The time of day of a time value; all 0 when the value is not valid.
constexpr TimeOfDay time_of(std::int32_t t) {
  if (!valid_time_value(t)) return {};
  std::int32_t h = t - 1;
  return {h / 360000, h / 6000 % 60, h / 100 % 60, h % 100};
}

// The day number of the system date (0 when the date lies outside 1801-2099).
std::int32_t today(platform::Clock& clock);
// The time value of the system time.
std::int32_t clock_time(platform::Clock& clock);
// The two-digit-year base of a date field edited now.
int two_digit_year_base(platform::Clock& clock);

}  // namespace quillard::values
