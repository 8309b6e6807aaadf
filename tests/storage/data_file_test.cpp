// Data files: the header and descriptors written from the declarations, the refusals of an open, slot reuse,
// the live bounds, status bytes and the change stamp.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "helpers.h"
#include "storage/bytes.h"
#include "storage/check.h"
#include "values/dates.h"

namespace quillard::storage {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Cuts `n` bytes at offset `at` out of a file's bytes. The range is not checked here, so callers
// assert the file's size first.
std::string text(const std::vector<unsigned char>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(DataFileFormat, StationHeaderDescriptorsAndPictureTable) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.STA), 0);
  ASSERT_EQ(CLOSE(st.STA), 0);
  std::vector<unsigned char> f = read_bytes(dir.file("STATION.DAT"));
  // The size adds up from the parts: 85 header bytes, 6 field descriptors of 27 bytes (162), and a
  // picture entry of 2 length bytes plus 17 of text, 85 + 162 + 19 = 266. A wrong size ends the
  // test here, before the fixed offsets below are read.
  ASSERT_EQ(f.size(), 266u);
  EXPECT_EQ(le16(f, 0), 0x3343);
  EXPECT_EQ(le16(f, 2), 0x00A0);
  EXPECT_EQ(f[4], 0);
  EXPECT_EQ(le32(f, 5), 0u);
  EXPECT_EQ(le32(f, 9), 0u);
  EXPECT_EQ(le16(f, 13), 6);
  EXPECT_EQ(le16(f, 15), 1);
  EXPECT_EQ(le16(f, 17), 0);
  EXPECT_EQ(le16(f, 19), 117);
  EXPECT_EQ(le32(f, 21), 266u);
  EXPECT_EQ(text(f, 37, 12), "RECORD      ");
  EXPECT_EQ(text(f, 49, 12), "COPY        ");
  EXPECT_EQ(text(f, 61, 3), "STA");
  EXPECT_EQ(text(f, 64, 3), "   ");
  EXPECT_EQ(le16(f, 67), 0);
  EXPECT_EQ(le32(f, 71), 0u);
  // 9:30 on 21 October 1991 by the fake clock.
  EXPECT_EQ(le32(f, 75), static_cast<std::uint32_t>(values::time_value(9, 30, 0, 0)));
  EXPECT_EQ(le32(f, 79), static_cast<std::uint32_t>(values::day_number(10, 21, 1991)));
  EXPECT_EQ(le16(f, 83), 0);
  // Field 6, the picture string of the telephone number.
  std::size_t d = 85 + 5 * 27;
  EXPECT_EQ(f[d], 4);
  EXPECT_EQ(text(f, d + 1, 16), "STA:PHONE       ");
  EXPECT_EQ(le16(f, d + 17), 98);
  // The last field starts at 98 and is 14 long, so the data ends at 112; with the 5 bytes in front
  // of each slot's data that gives the record length of 117 found at offset 19.
  EXPECT_EQ(le16(f, d + 19), 14);
  EXPECT_EQ(le16(f, d + 25), 1);
  // The picture entry: length 17, the text and a zero byte.
  EXPECT_EQ(le16(f, 247), 17);
  EXPECT_EQ(text(f, 249, 16), "p(<<<) ###-####p");
  EXPECT_EQ(f[265], 0);
  // STATION has no keys and no memo, so CREATE must leave the data file alone in the folder.
  EXPECT_FALSE(fs::exists(dir.file("STATION.K01")));
  EXPECT_FALSE(fs::exists(dir.file("STATION.MEM")));
}

