#pragma once

// The change stamp of a data file: the day number and time value of the last add, change or delete.

#include <cstdint>

#include "platform/clock.h"

namespace quillard::storage {

// Day number of a date (1 January 1801 is day 4), -1 when the date is not valid.
// TODO(values): use the values module's day-number function once it is on main.
std::int32_t day_number(int year, int month, int day);
// Hundredths of a second since midnight, plus 1.
std::int32_t time_value(int hour, int minute, int second, int hundredths);

struct Stamp {
  std::uint32_t time = 0;
  std::uint32_t date = 0;
  bool operator==(const Stamp&) const = default;
};

// The stamp for a change made now over a header that carries `previous`: never equal to it (a same-tick change
// gets the previous time value plus 1).
Stamp next_stamp(const platform::DateTime& now, const Stamp& previous);

}  // namespace quillard::storage
