// The check in bounded memory: the entries of each key sorted through a work file when they do not fit in the
// sort area, with the same findings, nothing left behind, and a peak that does not grow with the records.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>

#include "helpers.h"
#include "storage/bytes.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

// Writes `n` copy records straight into the slots of a new COPY.DAT (one memo block each) and builds the keys.
void generate(const std::string& dir, std::uint32_t n) {
  Station st(dir);
  ASSERT_EQ(CREATE(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  int data = ::open((dir + "/COPY.DAT").c_str(), O_RDWR | O_CLOEXEC);
  int memo = ::open((dir + "/COPY.MEM").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(data, 0);
  ASSERT_GE(memo, 0);
  unsigned char head[kHeaderSize];
  ASSERT_EQ(::pread(data, head, sizeof head, 0), static_cast<ssize_t>(sizeof head));
  DataHeader h = DataHeader::decode(head);
  const std::size_t length = h.record_length;
  std::vector<unsigned char> slots(n * length);
  std::vector<unsigned char> blocks(n * kMemoBlockSize, 0);
  for (std::uint32_t r = 1; r <= n; ++r) {
    st.COP.clear();
    st.COP.CLIENT.assign("CLIENT " + std::to_string(r % 997));
    st.COP.NEEDEDBY.set(static_cast<std::int32_t>(80000 + r % 300));
    st.COP.PRODUCT.assign("PRODUCT " + std::to_string(r % 89));
    st.COP.ANNOUNCER.assign(name_of(static_cast<int>(r % 7)));
    st.COP.SALESPERSON.assign(name_of(static_cast<int>(r % 5)));
    unsigned char* s = slots.data() + (r - 1) * length;
    s[0] = slot::kAdded;
    put32(s + 1, r);
    std::memcpy(s + kSlotHeaderSize, static_cast<CopyRecord*>(&st.COP), length - kSlotHeaderSize);
    std::snprintf(reinterpret_cast<char*>(blocks.data() + (r - 1) * kMemoBlockSize + 4), 40, "copy %u", r);
  }
  ASSERT_EQ(::pwrite(data, slots.data(), slots.size(), h.area_offset), static_cast<ssize_t>(slots.size()));
  ASSERT_EQ(::pwrite(memo, blocks.data(), blocks.size(), 6), static_cast<ssize_t>(blocks.size()));
  h.slots = h.highest = n;
  h.lowest = 1;
  h.encode(head);
  ASSERT_EQ(::pwrite(data, head, sizeof head, 0), static_cast<ssize_t>(sizeof head));
  ::close(data);
  ::close(memo);
  BUILD(st.COP);
  ASSERT_EQ(CLOSE(st.COP), 0);
}

std::vector<std::string> work_files() {
  std::vector<std::string> found;
  std::string mine = "quillard-check-" + std::to_string(::getpid()) + "-";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    if (e.path().filename().string().rfind(mine, 0) == 0) found.push_back(e.path().string());
  }
  return found;
}

TEST(CheckInBoundedMemory, SortsThroughAWorkFileWithTheSameFindings) {
  TempDir dir;
  generate(dir.path(), 3000);
  // Damage: one record's announcer changed in the data file, so COPY.K04's entries no longer match it, and
  // another record deleted behind the keys' back.
  std::vector<unsigned char> dat = read_bytes(dir.file("COPY.DAT"));
  const std::size_t slot_of_1500 = 735 + 1499 * 206;
  const std::size_t announcer = kSlotHeaderSize + offsetof(CopyRecord, ANNOUNCER);
  dat[slot_of_1500 + announcer] = 'Z';
  dat[735 + 2199 * 206] = slot::kAdded | slot::kDeleted;
  write_bytes(dir.file("COPY.DAT"), dat);

  auto findings = [&](std::size_t sort_area) {
    Station st(dir.path());
    st.storage.set_sort_area(sort_area);
    return check_stored_file(st.COP);
  };
  std::vector<std::string> in_memory = findings(std::size_t{16} << 20);
  ASSERT_FALSE(in_memory.empty());
  bool named_k04 = false;
  for (const std::string& p : in_memory)
    named_k04 = named_k04 || p.rfind("COPY.K04: entries differ from the records", 0) == 0;
  EXPECT_TRUE(named_k04);
  EXPECT_EQ(findings(2000), in_memory);  // runs of about 80 entries, merged
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The peak resident size of `body` run in a child process, in KiB.
long peak_kib(const std::function<void()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss;
}

TEST(CheckInBoundedMemory, ThePeakDoesNotGrowWithTheRecords) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory; peaks mean nothing here";
  TempDir dir;
  generate(dir.path(), 100000);
  long opened = peak_kib([&] {
    Station st(dir.path());
    SHARE(st.COP);
    CLOSE(st.COP);
  });
  long checked = peak_kib([&] {
    Station st(dir.path());
    if (!check_stored_file(st.COP).empty()) ::_exit(1);
  });
  // A whole copy of the records and of every key's entries took about 45 MB here.
  EXPECT_LT(checked - opened, 14 * 1024) << "opened " << opened << " KiB, checked " << checked << " KiB";
}

}  // namespace
}  // namespace quillard::storage