TEST(DataFileFormat, CopyHeaderKeysAndMemoFile) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  std::vector<unsigned char> f = read_bytes(dir.file("COPY.DAT"));
  ASSERT_EQ(f.size(), 735u);
  // 0x80 is the create attribute, 0x20 slot reuse and 0x08 the memo; STATION above has the same
  // value without 0x08.
  EXPECT_EQ(le16(f, 2), 0x00A8);
  EXPECT_EQ(f[4], 5);
  EXPECT_EQ(le16(f, 13), 19);
  EXPECT_EQ(le16(f, 19), 206);
  EXPECT_EQ(le32(f, 21), 735u);
  EXPECT_EQ(le16(f, 67), 1200);
  EXPECT_EQ(text(f, 85 + 1, 16), "COP:ALL         ");
  // Field 4: DECIMAL 3.0 at 51.
  std::size_t d4 = 85 + 3 * 27;
  EXPECT_EQ(f[d4], 8);
  EXPECT_EQ(le16(f, d4 + 17), 51);
  EXPECT_EQ(le16(f, d4 + 19), 2);
  EXPECT_EQ(f[d4 + 21], 3);
  EXPECT_EQ(f[d4 + 22], 0);
  // Key 1: CLIENT (field 2, 30) and NEEDEDBY (field 11, LONG at 87).
  std::size_t k = 85 + 19 * 27;
  EXPECT_EQ(f[k], 2);
  EXPECT_EQ(text(f, k + 1, 16), "COP:CLIENTKEY   ");
  EXPECT_EQ(f[k + 17], 0x10);
  EXPECT_EQ(f[k + 18], 34);
  // A key component takes six bytes: type, field number in two bytes (low byte first), offset in
  // two bytes, length. The two lengths, 30 + 4, make the key length of 34 checked above.
  const unsigned char c1[6] = {3, 2, 0, 1, 0, 30};
  const unsigned char c2[6] = {1, 11, 0, 87, 0, 4};
  EXPECT_TRUE(std::equal(c1, c1 + 6, f.begin() + static_cast<std::ptrdiff_t>(k + 19)));
  EXPECT_TRUE(std::equal(c2, c2 + 6, f.begin() + static_cast<std::ptrdiff_t>(k + 25)));
  // Key 3 comes after key 2 (one component): PRODUCT then CLIENT, 0x30.
  std::size_t k3 = k + 31 + 25;
  EXPECT_EQ(text(f, k3 + 1, 11), "COP:PRODKEY");
  EXPECT_EQ(f[k3 + 17], 0x30);
  EXPECT_EQ(f[k3 + 18], 50);
  // A new memo file is its two signature bytes and a 32-bit head of the free block chain, zero
  // because no block has been freed.
  EXPECT_EQ(read_bytes(dir.file("COPY.MEM")), (std::vector<unsigned char>{0x4D, 0x33, 0, 0, 0, 0}));
  for (const char* ext : {"K01", "K02", "K03", "K04", "K05"}) {
    EXPECT_EQ(fs::file_size(dir.file(std::string("COPY.") + ext)), 1024u) << ext;
  }
  // 137 is 85 header bytes, one field descriptor of 27 and 25 for a key of one component. A
  // changed declaration moves the record area, and with it the fixed slot offsets used by the
  // tests.
  const std::pair<const FileDecl*, std::uint32_t> offsets[] = {{&kCopyFile, 735},     {&kAnnounceFile, 137},
                                                               {&kSalesperFile, 137}, {&kStationFile, 266},
                                                               {&kWriterFile, 137},   {&kProductFile, 137}};
  for (const auto& [decl, offset] : offsets)
    EXPECT_EQ(record_area_offset(*decl), offset) << decl->name;
}

// ---- refusals of an open ----

struct Refusal {
  const char* what;
  const char* file;  // the file to damage, in the folder
  // Edits the bytes of `file` in place; null means that the file is removed instead.
  std::function<void(std::vector<unsigned char>&)> damage;
  int code;  // returned by SHARE, or the halt's code
  // True when SHARE stops the program with `code`, false when it returns `code` to the caller.
  bool halts;
  // Compared only when `halts` is true, so rows that return a code leave it empty. It can differ
  // from `file`: a wrong memo length in COPY.DAT is reported against COPY.MEM.
  const char* place;  // the file the halt names
};

