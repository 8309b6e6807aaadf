// Writes that meet damage they can see: counts that do not fit the file's length, a free slot that is not
// free, a chain of memo blocks that leaves the file or runs in a circle. Each stops the program with the
// damaged-file code before a byte is written.

#include <functional>

#include "helpers.h"
#include "storage/bytes.h"

namespace quillard::storage {
namespace {

using namespace testing;

constexpr std::size_t kArea = 735;       // record area of COPY.DAT
constexpr std::size_t kSlot = 206;       // its record length
constexpr std::size_t kSlotsAt = 5;      // header: record slots
constexpr std::size_t kDeletedAt = 9;    // header: deleted slots
constexpr std::size_t kFreeHeadAt = 33;  // header: first free slot

void set32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  put32(b.data() + at, v);
}
std::size_t block_at(std::uint32_t block) {
  return 6 + (block - 1) * 256;
}

enum class Op { kAdd, kPut, kDelete };

struct Damage {
  const char* what;
  // Run on the station before the files are damaged (to delete a record, say).
  std::function<void(Station&)> prepare;
  std::function<void(std::vector<unsigned char>& dat, std::vector<unsigned char>& mem)> damage;
  Op op;
  std::uint32_t record;  // the record changed or deleted
  int code;              // the halt's code, 0: the operation goes through
};

// Three copies: record 1 with a one-block text (block 1), record 2 with a two-block text (blocks 2 and 3),
// record 3 without text.
const std::string kLong(300, 'L');

const Damage kDamages[] = {
    {"a slot count of 0xFFFFFFFF", nullptr, [](auto& dat, auto&) { set32(dat, kSlotsAt, 0xFFFFFFFFu); },
     Op::kAdd, 0, platform::kInvalidDataFile},
    {"a slot count beyond the end of the file", nullptr, [](auto& dat, auto&) { set32(dat, kSlotsAt, 5); },
     Op::kAdd, 0, platform::kInvalidDataFile},
    {"a slot count two below the slots the file holds", nullptr,
     [](auto& dat, auto&) { set32(dat, kSlotsAt, 1); }, Op::kAdd, 0, platform::kInvalidDataFile},
    {"a slot count that does not fit, before a change", nullptr,
     [](auto& dat, auto&) { set32(dat, kSlotsAt, 7); }, Op::kPut, 1, platform::kInvalidDataFile},
    {"a slot count that does not fit, before a delete", nullptr,
     [](auto& dat, auto&) { set32(dat, kSlotsAt, 7); }, Op::kDelete, 1, platform::kInvalidDataFile},
    {"more deleted slots than slots", nullptr, [](auto& dat, auto&) { set32(dat, kDeletedAt, 4); }, Op::kPut,
     1, platform::kInvalidDataFile},
    {"a free chain whose head is a live record", nullptr,
     [](auto& dat, auto&) {
       set32(dat, kDeletedAt, 1);
       set32(dat, kFreeHeadAt, 2);
     },
     Op::kAdd, 0, platform::kInvalidDataFile},
    {"a free chain whose head is beyond the last slot", nullptr,
     [](auto& dat, auto&) {
       set32(dat, kDeletedAt, 1);
       set32(dat, kFreeHeadAt, 9);
     },
     Op::kAdd, 0, platform::kInvalidDataFile},
    {"a free slot whose link leads beyond the last slot",
     [](Station& st) {
       GET(st.COP, 3);
       DELETE(st.COP);
     },
     [](auto& dat, auto&) { set32(dat, kArea + 2 * kSlot + 1, 40); }, Op::kAdd, 0,
     platform::kInvalidDataFile},
    {"a memo free chain whose head is beyond the end of the file", nullptr,
     [](auto&, auto& mem) { set32(mem, 2, 40); }, Op::kAdd, 0, platform::kInvalidMemoFile},
    {"a record's chain that leads beyond the end of the memo file", nullptr,
     [](auto&, auto& mem) { set32(mem, block_at(3), 99); }, Op::kDelete, 2, platform::kInvalidMemoFile},
    {"a memo free chain whose head is a block of the record deleted", nullptr,
     [](auto&, auto& mem) { set32(mem, 2, 3); }, Op::kDelete, 2, platform::kInvalidMemoFile},
    {"a record's chain that runs in a circle, before its text is rewritten", nullptr,
     [](auto&, auto& mem) { set32(mem, block_at(3), 2); }, Op::kPut, 2, platform::kInvalidMemoFile},
    // What an add stopped before its header was written leaves: one slot, whole or not, beyond the count. The
    // next add takes that slot.
    {"one whole slot beyond the count", nullptr, [](auto& dat, auto&) { set32(dat, kSlotsAt, 2); }, Op::kAdd,
     0, 0},
    {"part of a slot beyond the count", nullptr, [](auto& dat, auto&) { dat.insert(dat.end(), 100, 0x01); },
     Op::kAdd, 0, 0},
};

class WriteThroughDamage : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    ASSERT_EQ(CREATE(st.COP), 0);
    ASSERT_EQ(CLOSE(st.COP), 0);
    ASSERT_EQ(SHARE(st.COP), 0);
    add("ONE", "ONE");
    add("TWO", kLong);
    add("THREE", "");
  }
  void add(const std::string& client, const std::string& text) {
    st.COP.clear();
    st.COP.CLIENT.assign(client);
    st.COP.MEMO.assign(text);
    ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  std::vector<std::vector<unsigned char>> files() {
    std::vector<std::vector<unsigned char>> all;
    for (const char* f : {"COPY.DAT", "COPY.MEM", "COPY.K01", "COPY.K02", "COPY.K03", "COPY.K04", "COPY.K05"})
      all.push_back(read_bytes(dir.file(f)));
    return all;
  }

  TempDir dir;
  Station st{dir.path()};
};

TEST_P(WriteThroughDamage, StopsBeforeAnythingIsWritten) {
  const Damage& d = GetParam();
  if (d.prepare) d.prepare(st);
  ASSERT_EQ(st.storage.error_code(), 0);
  if (d.record != 0) {
    GET(st.COP, d.record);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  std::vector<unsigned char> dat = read_bytes(dir.file("COPY.DAT"));
  std::vector<unsigned char> mem = read_bytes(dir.file("COPY.MEM"));
  d.damage(dat, mem);
  write_bytes(dir.file("COPY.DAT"), dat);
  write_bytes(dir.file("COPY.MEM"), mem);
  const std::vector<std::vector<unsigned char>> before = files();

  auto h = halts([&] {
    switch (d.op) {
      case Op::kAdd:
        st.COP.clear();
        st.COP.CLIENT.assign("NEW");
        st.COP.MEMO.assign(kLong);
        ADD(st.COP);
        break;
      case Op::kPut:
        st.COP.CLIENT.assign("CHANGED");
        st.COP.MEMO.assign(std::string(700, 'P'));
        PUT(st.COP);
        break;
      case Op::kDelete:
        DELETE(st.COP);
        break;
    }
  });
  if (d.code == 0) {
    ASSERT_FALSE(h) << d.what << ": stopped with " << h->code;
    EXPECT_EQ(st.storage.error_code(), 0) << d.what;
    EXPECT_EQ(POINTER(st.COP), le32(dat, kSlotsAt) + 1)
        << d.what << ": the add takes the slot after the count";
    return;
  }
  ASSERT_TRUE(h) << d.what << ": went through";
  EXPECT_EQ(h->code, d.code) << d.what;
  EXPECT_EQ(files() == before, true) << d.what << ": a file was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteThroughDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                           return "Case" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace quillard::storage
