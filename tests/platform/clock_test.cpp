/*
 * Moves a fake clock by hand and checks three readings of it: the calendar time, the milliseconds
 * run so far and the tick count.
 */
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
  // In the first case 10 ms is one hundredth, so the carry runs from 99 hundredths up to the day.
  // 1992 has a 29 February; 1900 has none, as a century year must divide by 400.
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
  // The 25 ms make two whole hundredths with 5 ms over. Dropping the remainder at each step would
  // leave the reading at 0.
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