// The parameter is an index into kRefusals, not the row itself.
class Refusals : public ::testing::TestWithParam<int> {};

// Each row starts from a freshly created COPY whose attribute byte is 0xA8, so `&= 0xF7` drops the
// memo bit and `&= 0xDF` slot reuse. The cut sizes are chosen by position: field descriptors run
// from 85 to 598, so 200 cuts into them; the third key's descriptor runs from 654 to 685, so 660
// cuts it and the halt names COPY.K03. Offsets 598 + 17 and 598 + 18 are the first key's attribute
// and length. If the declaration of COPY changes, these offsets have to be worked out again.
const Refusal kRefusals[] = {
    {"shorter than its header", "COPY.DAT", [](auto& b) { b.resize(60); }, platform::kInvalidDataFile, true,
     "COPY.DAT"},
    {"wrong signature", "COPY.DAT", [](auto& b) { b[0] = 0; }, platform::kInvalidDataFile, true, "COPY.DAT"},
    {"refused attribute", "COPY.DAT", [](auto& b) { b[2] |= 0x10; }, platform::kDataFileMismatch, false, ""},
    {"record length", "COPY.DAT", [](auto& b) { b[19] = 207; }, platform::kInvalidRecordDeclaration, true,
     "COPY.DAT"},
    {"number of keys", "COPY.DAT", [](auto& b) { b[4] = 4; }, platform::kInvalidRecordDeclaration, true,
     "COPY.DAT"},
    {"memo attribute", "COPY.DAT", [](auto& b) { b[2] &= 0xF7; }, platform::kInvalidRecordDeclaration, true,
     "COPY.DAT"},
    {"slot reuse attribute", "COPY.DAT", [](auto& b) { b[2] &= 0xDF; }, platform::kInvalidRecordDeclaration,
     true, "COPY.DAT"},
    {"encryption attribute", "COPY.DAT", [](auto& b) { b[2] |= 0x04; }, platform::kInvalidRecordDeclaration,
     true, "COPY.DAT"},
    {"memo length", "COPY.DAT", [](auto& b) { put16(b.data() + 67, 1000); },
     platform::kInvalidRecordDeclaration, true, "COPY.MEM"},
    {"field descriptors cut short", "COPY.DAT", [](auto& b) { b.resize(200); },
     platform::kInvalidRecordDeclaration, true, "COPY.DAT"},
    {"key descriptors cut short", "COPY.DAT", [](auto& b) { b.resize(660); }, platform::kInvalidKeyFile, true,
     "COPY.K03"},
    {"key attribute in the descriptor", "COPY.DAT", [](auto& b) { b[598 + 17] = 0x30; },
     platform::kInvalidKeyDeclaration, true, "COPY.K01"},
    {"key length in the descriptor", "COPY.DAT", [](auto& b) { b[598 + 18] = 33; },
     platform::kInvalidKeyDeclaration, true, "COPY.K01"},
    {"key file missing", "COPY.K03", nullptr, platform::kKeyFileMustBeRebuilt, false, ""},
    {"key file header short", "COPY.K02", [](auto& b) { b.resize(20); }, platform::kInvalidKeyFile, false,
     ""},
    {"key file entry length", "COPY.K02", [](auto& b) { b[31] = 9; }, platform::kDataFileMismatch, false, ""},
    {"key file attribute", "COPY.K04", [](auto& b) { b[28] = 0x30; }, platform::kInvalidKeyDeclaration, true,
     "COPY.K04"},
    {"key file root unreadable", "COPY.K05", [](auto& b) { b.resize(700); }, platform::kInvalidKeyFile, true,
     "COPY.K05"},
    {"memo signature", "COPY.MEM", [](auto& b) { b[1] = 0; }, platform::kInvalidMemoFile, false, ""},
    {"memo header short", "COPY.MEM", [](auto& b) { b.resize(3); }, platform::kInvalidMemoFile, false, ""},
    {"memo file missing", "COPY.MEM", nullptr, platform::kFileNotFound, false, ""},
};

