// The sort of key entries: every entry length, with and without sorted runs in the work file, against a plain
// sort of the entries' bytes by key value and then record number.

#include <algorithm>
#include <cstring>
#include <random>

#include "helpers.h"
#include "storage/bytes.h"
#include "storage/entry_sort.h"

namespace quillard::storage {
namespace {

using namespace testing;

using Entry = std::vector<unsigned char>;

bool in_key_order(const Entry& a, const Entry& b) {
  int c = std::memcmp(a.data() + 4, b.data() + 4, a.size() - 4);
  if (c != 0) return c < 0;
  return get32(a.data()) < get32(b.data());
}

// Entries whose values share long beginnings and differ late, in bytes of every size (0x00, 0x20, 0x80,
// 0xFF), with record numbers that use all four bytes.
std::vector<Entry> entries_of(std::size_t key_length, std::size_t n, std::mt19937& rng) {
  const unsigned char bytes[] = {0x00, 0x01, 0x20, 0x41, 0x7F, 0x80, 0xFE, 0xFF};
  std::vector<Entry> all;
  for (std::size_t i = 0; i < n; ++i) {
    Entry e(4 + key_length, ' ');
    std::uint32_t record =
        rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : static_cast<std::uint32_t>(i + 1);
    put32(e.data(), record);
    // A few values, taken by many entries; each differs from the others only from a random place on.
    std::size_t from = rng() % (key_length + 1);
    for (std::size_t b = from; b < key_length; ++b)
      e[4 + b] = bytes[rng() % (rng() % 4 == 0 ? std::size(bytes) : 2)];
    all.push_back(std::move(e));
  }
  return all;
}

TEST(EntrySort, GivesKeyValueAndRecordOrderForEveryLength) {
  std::mt19937 rng(17);
  TempDir dir;
  platform::PosixFileSystem fs;
  for (std::size_t key_length : {1u, 4u, 7u, 8u, 12u, 20u, 24u, 34u, 50u, 57u, 100u, 255u}) {
    for (std::size_t area :
         {std::size_t{1} << 20, std::size_t{700}}) {  // all in memory; runs in the work file
      std::vector<Entry> entries = entries_of(key_length, 1500, rng);
      EntrySorter sorter(fs, dir.file("COPY.KTP"), 4 + key_length, area);
      for (const Entry& e : entries)
        sorter.add(e.data());
      EXPECT_EQ(sorter.size(), entries.size());
      sorter.finish();
      std::stable_sort(entries.begin(), entries.end(), in_key_order);
      std::size_t i = 0;
      for (const unsigned char* e = sorter.next(); e != nullptr; e = sorter.next(), ++i) {
        ASSERT_LT(i, entries.size()) << key_length;
        ASSERT_EQ(Entry(e, e + 4 + key_length), entries[i]) << "key length " << key_length << ", entry " << i;
      }
      EXPECT_EQ(i, entries.size()) << key_length;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("COPY.KTP")));
  }
}

}  // namespace
}  // namespace quillard::storage
