// BUILD: sorted runs in the work file, the duplicate report, and what BUILD refuses.

#include <filesystem>

#include "helpers.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

// Passes every call through, noting the files opened.
class RecordingFileSystem final : public platform::ForwardingFileSystem {
 public:
  // The base is constructed before posix_, so its constructor may only keep the reference and must
  // not call through it.
  RecordingFileSystem() : ForwardingFileSystem(posix_) {}
  int open(const std::string& path, platform::OpenMode mode) override {
    // Noted before the call is forwarded, so an open that fails is recorded too.
    opened.push_back(path);
    return ForwardingFileSystem::open(path, mode);
  }

  std::vector<std::string> opened;

 private:
  platform::PosixFileSystem posix_;
};

// Adds n records and leaves the file closed, as its callers need. A failed ASSERT here returns
// only from this helper, not from the test that called it.
void fill_copies(Station& st, int n) {
  ASSERT_EQ(CREATE(st.COP), 0);
  for (int i = 0; i < n; ++i) {
    st.COP.clear();
    // 97 is prime, so the values come scattered (0, 62, 27, ...) and repeat only after 97 records:
    // 400 records give each client four or five entries, added out of key order.
    st.COP.CLIENT.assign("CLIENT " + std::to_string((i * 7919) % 97));
    st.COP.PRODUCT.assign(i % 5 ? "PRODUCT " + std::to_string(i % 13) : "");
    st.COP.NEEDEDBY.set(i % 4 ? 72687 + (i * 31) % 400 : 0);
    st.COP.ANNOUNCER.assign(i % 3 ? "ANNOUNCER " + std::to_string(i % 7) : "");
    st.COP.SALESPERSON.assign("SALES " + std::to_string(i % 11));
    ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  // Some deleted slots, whose old data must not produce entries.
  for (std::uint32_t r = 3; r <= static_cast<std::uint32_t>(n); r += 17) {
    GET(st.COP, r);
    DELETE(st.COP);
  }
  ASSERT_EQ(CLOSE(st.COP), 0);
}

TEST(Build, SortedRunsInTheWorkFileGiveTheSameTree) {
  TempDir dir;
  std::vector<std::vector<unsigned char>> in_memory;
  {
    // The first station lives in its own block, so it is gone before the second one rebuilds the
    // same files with a small sort area.
    Station st(dir.path());
    fill_copies(st, 400);
    ASSERT_EQ(BUILD(st.COP), 0);
    ASSERT_EQ(CLOSE(st.COP), 0);
    for (int k = 1; k <= 5; ++k)
      in_memory.push_back(read_bytes(dir.file("COPY.K0" + std::to_string(k))));
  }
  RecordingFileSystem recording;
  Station st(dir.path(), &recording);
  st.storage.set_sort_area(1000);  // 18 product entries a run
  ASSERT_EQ(BUILD(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  // Without this check the comparison below could pass with the work file never used. Once BUILD
  // is done, the file must be gone again.
  EXPECT_NE(std::find(recording.opened.begin(), recording.opened.end(), dir.file("COPY.KTP")),
            recording.opened.end());
  EXPECT_FALSE(std::filesystem::exists(dir.file("COPY.KTP")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("COPY.BLD")));
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(read_bytes(dir.file("COPY.K0" + std::to_string(k))), in_memory[k - 1]) << k;
  ASSERT_EQ(SHARE(st.COP), 0);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
  // Every node but the last of each level is full.
  std::vector<unsigned char> f = read_bytes(dir.file("COPY.K03"));
  // Node n starts at byte n * 512, after the header block, and a first byte of 9 marks a full
  // node. One node per level may fall short, so 45 nodes in 3 levels would need 42 full ones.
  std::uint32_t nodes = le32(f, 8);
  int full = 0;
  for (std::uint32_t n = 1; n <= nodes; ++n)
    full += f[n * 512] == 9;
  EXPECT_EQ(full, static_cast<int>(nodes) - le16(f, 33));
}

constexpr FieldDecl kTestFields[] = {{FieldType::kString, "TST:NAME", 0, 20}};
constexpr std::uint16_t kTestKeyFields[] = {1};
// Both keys cover the same field, but only the first treats ALPHA and alpha as equal. A value
// differing only in case therefore tells the two apart.
constexpr KeyDecl kTestKeys[] = {{"TST:NOCASEKEY", 0x20, kTestKeyFields},
                                 {"TST:CASEKEY", 0x00, kTestKeyFields}};
const FileDecl kTestFile{"UNIQUE.DAT", "TST", "RECORD", "COPY", 0xA0, kTestFields, kTestKeys, {}, 0};

TEST(Build, DuplicateReportOfKeysThatForbidDuplicates) {
  TempDir dir;
  Station st(dir.path());
  AnnounceRecord rec;
  // ADD and PUT take their values from rec, which is declared before file and so outlives it.
  File file(st.storage, kTestFile, &rec, nullptr);
  ASSERT_EQ(CREATE(file), 0);
  for (const char* name : {"ALPHA", "BETA", "GAMMA", "DELTA", "EPSILON"}) {
    rec.NAME.assign(name);
    ADD(file);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  rec.NAME.assign("alpha");
  ADD(file);  // same as ALPHA in the first key
  EXPECT_EQ(st.storage.error_code(), platform::kCreatesDuplicateKey);
  EXPECT_EQ(RECORDS(file), 5u);
  // Record 2 is BETA. Renaming it Gamma collides with record 3 in the first key alone, so one such
  // key is enough to refuse a PUT.
  GET(file, 2);
  rec.NAME.assign("Gamma");
  PUT(file);
  EXPECT_EQ(st.storage.error_code(), platform::kCreatesDuplicateKey);
  ASSERT_EQ(CLOSE(file), 0);

  // Duplicates written behind the program's back: records 2 and 4 become ALPHA and alpha, 5 GAMMA.
  std::vector<unsigned char> b = read_bytes(dir.file("UNIQUE.DAT"));
  // Slots follow a 162-byte header and take 25 bytes each, 5 before the 20-byte name: record 2's
  // name starts at 162 + 25 + 5 = 192. Padding to exactly 20 keeps the copy inside the slot and
  // wipes the old name.
  auto set = [&](std::uint32_t r, std::string name) {
    name.resize(20, ' ');
    std::copy(name.begin(), name.end(), b.begin() + 162 + (r - 1) * 25 + 5);
  };
  set(2, "ALPHA");
  set(4, "alpha");
  set(5, "GAMMA");
  write_bytes(dir.file("UNIQUE.DAT"), b);
  // Duplicates do not make BUILD fail: it returns 0 and lists them in the report.
  ASSERT_EQ(BUILD(file), 0);
  ASSERT_EQ(CLOSE(file), 0);
  std::vector<unsigned char> report = read_bytes(dir.file("UNIQUE.BLD"));
  // Groups come in key order, and record numbers rise within each. Record 4 (alpha) joins 1 and 2
  // under the first key but is missing under the second, where its case sets it apart.
  std::string expected = "The Following record numbers are duplicates for:\r\n" + dir.file("UNIQUE.K01") +
                         "\r\n"
                         "\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 2\r\nRECORD NUMBER: 4\r\n"
                         "\r\nRECORD NUMBER: 3\r\nRECORD NUMBER: 5\r\n"
                         "\r\nThe Following record numbers are duplicates for:\r\n" +
                         dir.file("UNIQUE.K02") +
                         "\r\n"
                         "\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 2\r\n"
                         "\r\nRECORD NUMBER: 3\r\nRECORD NUMBER: 5\r\n";
  EXPECT_EQ(std::string(report.begin(), report.end()), expected);
  // The duplicates stay in the keys.
  EXPECT_EQ(le32(read_bytes(dir.file("UNIQUE.K01")), 4), 5u);
}

TEST(Build, RefusesASharedFileAndALogFile) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.WRI), 0);
  ASSERT_EQ(CLOSE(st.WRI), 0);
  ASSERT_EQ(SHARE(st.WRI), 0);
  // The refusal arrives as a halt, not as a return value, so the call is wrapped to catch its
  // code.
  auto h = halts([&] { BUILD(st.WRI); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kExclusiveAccessRequired);
  // Closed first, so that the shared open cannot be the reason for the second refusal.
  CLOSE(st.WRI);
  write_bytes(dir.file("WRITER.LOG"), {0});
  h = halts([&] { BUILD(st.WRI); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kLogoutAlreadyActive);
}

TEST(Build, RepairsAMissingKeyFile) {
  TempDir dir;
  Station st(dir.path());
  fill_copies(st, 60);
  std::filesystem::remove(dir.file("COPY.K03"));
  EXPECT_EQ(SHARE(st.COP), platform::kKeyFileMustBeRebuilt);
  // A refused open must leave the file closed, since BUILD is called on it next without a CLOSE.
  EXPECT_EQ(st.COP.state.open, OpenState::kClosed);
  ASSERT_EQ(BUILD(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  ASSERT_EQ(SHARE(st.COP), 0);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillard::storage
