/*
 * Measures heap use through glibc's counters and subtracts it from a fixed budget.
 */
#include "shell/memory.h"

#include <malloc.h>

#include <algorithm>

namespace quillard::shell {

std::int32_t free_memory(program::Program&) {
  struct mallinfo2 info = mallinfo2();
  // hblkhd adds the mmapped blocks, which uordblks omits; signed, so that overspending goes
  // negative and clamps to 0.
  const auto in_use = static_cast<std::int64_t>(info.uordblks + info.hblkhd);
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, kMemoryBudget - in_use));
}

}  // namespace quillard::shell
