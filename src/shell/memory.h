#pragma once

#include <cstdint>

#include "program/program.h"

namespace quillard::shell {

// The working budget of the program's in-memory tables: the 640 KiB that the program had on the PC.
inline constexpr std::int64_t kMemoryBudget = 640 * 1024;

// The free memory shown on the main screen: what is left of the working budget after the bytes the program
// holds on its heap now (as the C library's allocator counts them), at least 0.
std::int32_t free_memory(program::Program& p);

}  // namespace quillard::shell
