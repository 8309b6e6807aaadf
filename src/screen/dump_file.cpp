/*
 * Builds the text of one dump entry in memory and appends text to a file through the platform's
 * file system. The two steps are independent: formatting touches no file, and appending takes
 * whatever bytes it is given.
 */
#include "screen/dump_file.h"

#include <cerrno>
#include <cstdio>
#include "values/text.h"

namespace quillard::screen {

namespace {

using values::printf_text;

std::string memory_line(const char* label, const platform::MemoryAmounts& m) {
  return std::string(label) +
         printf_text("%7lu %7lu\r\n", static_cast<unsigned long>(m.used), static_cast<unsigned long>(m.free));
}

}  // namespace

std::string format_dump_entry(std::string_view report, const platform::SystemFacts& facts,
                              const std::vector<DumpOpenFile>& open_files) {
  std::string out(report);
  // The literal 80 goes before the processor number, so 386 prints as 80386.
  out += printf_text("COMPUTER  :%s 80%u %s\r\n", facts.machine.c_str(), facts.processor,
                     facts.coprocessor.c_str());
  out += printf_text("OPER. SYS.:%u.%u\r\n", facts.os_major, facts.os_minor);
  out += memory_line("CONV MEM  :", facts.conventional);
  out += memory_line("RAM VM    :", facts.ram_vm);
  out += memory_line("DISK VM   :", facts.disk_vm);
  out += memory_line("ALL       :", facts.all);
  if (!open_files.empty()) {
    out += "OPEN FILES:\r\n";
    for (const DumpOpenFile& f : open_files) {
      // The kind always fills four columns, right-aligned, so "KEY" gets a leading blank; the name
      // is cut after 78 characters and not padded.
      out += printf_text("%3d: %02X %4.4s %c%c%c %-.78s", f.number, static_cast<unsigned>(f.handle),
                         f.kind.c_str(), f.state[0], f.state[1], f.state[2], f.name.c_str());
      out += "\r\n";
    }
  }
  out += "-------------------\r\n";
  return out;
}

int append_to_file(platform::FileSystem& fs, const std::string& path, std::string_view text) {
  int fd = fs.open(path, platform::OpenMode::kCreate);
  if (fd < 0) return fd;
  std::int64_t end = fs.size(fd);
  // A failed size query skips the write and carries its negative code in n, so the file is still
  // closed below.
  long n = end < 0 ? end : fs.pwrite(fd, text.data(), text.size(), end);
  int closed = fs.close(fd);
  if (n < 0) return static_cast<int>(n);
  // A short write counts as failure: 60 of 100 bytes gives -ENOSPC, and the 60 are not removed
  // here.
  if (static_cast<std::size_t>(n) != text.size()) return -ENOSPC;
  return closed;
}

}  // namespace quillard::screen
