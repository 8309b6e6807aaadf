// The peak memory of `quillard check` and of the key rebuild of `check --repair` on a large generated copy
// file: check_memory RECORDS [FOLDER]. The copy file is written straight into its slots (one memo block per
// record), its keys built with BUILD; then the check and a rebuild each run in a child process, whose peak
// resident size (getrusage) is reported. Not run by `make bench`; see bench/RESULTS.md.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "storage/bytes.h"
#include "storage/check.h"
#include "storage/files.h"
#include "storage/storage.h"

namespace {

using namespace quillard;

// Runs `body` in a child; returns its peak resident size in MiB and prints what it said.
double in_child(const char* what, const std::function<int()>& body) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  // The child leaves through _exit with the value of `body` as its status, so it never returns
  // into main, where it would go on to the next measurement and the removal of the folder.
  if (pid == 0) ::_exit(body());
  int status = 0;
  // wait4 fills this with the usage of the one child it waited for, so the second measurement does
  // not carry the peak of the first.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Linux gives ru_maxrss in KiB, so one division makes MiB: 51200 becomes 50.0.
  double mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::printf("%-28s exit %d, %.1f s, peak resident %.1f MiB\n", what,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, mib);
  return mib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: check_memory RECORDS [FOLDER]\n");
    return 2;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  std::string dir;
  bool keep = argc >= 3;
  if (keep) {
    dir = argv[2];
    std::filesystem::create_directories(dir);
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillard-memory-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer with its
    // own terminating null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    dir = mkdtemp(buffer.data());
  }
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  {
    storage::Storage store(fs, clock, dir);
    storage::Files files(store);
    storage::CopFile& COP = files.COP;
    // CREATE and CLOSE leave an empty file with a valid header. The raw descriptors below take the
    // layout from that header and fill in the slots behind the engine's back.
    storage::CREATE(COP);
    storage::CLOSE(COP);
    std::printf("writing %u copy records into %s...\n", n, dir.c_str());
    int data = ::open((dir + "/COPY.DAT").c_str(), O_RDWR | O_CLOEXEC);
    int memo = ::open((dir + "/COPY.MEM").c_str(), O_RDWR | O_CLOEXEC);
    unsigned char head[storage::kHeaderSize];
    if (data < 0 || memo < 0 || ::pread(data, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
      std::perror("open");
      return 1;
    }
    storage::DataHeader h = storage::DataHeader::decode(head);
    const std::size_t length = h.record_length;
    const std::uint32_t per_chunk = 4096;
    std::vector<unsigned char> slots(per_chunk * length);
    std::vector<unsigned char> blocks(per_chunk * storage::kMemoBlockSize);
    const char* names[] = {"ACME", "VALLEY", "SUMMIT", "HARBOR", "PIONEER", "CENTRAL", "GOLDEN", "PRAIRIE"};
    // Records count from 1. With n = 10000 the chunks hold 4096, 4096 and 1808 records, and r goes
    // 1, 4097, 8193, 10001. With n = 0 nothing is written.
    for (std::uint32_t r = 1; r <= n;) {
      std::uint32_t count = std::min(per_chunk, n - r + 1);
      // Cleared for each chunk, so the bytes behind a shorter text and the four bytes in front of
      // it are zero and not left from the chunk before.
      std::memset(blocks.data(), 0, blocks.size());
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t record = r + i;
        COP.clear();
        // 8 and 5003 share no factor, so a client name comes back only after 40024 records: record
        // 40025 has the name of record 1.
        COP.CLIENT.assign(std::string(names[record % 8]) + " " + std::to_string(record % 5003));
        COP.NEEDEDBY.set(static_cast<std::int32_t>(80000 + record % 731));
        COP.PRODUCT.assign("PRODUCT " + std::to_string(record % 997));
        COP.ANNOUNCER.assign(names[(record / 8) % 8]);
        COP.SALESPERSON.assign(names[(record / 64) % 8]);
        unsigned char* s = slots.data() + i * length;
        s[0] = storage::slot::kAdded;
        storage::put32(s + 1, record);  // memo block `record`
        // The cast picks the CopyRecord part of the buffer, so the file's state and keys are not
        // copied. The record length in the header includes the slot header, hence the subtraction.
        std::memcpy(s + storage::kSlotHeaderSize, static_cast<storage::CopyRecord*>(&COP),
                    length - storage::kSlotHeaderSize);
        unsigned char* b = blocks.data() + i * storage::kMemoBlockSize;
        std::snprintf(reinterpret_cast<char*>(b + 4), 200, "the copy of record %u, read at the station", record);
      }
      ::pwrite(data, slots.data(), count * length,
               static_cast<off_t>(h.area_offset) + static_cast<off_t>(r - 1) * static_cast<off_t>(length));
      ::pwrite(memo, blocks.data(), count * storage::kMemoBlockSize,
               6 + static_cast<off_t>(r - 1) * static_cast<off_t>(storage::kMemoBlockSize));
      r += count;
    }
    // The counts go into the decoded header, so its other fields are written back as CREATE made
    // them. An empty file has 0 as its lowest record.
    h.slots = n;
    h.highest = n;
    h.lowest = n > 0 ? 1 : 0;
    h.encode(head);
    ::pwrite(data, head, sizeof head, 0);
    ::close(data);
    ::close(memo);
    std::printf("building the five keys...\n");
    auto t0 = std::chrono::steady_clock::now();
    // BUILD comes after the header is written and the raw descriptors are closed, because the keys
    // are made from the slots put there directly.
    storage::BUILD(COP);
    storage::CLOSE(COP);
    std::printf("built in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  // The child opens the files through a Storage of its own. Only the first five problems are
  // printed, but one is enough for exit status 1.
  in_child("check", [&] {
    storage::Storage store(fs, clock, dir);
    storage::Files files(store);
    std::vector<std::string> problems = storage::check_stored_file(files.COP);
    for (std::size_t i = 0; i < problems.size() && i < 5; ++i)
      std::printf("  %s\n", problems[i].c_str());
    return problems.empty() ? 0 : 1;
  });
  in_child("rebuild (check --repair)", [&] {
    storage::Storage store(fs, clock, dir);
    storage::Files files(store);
    storage::BUILD(files.COP);
    return storage::CLOSE(files.COP);
  });
  std::printf("bytes per record: data %.0f, memo %.0f\n", 206.0, 256.0);
  // Only the temporary folder is removed; a folder named on the command line stays with its files.
  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return 0;
}
