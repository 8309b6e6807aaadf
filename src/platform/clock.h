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

}  // namespace quillard::platform