TEST_P(Refusals, AreReportedWithTheirCode) {
  const Refusal& r = kRefusals[GetParam()];
  SCOPED_TRACE(r.what);
  TempDir dir;
  {
    // The maker closes the file and goes out of scope before the damage, so the open under test
    // comes from a station that has no earlier state of the file.
    Station maker(dir.path());
    ASSERT_EQ(CREATE(maker.COP), 0);
    ASSERT_EQ(CLOSE(maker.COP), 0);
  }
  if (r.damage) {
    std::vector<unsigned char> b = read_bytes(dir.file(r.file));
    r.damage(b);
    write_bytes(dir.file(r.file), b);
  } else {
    fs::remove(dir.file(r.file));
  }
  Station st(dir.path());
  // Stays -1 if SHARE halts before returning, so that a halt cannot be mistaken for a returned
  // code.
  int code = -1;
  std::optional<Halt> h = halts([&] { code = SHARE(st.COP); });
  if (r.halts) {
    ASSERT_TRUE(h) << "returned " << code;
    EXPECT_EQ(h->code, r.code);
    EXPECT_EQ(h->place, dir.file(r.place));
  } else {
    ASSERT_FALSE(h) << "halted with " << h->code;
    EXPECT_EQ(code, r.code);
    EXPECT_EQ(st.storage.error_code(), r.code);
  }
  // Nothing stays open after a refusal.
  EXPECT_EQ(st.COP.state.open, OpenState::kClosed);
  EXPECT_TRUE(st.storage.open_files().empty());
}

// The end of Range is exclusive and taken from the table, so a new row in kRefusals is run without
// a change here.
INSTANTIATE_TEST_SUITE_P(All, Refusals, ::testing::Range(0, static_cast<int>(std::size(kRefusals))));

TEST(DataFileOpen, MissingFileAlreadyOpenReadOnlyAndCreateAttribute) {
  TempDir dir;
  Station st(dir.path());
  EXPECT_EQ(SHARE(st.WRI), platform::kFileNotFound);
  EXPECT_EQ(st.storage.error_code(), platform::kFileNotFound);
  EXPECT_EQ(st.storage.error_text(), "FILE NOT FOUND");
  ASSERT_EQ(CREATE(st.WRI), 0);
  ASSERT_EQ(CLOSE(st.WRI), 0);
  EXPECT_EQ(CLOSE(st.WRI), platform::kFileNotOpen);
  ASSERT_EQ(SHARE(st.WRI), 0);
  EXPECT_EQ(st.WRI.state.open, OpenState::kShared);
  EXPECT_EQ(RECORDS(st.WRI), 0u);
  EXPECT_EQ(SHARE(st.WRI), platform::kFileAlreadyOpen);
  // The refused second SHARE must not disturb the first one: the file is still open and still
  // needs its CLOSE.
  EXPECT_EQ(st.WRI.state.open, OpenState::kShared);
  ASSERT_EQ(CLOSE(st.WRI), 0);

  // Only reading allowed: open read-only with 67.
  for (const char* f : {"WRITER.DAT", "WRITER.K01"})
    fs::permissions(dir.file(f), fs::perms::owner_read);
  if (::access(dir.file("WRITER.DAT").c_str(), W_OK) != 0) {  // root may write anyway
    // A nonzero return that is not a refusal: the file is open, RECORDS works on it, and it has to
    // be closed.
    EXPECT_EQ(SHARE(st.WRI), platform::kFileOpenedReadOnly);
    EXPECT_TRUE(st.WRI.state.read_only);
    EXPECT_EQ(RECORDS(st.WRI), 0u);
    CLOSE(st.WRI);
  }
  for (const char* f : {"WRITER.DAT", "WRITER.K01"})
    fs::permissions(dir.file(f), fs::perms::owner_all);

  // A declaration without the create attribute.
  FileDecl no_create = kWriterFile;
  no_create.attributes = file_attr::kReusesSlots;
  WriterRecord rec;
  File plain(st.storage, no_create, &rec, nullptr);
  EXPECT_EQ(CREATE(plain), platform::kNoCreateAttribute);
}

