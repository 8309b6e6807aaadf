#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace quillard::platform {

// Two amounts of memory in bytes for one line of the dump file: what the program uses, and what is free for
// it.
struct MemoryAmounts {
  std::uint64_t used = 0;
  std::uint64_t free = 0;
};

// The facts about this machine that the dump file records.
struct SystemFacts {
  // The kind of machine: "PC-AT" for an x86 PC (every x86 PC since the AT is one of its kind), otherwise the
  // machine name the kernel reports ("aarch64").
  std::string machine = "PC-AT";
  // The processor as the number after "80": 386, 486, 586 or 686 (the x86 family; 686 for every later one).
  // 0 where the processor is no x86.
  unsigned processor = 686;
  // "8087" when a numeric coprocessor is present (every x86 processor since the 486 has one built in).
  std::string coprocessor = "8087";
  // The operating system's version: the first two numbers of the kernel release ("6.1.0-18-amd64" is 6.1).
  unsigned os_major = 0;
  unsigned os_minor = 0;
  // Main memory: the program's resident memory, and the memory the machine has available.
  MemoryAmounts conventional;
  // Working storage in memory: the program's data and heap, and the rest of its peak resident memory.
  MemoryAmounts ram_vm;
  // Working storage on disk: the program's memory swapped out, and the free swap space.
  MemoryAmounts disk_vm;
  // The three added up.
  MemoryAmounts all;

  // Reads the facts of this machine: uname, /proc/cpuinfo, /proc/meminfo and /proc/self/status (getrusage for
  // the resident memory where /proc cannot be read).
  static SystemFacts gather(FileSystem& fs);
};

// The version numbers at the start of a kernel release text.
void parse_os_release(const std::string& release, unsigned& major, unsigned& minor);

// A value in kB from a /proc text ("MemAvailable:   123456 kB"), in bytes; 0 when the field is missing.
std::uint64_t proc_kb_field(const std::string& text, const std::string& field);

// The share folder of an installed program: share/quillard beside the folder of the running binary
// (PREFIX/bin gives PREFIX/share/quillard). Empty when the binary cannot be found.
std::string installed_share_folder();

}  // namespace quillard::platform
