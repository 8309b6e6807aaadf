#pragma once

#include <cstdint>

namespace quillard::platform {

// Local calendar date and time of day, as the PC's clock gives them.
struct DateTime {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The timer runs at 18.2 ticks a second; a minute is 1092 ticks.
constexpr double kTicksPerSecond = 18.2;

// The stand-in for the DOS date and time and the BIOS tick counter. The program has one; tests use FakeClock.
class Clock {
 public:
  virtual ~Clock() = default;

  // The local date and time now.
  virtual DateTime now() = 0;
  // Milliseconds on a monotonic clock; only differences mean anything.
  virtual std::int64_t monotonic_ms() = 0;
  // Waits, or (for a fake clock) moves time forward.
  virtual void sleep_ms(std::int64_t ms) = 0;

  // Timer ticks on the monotonic clock (18.2 a second); only differences mean anything.
  std::int64_t ticks() { return monotonic_ms() * 182 / 10000; }
};

// The machine's own clock: local time from the system, monotonic time from CLOCK_MONOTONIC.
class SystemClock final : public Clock {
 public:
  DateTime now() override;
  std::int64_t monotonic_ms() override;
  void sleep_ms(std::int64_t ms) override;
};

// A clock that stands still until a test moves it. sleep_ms moves it forward.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(DateTime start = {1991, 10, 21, 9, 30, 0, 0}) : now_(start) {}

  DateTime now() override;
  std::int64_t monotonic_ms() override { return ms_; }
  void sleep_ms(std::int64_t ms) override { advance_ms(ms); }

  void set(const DateTime& when);
  void advance_ms(std::int64_t ms);

 private:
  DateTime now_;
  std::int64_t ms_ = 0;  // monotonic time
  int sub_ms_ = 0;       // milliseconds below the hundredth of now_
};

// The day number of a calendar date: 1 January 1801 is day 4, 31 December 2099 day 109211 (every fourth year
// a leap year except 1900); -1 when the date is not valid. A year below 100 means 1900 plus the year.
std::int32_t day_number(int year, int month, int day);

// The `today` operation: the day number of the clock's date (-1 when the date lies outside 1801-2099).
std::int32_t today(Clock& clock);

// The `clock` operation: the time value of the clock's time of day, hundredths of a second since midnight
// plus 1 (midnight is 1, 23:59:59.99 is 8640000).
std::int32_t clock_value(Clock& clock);

}  // namespace quillard::platform