TEST(DataFileOpen, CreateAttributeIsRestoredAndLogFileStopsCreate) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.PRO), 0);
  ASSERT_EQ(CLOSE(st.PRO), 0);
  std::vector<unsigned char> b = read_bytes(dir.file("PRODUCT.DAT"));
  // Clears the create bit on disk, 0xA0 to 0x20. The open accepts the file and writes the bit
  // back, unlike the other attribute differences in kRefusals, which stop it.
  b[2] &= 0x7F;
  write_bytes(dir.file("PRODUCT.DAT"), b);
  ASSERT_EQ(SHARE(st.PRO), 0);
  EXPECT_EQ(read_bytes(dir.file("PRODUCT.DAT"))[2], 0xA0);
  CLOSE(st.PRO);
  // A PRODUCT.LOG of a single byte is enough to stop CREATE, and the halt names the log instead of
  // the data file.
  write_bytes(dir.file("PRODUCT.LOG"), {1});
  auto h = halts([&] { CREATE(st.PRO); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kLogoutAlreadyActive);
  EXPECT_EQ(h->place, dir.file("PRODUCT.LOG"));
}

TEST(DataFileOpen, FileNames) {
  TempDir dir;
  Station st(dir.path());
  // Names are put in capitals, trailing blanks are dropped and .DAT is added when there is no
  // extension. Extensions such as MEM, K01, I19, LOG and T00 give 66, while K10 is accepted; an
  // empty name or one with a folder gives 45.
  struct Case {
    const char* declared;
    const char* full;
    int code;
  } cases[] = {
      {"copy.dat", "COPY.DAT", 0},
      {"WRITER  ", "WRITER.DAT", 0},
      {"A.MEM", "", 66},
      {"A.K01", "", 66},
      {"A.I19", "", 66},
      {"A.K10", "A.K10", 0},
      {"A.LOG", "", 66},
      {"A.T00", "", 66},
      {"", "", 45},
      {"SUB/A.DAT", "", 45},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the rows expecting 0 also prove that full_name sets the code on
    // success.
    int code = -1;
    std::string full = st.storage.full_name(c.declared, code);
    EXPECT_EQ(code, c.code) << c.declared;
    if (c.code == 0) {
      EXPECT_EQ(full, dir.file(c.full));
    }
  }
}

TEST(DataFileOpen, LockedFileWaitsThenGivesUpOrClearsAStaleLock) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.WRI), 0);
  ASSERT_EQ(CLOSE(st.WRI), 0);
  std::vector<unsigned char> b = read_bytes(dir.file("WRITER.DAT"));
  // Sets the lock bit in the file itself, as if a station had locked it and never let go; nobody
  // will clear it during the wait.
  b[2] |= 0x01;
  write_bytes(dir.file("WRITER.DAT"), b);
  int passes = 0;
  st.storage.set_wait_hook([&](const Wait&) { ++passes; });
  st.storage.set_locked_file_wait(3);
  EXPECT_EQ(SHARE(st.WRI), platform::kFileLocked);
  EXPECT_EQ(st.WRI.state.open, OpenState::kClosed);
  // Has to be checked before the second SHARE, because the hook stays installed and may count
  // further passes.
  EXPECT_EQ(passes, 3);
  st.storage.set_locked_file_wait(-1);
  st.storage.set_stale_hold_time(5);
  // With the wait at -1 and a stale hold time set, the same lock no longer refuses the open: the
  // bit is cleared on disk, 0xA1 back to 0xA0.
  EXPECT_EQ(SHARE(st.WRI), 0);
  EXPECT_EQ(read_bytes(dir.file("WRITER.DAT"))[2], 0xA0);
}

