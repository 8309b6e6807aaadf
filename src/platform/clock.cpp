/*
 * Reads the date, monotonic time and waits from the system, or from a fake whose time moves only
 * when it is told to. The fake keeps a calendar time and a separate monotonic count, and advancing
 * moves both together.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace quillard::platform {

DateTime SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0. Nanoseconds are cut, not rounded: 987,654,321
  // gives 98 hundredths.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min,         local.tm_sec,     static_cast<int>(ts.tv_nsec / 10'000'000)};
}

std::int64_t SystemClock::monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void SystemClock::sleep_ms(std::int64_t ms) {
  if (ms <= 0) return;
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1'000'000)};
  // An interrupted nanosleep stores the time left in ts, so the retry waits only for the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// The monotonic count is left alone, so changing the date does not disturb intervals being
// measured.
void FakeClock::set(const DateTime& when) {
  now_ = when;
  sub_ms_ = 0;
}

DateTime FakeClock::now() { return now_; }

void FakeClock::advance_ms(std::int64_t ms) {
  if (ms <= 0) return;
  ms_ += ms;
  // sub_ms_ carries what hundredths cannot hold: two advances of 7 ms from zero leave 0 hundredths
  // and 7 ms, then 1 hundredth and 4 ms.
  std::int64_t t = ((now_.hour * 60 + now_.minute) * 60 + now_.second) * 1000LL + now_.hundredths * 10LL + sub_ms_ + ms;
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  while (t >= kDay) {
    t -= kDay;
    if (++now_.day > days_in_month(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
  now_.hour = static_cast<int>(t / 3'600'000);
  now_.minute = static_cast<int>(t / 60'000 % 60);
  now_.second = static_cast<int>(t / 1000 % 60);
  now_.hundredths = static_cast<int>(t % 1000 / 10);
  sub_ms_ = static_cast<int>(t % 10);
}

}  // namespace quillard::platform
