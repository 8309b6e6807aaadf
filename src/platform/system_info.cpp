/*
 * Gathers a snapshot of the machine and of the program's own memory from uname and a few /proc
 * texts, and works out where the installed shared files lie. SystemFacts::gather reads each /proc
 * text whole through the FileSystem it is given, then picks single fields out with the line
 * scanners. A source that cannot be read gives an empty text, so its fields come back as 0 or -1
 * and gather falls back instead of failing. No state is kept between calls.
 */
#include "platform/system_info.h"

#include <unistd.h>

#include <sys/resource.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace quillard::platform {

namespace {

constexpr std::size_t kMostProcBytes = 1 << 20;

// The whole of a small file (a /proc file has no size, so it is read until a read comes back empty).
std::string read_all(FileSystem& fs, const std::string& path) {
  std::string text;
  int fd = fs.open(path, OpenMode::kReadOnly);
  if (fd < 0) return text;
  char buffer[4096];
  while (text.size() < kMostProcBytes) {
    // The offset is what has been gathered so far, so a short read simply continues where it
    // stopped.
    long n = fs.pread(fd, buffer, sizeof buffer, static_cast<std::int64_t>(text.size()));
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  fs.close(fd);
  return text;
}

// The number after "field :" on the first line that starts with `field` in /proc/cpuinfo; -1 when missing.
long cpuinfo_number(const std::string& text, std::string_view field) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (line.substr(0, field.size()) == field) {
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos)
        return std::strtol(std::string(line.substr(colon + 1)).c_str(), nullptr, 10);
    }
    at = end + 1;
  }
  return -1;
}

bool is_x86(const std::string& machine) {
  return machine == "x86_64" || machine == "i386" || machine == "i486" || machine == "i586" ||
         machine == "i686" || machine == "amd64";
}

}  // namespace

void parse_os_release(const std::string& release, unsigned& major, unsigned& minor) {
  major = minor = 0;
  std::size_t i = 0;
  // Both calls share `i`, so the second goes on where the first stopped; without a digit `out`
  // keeps its 0. "6.1.0-18-amd64" gives 6, steps over the dot, gives 1 and stops at the next dot.
  auto number = [&](unsigned& out) {
    unsigned n = 0;
    bool any = false;
    while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i]))) {
      n = n * 10 + static_cast<unsigned>(release[i] - '0');
      ++i;
      any = true;
    }
    if (any) out = n;
    return any;
  };
  if (!number(major)) return;
  if (i < release.size() && release[i] == '.') {
    ++i;
    number(minor);
  }
}

std::uint64_t proc_kb_field(const std::string& text, const std::string& field) {
  std::string key = field + ":";
  std::size_t at = 0;
  while (at < text.size()) {
    // Compared only at line starts and with the colon, so a longer field name cannot match.
    // strtoull skips the blanks and stops before "kB": 123456 gives 126418944 bytes.
    if (text.compare(at, key.size(), key) == 0) {
      return std::strtoull(text.c_str() + at + key.size(), nullptr, 10) * 1024;
    }
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}

SystemFacts SystemFacts::gather(FileSystem& fs) {
  SystemFacts f;
  struct utsname u {};
  std::string machine;
  if (::uname(&u) == 0) {
    machine = u.machine;
    parse_os_release(u.release, f.os_major, f.os_minor);
  }
  // An empty name means uname failed; the machine then counts as a PC.
  if (is_x86(machine) || machine.empty()) {
    f.machine = "PC-AT";
    std::string cpuinfo = read_all(fs, "/proc/cpuinfo");
    long family = cpuinfo_number(cpuinfo, "cpu family");
    // Family 5 gives 5 * 100 + 86 = 586; a missing family (-1) lands in the 686 branch.
    if (family >= 3 && family <= 5)
      f.processor = static_cast<unsigned>(family * 100 + 86);
    else
      f.processor = 686;
    bool fpu = cpuinfo.empty() || cpuinfo.find(" fpu ") != std::string::npos || machine == "x86_64";
    f.coprocessor = fpu ? "8087" : "";
  } else {
    f.machine = machine;
    f.processor = 0;
    f.coprocessor = "";
  }

  std::string meminfo = read_all(fs, "/proc/meminfo");
  std::string status = read_all(fs, "/proc/self/status");
  std::uint64_t rss = proc_kb_field(status, "VmRSS");
  if (rss == 0) {
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) rss = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  }
  std::uint64_t peak = proc_kb_field(status, "VmHWM");
  f.conventional = {rss, proc_kb_field(meminfo, "MemAvailable")};
  // The amounts are unsigned: without the test, a peak below rss would wrap to a huge number.
  f.ram_vm = {proc_kb_field(status, "VmData"), peak > rss ? peak - rss : 0};
  f.disk_vm = {proc_kb_field(status, "VmSwap"), proc_kb_field(meminfo, "SwapFree")};
  f.all = {f.conventional.used + f.ram_vm.used + f.disk_vm.used,
           f.conventional.free + f.ram_vm.free + f.disk_vm.free};
  return f;
}

std::string installed_share_folder() {
  char path[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  std::string bin = exe.substr(0, slash);
  slash = bin.rfind('/');
  // "/usr/bin/quillard" is cut to "/usr/bin", then "/usr", giving "/usr/share/quillard".
  return (slash == std::string::npos ? std::string(".") : bin.substr(0, slash)) + "/share/quillard";
}

}  // namespace quillard::platform
