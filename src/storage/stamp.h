#pragma once

// The change stamp of a data file: the day number and time value of the last add, change or delete.

#include <cstdint>

#include "platform/clock.h"

namespace quillard::storage {

struct Stamp {
  std::uint32_t time = 0;
  std::uint32_t date = 0;
  bool operator==(const Stamp&) const = default;
};

// The stamp for a change made now over a header that carries `previous`: never equal to it (a same-tick
// change gets the previous time value plus 1).
Stamp next_stamp(const platform::DateTime& now, const Stamp& previous);

}  // namespace quillard::storage
