/*
 * Checks the conversions between calendar dates or clock times and the single numbers that stand
 * for them. Dates are tested against fixed pairs first; a walk from 1801 to 2099 then shows that
 * the numbers run without gaps and convert back. Times count hundredths of a second from 1 at
 * midnight, so 0 is no time. The clock tests send a fake clock's readings through the same
 * conversions.
 */
#include "values/dates.h"

#include <gtest/gtest.h>

namespace quillard::values {
namespace {

TEST(DayNumber, KnownDates) {
  struct Case {
    int month, day, year;
    std::int32_t n;
  };
  // 1/1/1801 is day 4. The 99 years to 1/1/1900 hold 99 * 365 + 24 leap days = 36159 days, which
  // gives 36163. 1900 is no leap year, so 2/28 and 3/1 are neighbours, 36221 and 36222.
  const Case cases[] = {
      {1, 1, 1801, 4},      {12, 31, 1800, kInvalidDate}, {1, 1, 1900, 36163},    {2, 28, 1900, 36221},
      {3, 1, 1900, 36222},  {12, 31, 1900, 36527},        {1, 1, 1901, 36528},    {1, 1, 2000, 72687},
      {2, 29, 2000, 72746}, {3, 1, 2000, 72747},          {12, 31, 2099, 109211}, {1, 1, 2100, kInvalidDate},
      {2, 29, 1804, 1158},  {3, 1, 1804, 1159},           {12, 31, 1804, 1464},   {1, 1, 1805, 1465},
      {3, 5, 1991, 69463},  {9, 21, 1990, 69298},         {12, 31, 1999, 72686},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_number(c.month, c.day, c.year), c.n) << c.month << "/" << c.day << "/" << c.year;
    if (c.n != kInvalidDate) {
      EXPECT_EQ(date_of(c.n), (Date{c.month, c.day, c.year})) << c.n;
    }
  }
}

TEST(DayNumber, InvalidDatesAndTwoDigitYears) {
  struct Case {
    int month, day, year;
    std::int32_t n;
  };
  // Years 0 to 99 mean 1900 to 1999, so year 0 is 1900 and not 2000. Year 100 is already refused.
  const Case cases[] = {
      {2, 29, 0, kInvalidDate},  // 1900 has no 29 February
      {2, 29, 1900, kInvalidDate},
      {2, 29, 2000, 72746},
      {1, 1, 5, day_number(1, 1, 1905)},
      {1, 1, 99, day_number(1, 1, 1999)},
      {1, 1, 0, 36163},
      {2, 30, 91, kInvalidDate},
      {4, 31, 1991, kInvalidDate},
      {0, 1, 1991, kInvalidDate},
      {13, 1, 1991, kInvalidDate},
      {1, 0, 1991, kInvalidDate},
      {1, 32, 1991, kInvalidDate},
      {1, 1, -5, kInvalidDate},
      {1, 1, 100, kInvalidDate},
      {1, 1, 1800, kInvalidDate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_number(c.month, c.day, c.year), c.n) << c.month << "/" << c.day << "/" << c.year;
  }
  // 36163 + 5 * 365 + 1 leap day in 1904 = 37989. The literal is needed because the table row for
  // year 5 takes its expected value from day_number itself.
  EXPECT_EQ(day_number(1, 1, 5), 37989);
}

TEST(DayNumber, InvalidNumbersGiveNoDate) {
  for (std::int32_t n : {-1, 0, 1, 3, 109212, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(date_of(n), (Date{0, 0, 0})) << n;
  }
}

TEST(DayNumber, EveryDayOfTheRangeRoundTrips) {
  // Rises by one per calendar day, so a gap or a repeated number fails at the day where it occurs.
  std::int32_t expected = kFirstDayNumber;
  for (int year = 1801; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= month_length(month, year); ++day) {
        ASSERT_EQ(day_number(month, day, year), expected) << month << "/" << day << "/" << year;
        ASSERT_EQ(date_of(expected), (Date{month, day, year})) << expected;
        ++expected;
      }
    }
  }
  EXPECT_EQ(expected, kLastDayNumber + 1);
}

TEST(DayNumber, CompileTimeUse) {
  // Evaluated while compiling: a wrong result, or a function that is no longer constexpr, stops
  // the build.
  static_assert(day_number(1, 1, 2000) == 72687);
  static_assert(date_of(36222) == Date{3, 1, 1900});
  static_assert(!leap_year(1900) && leap_year(2000) && leap_year(1804) && !leap_year(1999));
}

TEST(TimeValue, Table) {
  struct Case {
    int h, m, s, hh;
    std::int32_t t;
  };
  // Noon is 12 * 360000 hundredths plus 1 = 4320001.
  const Case cases[] = {
      {0, 0, 0, 0, 1},
      {0, 0, 1, 0, 101},
      {12, 0, 0, 0, 4320001},
      {23, 59, 59, 99, 8640000},
      {24, 0, 0, 0, kInvalidTime},
      {0, 60, 0, 0, kInvalidTime},
      {0, 0, 60, 0, kInvalidTime},
      {0, 0, 0, 100, kInvalidTime},
      {-1, 0, 0, 0, kInvalidTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_value(c.h, c.m, c.s, c.hh), c.t) << c.h << ":" << c.m << ":" << c.s << "." << c.hh;
    if (c.t != kInvalidTime) {
      EXPECT_EQ(time_of(c.t), (TimeOfDay{c.h, c.m, c.s, c.hh}));
    }
  }
  for (std::int32_t t : {0, -5, 8640001})
    EXPECT_EQ(time_of(t), TimeOfDay{}) << t;
}

TEST(Clock, TodayAndClockComeFromTheClock) {
  platform::FakeClock clock({1991, 3, 5, 14, 45, 30, 25});
  EXPECT_EQ(today(clock), day_number(3, 5, 1991));
  EXPECT_EQ(clock_time(clock), 14 * 360000 + 45 * 6000 + 30 * 100 + 25 + 1);
  clock.set({2000, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(today(clock), 72687);
  EXPECT_EQ(clock_time(clock), kMidnight);
  clock.set({1999, 12, 31, 23, 59, 59, 99});
  EXPECT_EQ(clock_time(clock), kLastTimeValue);
  clock.advance_ms(10);  // past midnight: the next day
  EXPECT_EQ(today(clock), 72687);
  EXPECT_EQ(clock_time(clock), kMidnight);
}

TEST(Clock, DatesOutsideTheRangeGiveNoDate) {
  platform::FakeClock clock({2100, 1, 1, 12, 0, 0, 0});
  EXPECT_EQ(today(clock), kNoDate);
  clock.set({2024, 6, 30, 23, 59, 60, 0});  // a leap second
  // time_value refuses second 60, but clock_time holds it at the last value of the day instead of
  // giving no time.
  EXPECT_EQ(clock_time(clock), kLastTimeValue);
}

}  // namespace
}  // namespace quillard::values