// ---- slots ----

class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CREATE(st.ANN), 0);
    ASSERT_EQ(CLOSE(st.ANN), 0);
    ASSERT_EQ(SHARE(st.ANN), 0);
  }
  // Returns the record number the ADD was given, which shows whether a freed slot was taken or a
  // new one appended. The check is an EXPECT because a fatal ASSERT cannot be used in a function
  // that returns a value.
  std::uint32_t add(const std::string& name) {
    st.ANN.NAME.assign(name);
    ADD(st.ANN);
    EXPECT_EQ(st.storage.error_code(), 0);
    return POINTER(st.ANN);
  }
  // DELETE works on the current record, so GET must succeed first. A failed ASSERT leaves this
  // helper, not the test that called it.
  void remove(std::uint32_t record) {
    GET(st.ANN, record);
    ASSERT_EQ(st.storage.error_code(), 0);
    DELETE(st.ANN);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  // Reads the file afresh on each call, so the tests see what has reached the file, not what the
  // station holds in memory.
  std::vector<unsigned char> data() { return read_bytes(dir.file("ANNOUNCE.DAT")); }
  std::uint32_t header(std::size_t at) { return le32(data(), at); }
  // Offset of a record's slot; numbers start at 1. A slot is 25 bytes, 5 in front of the data, so
  // slot 3 is at 137 + 2 * 25 = 187.
  std::size_t slot(std::uint32_t r) { return 137 + (r - 1) * 25; }

  // Declared before the station, which needs its path when constructed and is destroyed first,
  // while the folder still exists.
  TempDir dir;
  Station st{dir.path()};
};

TEST_F(Slots, DeletedSlotIsReused) {
  EXPECT_EQ(add("A"), 1u);
  EXPECT_EQ(add("B"), 2u);
  EXPECT_EQ(add("C"), 3u);
  remove(2);
  EXPECT_EQ(header(33), 2u);  // head of the free chain
  EXPECT_EQ(header(9), 1u);
  EXPECT_EQ(add("D"), 2u);
  // The slot count at 5 stays 3 because D went into slot 2; the deleted count at 9 falls back to
  // 0, so RECORDS gives 3.
  EXPECT_EQ(header(5), 3u);
  EXPECT_EQ(header(9), 0u);
  EXPECT_EQ(header(33), 0u);
  EXPECT_EQ(RECORDS(st.ANN), 3u);
}

TEST_F(Slots, FreeChainOrderAndDeletedSlotsKeepTheirData) {
  add("A");
  add("B");
  add("C");
  remove(3);
  remove(1);
  std::vector<unsigned char> f = data();
  // The slot deleted last heads the chain, 1 then 3, and the zero link in slot 3 ends it. The adds
  // below take the slots in that order, then append slot 4.
  EXPECT_EQ(le32(f, 33), 1u);
  // 0x01 for added plus 0x10 for deleted. The link overwrites the four bytes after the status, and
  // the record's data behind them stays.
  EXPECT_EQ(f[slot(1)], 0x11);
  EXPECT_EQ(le32(f, slot(1) + 1), 3u);
  EXPECT_EQ(le32(f, slot(3) + 1), 0u);
  EXPECT_EQ(f[slot(1) + 5], 'A');
  EXPECT_EQ(f.size(), 137u + 3 * 25);
  GET(st.ANN, 1);
  EXPECT_EQ(st.storage.error_code(), platform::kRecordNotFound);
  EXPECT_EQ(POINTER(st.ANN), 0u);
  EXPECT_EQ(add("D"), 1u);
  EXPECT_EQ(add("E"), 3u);
  EXPECT_EQ(add("F"), 4u);
}

