#include "platform/clock.h"

#include <gtest/gtest.h>

namespace quillard::platform {
namespace {

TEST(FakeClock, AdvancesAcrossMidnightAndMonthEnds) {
  struct Case {
    DateTime start;
    std::int64_t ms;
    DateTime expected;
  };
  const Case cases[] = {
      {{1991, 10, 21, 23, 59, 59, 99}, 10, {1991, 10, 22, 0, 0, 0, 0}},
      {{1991, 12, 31, 23, 59, 59, 0}, 1000, {1992, 1, 1, 0, 0, 0, 0}},
      {{1992, 2, 28, 12, 0, 0, 0}, 24LL * 3600 * 1000, {1992, 2, 29, 12, 0, 0, 0}},
      {{1900, 2, 28, 12, 0, 0, 0}, 24LL * 3600 * 1000, {1900, 3, 1, 12, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.start);
    clock.advance_ms(c.ms);
    DateTime t = clock.now();
    EXPECT_EQ(t.year, c.expected.year);
    EXPECT_EQ(t.month, c.expected.month);
    EXPECT_EQ(t.day, c.expected.day);
    EXPECT_EQ(t.hour, c.expected.hour);
    EXPECT_EQ(t.minute, c.expected.minute);
    EXPECT_EQ(t.second, c.expected.second);
    EXPECT_EQ(t.hundredths, c.expected.hundredths);
  }
}

TEST(FakeClock, KeepsMillisecondsBelowTheHundredth) {
  FakeClock clock({1991, 10, 21, 9, 0, 0, 0});
  for (int i = 0; i < 25; ++i) clock.advance_ms(1);
  EXPECT_EQ(clock.now().hundredths, 2);
  EXPECT_EQ(clock.monotonic_ms(), 25);
}

TEST(Clock, TicksRunAtEighteenPointTwoASecond) {
  FakeClock clock;
  clock.advance_ms(10'000);
  EXPECT_EQ(clock.ticks(), 182);
  clock.advance_ms(50'000);
  EXPECT_EQ(clock.ticks(), 1092);  // one minute
}

}  // namespace
}  // namespace quillard::platform

namespace quillard::platform {
namespace {

TEST(Clock, TodayIsTheDayNumberOfTheDate) {
  struct Case {
    DateTime date;
    std::int32_t day;
  };
  const Case cases[] = {
      {{1801, 1, 1}, 4},        {{1900, 1, 1}, 36163},    {{1900, 2, 28}, 36221}, {{1900, 3, 1}, 36222},
      {{1901, 1, 1}, 36528},    {{2000, 1, 1}, 72687},    {{2000, 2, 29}, 72746}, {{2099, 12, 31}, 109211},
      {{1991, 10, 21}, 69693},  {{1800, 12, 31}, -1},     {{2100, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.date);
    EXPECT_EQ(today(clock), c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
  EXPECT_EQ(day_number(0, 2, 29), -1);  // 2/29/00 is 1900, which has no 29 February
  EXPECT_EQ(day_number(5, 1, 1), day_number(1905, 1, 1));
  EXPECT_EQ(day_number(1991, 13, 1), -1);
  EXPECT_EQ(day_number(1991, 4, 31), -1);
}

TEST(Clock, ClockIsTheTimeValueOfTheTimeOfDay) {
  struct Case {
    DateTime time;
    std::int32_t value;
  };
  const Case cases[] = {
      {{1991, 10, 21, 0, 0, 0, 0}, 1},
      {{1991, 10, 21, 0, 0, 1, 0}, 101},
      {{1991, 10, 21, 12, 0, 0, 0}, 4320001},
      {{1991, 10, 21, 23, 59, 59, 99}, 8640000},
      {{1991, 10, 21, 10, 35, 7, 42}, 10 * 360000 + 35 * 6000 + 7 * 100 + 42 + 1},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.time);
    EXPECT_EQ(clock_value(clock), c.value);
  }
}

}  // namespace
}  // namespace quillard::platform
