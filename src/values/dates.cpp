#include "values/dates.h"

#include <algorithm>

namespace quillard::values {

std::int32_t today(platform::Clock& clock) {
  platform::DateTime now = clock.now();
  std::int32_t n = day_number(now.month, now.day, now.year);
  return n == kInvalidDate ? kNoDate : n;
}

std::int32_t clock_time(platform::Clock& clock) {
  platform::DateTime now = clock.now();
  std::int64_t t = now.hour * 360000LL + now.minute * 6000LL + now.second * 100LL + now.hundredths + 1;
  // A clock that reports a leap second or a stray field still gives a time of day.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, kMidnight, kLastTimeValue));
}

int two_digit_year_base(platform::Clock& clock) { return two_digit_year_base(clock.now().year); }

}  // namespace quillard::values