TEST_F(Slots, LiveBoundsFollowAddsAndDeletes) {
  for (const char* n : {"A", "B", "C", "D"})
    add(n);
  EXPECT_EQ(header(25), 4u);
  EXPECT_EQ(header(29), 1u);
  remove(3);
  remove(4);
  // Slot 3 was already deleted when 4 went, so the highest live record must be searched past it,
  // down to 2.
  EXPECT_EQ(header(25), 2u);
  remove(1);
  EXPECT_EQ(header(29), 2u);
  remove(2);
  // With no live record both bounds are 0, though the four slots remain in the file.
  EXPECT_EQ(header(25), 0u);
  EXPECT_EQ(header(29), 0u);
  EXPECT_EQ(header(5), 4u);
  EXPECT_EQ(RECORDS(st.ANN), 0u);
  EXPECT_TRUE(AT_EOF(st.ANN));
  EXPECT_EQ(add("E"), 2u);  // the head of the chain: the slot deleted last
  EXPECT_EQ(header(25), 2u);
  EXPECT_EQ(header(29), 2u);
}

TEST_F(Slots, StatusBytesOfAddChangeDeleteAndHold) {
  add("A");
  EXPECT_EQ(data()[slot(1)], 0x01);
  HOLD(st.ANN);
  GET(st.ANN, 1);
  // Holding adds 0x40 to the status on disk. PUT, RELEASE and DELETE each take it off again; a
  // change leaves 0x04 behind, so the final delete gives 0x01 + 0x04 + 0x10 = 0x15.
  EXPECT_EQ(data()[slot(1)], 0x41);
  st.ANN.NAME.assign("AA");
  PUT(st.ANN);
  ASSERT_EQ(st.storage.error_code(), 0);
  EXPECT_EQ(data()[slot(1)], 0x05);
  HOLD(st.ANN);
  GET(st.ANN, 1);
  RELEASE(st.ANN);
  EXPECT_EQ(data()[slot(1)], 0x05);
  HOLD(st.ANN);
  GET(st.ANN, 1);
  DELETE(st.ANN);
  EXPECT_EQ(data()[slot(1)], 0x15);
}

TEST_F(Slots, ChangesWithinOneTickLeaveDifferentStamps) {
  add("A");
  std::vector<unsigned char> first = data();
  GET(st.ANN, 1);
  PUT(st.ANN);
  std::vector<unsigned char> second = data();
  PUT(st.ANN);
  std::vector<unsigned char> third = data();
  // The fake clock stands still here, so the time part of the stamp is moved on by one per write.
  // Otherwise two changes in the same tick would leave equal stamps and the second could not be
  // told from the first. PUT does this even for an unchanged record.
  EXPECT_EQ(le32(second, 75), le32(first, 75) + 1);
  EXPECT_EQ(le32(third, 75), le32(second, 75) + 1);
  EXPECT_EQ(le32(third, 79), le32(first, 79));
  st.clock.advance_ms(5000);
  PUT(st.ANN);
  // Once the clock has passed the advanced stamp, the stamp is the clock's time again and not the
  // old value plus one.
  EXPECT_EQ(le32(data(), 75), static_cast<std::uint32_t>(values::time_value(9, 30, 5, 0)));
}

TEST_F(Slots, TruncatedRecordAreaStopsWithInvalidDataFile) {
  add("A");
  add("B");
  std::vector<unsigned char> f = data();
  // The file shrinks from 187 to 177 bytes while its header still counts two slots, so record 2,
  // from 162 on, is 10 bytes short.
  f.resize(f.size() - 10);
  write_bytes(dir.file("ANNOUNCE.DAT"), f);
  auto h = halts([&] { GET(st.ANN, 2); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidDataFile);
  EXPECT_EQ(h->place, dir.file("ANNOUNCE.DAT"));
  // The check reports the same damage as text and does not halt, so it can be run on a file that
  // GET refuses to read.
  std::vector<std::string> problems = check_file(st.ANN);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("record area truncated"), std::string::npos);
}

}  // namespace
}  // namespace quillard::storage
