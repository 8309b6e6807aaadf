#include "storage/stamp.h"

namespace quillard::storage {

namespace {

bool leap(int y) { return y % 4 == 0 && y != 1900; }

}  // namespace

std::int32_t day_number(int year, int month, int day) {
  if (year < 100) year += 1900;
  static constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (year < 1801 || year > 2099 || month < 1 || month > 12 || day < 1) return -1;
  if (day > kLength[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return -1;
  std::int32_t n = (year - 1801) * 1461 / 4 + kBefore[month - 1] + day + 3;
  if (year > 1900) --n;
  if (month > 2 && leap(year)) ++n;
  return n;
}

std::int32_t time_value(int hour, int minute, int second, int hundredths) {
  return hour * 360000 + minute * 6000 + second * 100 + hundredths + 1;
}

Stamp next_stamp(const platform::DateTime& now, const Stamp& previous) {
  std::int32_t day = day_number(now.year, now.month, now.day);
  Stamp s{static_cast<std::uint32_t>(time_value(now.hour, now.minute, now.second, now.hundredths)),
          static_cast<std::uint32_t>(day < 0 ? 0 : day)};
  // Within one day the stamp never repeats and never goes back, so a station that saw an earlier stamp of the
  // same day always sees a difference, even after several changes within one clock tick.
  if ((s.date & 0xFF) == (previous.date & 0xFF) && s.time <= previous.time) s.time = previous.time + 1;
  return s;
}

}  // namespace quillard::storage
