#include "storage/stamp.h"

#include "values/dates.h"

namespace quillard::storage {

Stamp next_stamp(const platform::DateTime& now, const Stamp& previous) {
  std::int32_t day = values::day_number(now.month, now.day, now.year);
  std::int32_t time = values::time_value(now.hour, now.minute, now.second, now.hundredths);
  Stamp s{static_cast<std::uint32_t>(time < 0 ? 0 : time), static_cast<std::uint32_t>(day < 0 ? 0 : day)};
  // Within one day the stamp never repeats and never goes back, so a station that saw an earlier stamp of the
  // same day always sees a difference, even after several changes within one clock tick.
  if ((s.date & 0xFF) == (previous.date & 0xFF) && s.time <= previous.time) s.time = previous.time + 1;
  return s;
}

}  // namespace quillard::storage
