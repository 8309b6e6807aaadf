// The undo journal of a copy's text rewritten in place: a change stopped halfway is put back whole by the
// next change at any station; a journal cut short before the change began is only emptied.

#include <cerrno>
#include <filesystem>

#include "helpers.h"
#include "storage/check.h"
#include "storage/journal.h"

namespace quillard::storage {
namespace {

using namespace testing;

void make_folder(const std::string& dir) {
  Station st(dir);
  ASSERT_EQ(CREATE(st.COP), 0);
  for (int i = 1; i <= 6; ++i) {
    st.COP.clear();
    st.COP.CLIENT.assign("CLIENT " + std::to_string(i));
    st.COP.MEMO.assign(std::string(static_cast<std::size_t>(i * 150), static_cast<char>('a' + i)));
    ADD(st.COP);
  }
  ASSERT_EQ(CLOSE(st.COP), 0);
}

// The journal holds a change: it is there and not empty.
bool pending(const std::string& path) {
  return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
}

std::string text_of(Station& st, std::uint32_t record) {
  GET(st.COP, record);
  EXPECT_EQ(st.storage.error_code(), 0);
  return std::string(st.COP.MEMO.view()) + std::string(st.COP.CLIENT.view());
}

TEST(Journal, TextChangeStoppedHalfwayIsPutBackByTheNextChangeAtAnotherStation) {
  int put_back = 0;
  for (std::uint64_t writes = 1; writes < 40; ++writes) {
    TempDir dir;
    make_folder(dir.path());
    std::string old_text;
    {
      Station st(dir.path());
      ASSERT_EQ(SHARE(st.COP), 0);
      old_text = text_of(st, 2);
    }
    platform::PosixFileSystem posix;
    platform::FaultyFileSystem faulty(posix);
    bool stopped = false;
    {
      Station st(dir.path(), &faulty);
      ASSERT_EQ(SHARE(st.COP), 0);
      GET(st.COP, 2);
      faulty.stop_after_writes(faulty.writes() + writes, EIO);
      st.COP.CLIENT.assign("CHANGED");
      st.COP.MEMO.assign(std::string(1100, 'N'));  // two blocks rewritten, three appended
      stopped = halts([&] { PUT(st.COP); }).has_value();
    }
    if (!stopped) break;
    const std::string journal = dir.file("COPY.JNL");
    if (!pending(journal)) continue;  // stopped before it was written, or after the change
    ++put_back;
    Station other(dir.path());
    ASSERT_EQ(SHARE(other.COP), 0);
    other.COP.clear();
    other.COP.CLIENT.assign("ANOTHER");
    ADD(other.COP);
    ASSERT_EQ(other.storage.error_code(), 0);
    EXPECT_FALSE(pending(journal)) << writes;
    EXPECT_EQ(text_of(other, 2), old_text) << "stopped after write " << writes;
    EXPECT_EQ(check_file(other.COP), std::vector<std::string>{}) << "stopped after write " << writes;
  }
  EXPECT_GE(put_back, 5) << "the rewrite's writes, each stopped after";
}

// Stops a change of record 2's text after its sixth write, which leaves the journal holding it.
void stop_a_text_change(const std::string& dir) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir, &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  GET(st.COP, 2);
  faulty.stop_after_writes(faulty.writes() + 6, EIO);
  st.COP.MEMO.assign(std::string(1100, 'N'));
  ASSERT_TRUE(halts([&] { PUT(st.COP); }).has_value());
}

// A program that keeps no journal (another copy of the program) changed the file after the interrupted
// change: putting the journal back would undo that change, so it is only removed.
TEST(Journal, OneTheFileHasOutlivedIsEmptiedWithoutPuttingItBack) {
  TempDir dir;
  make_folder(dir.path());
  platform::PosixFileSystem posix;
  stop_a_text_change(dir.path());
  ASSERT_TRUE(pending(dir.file("COPY.JNL")));
  std::vector<unsigned char> data = read_bytes(dir.file("COPY.DAT"));
  data[75] ^= 0x40;  // the other program's change stamp
  write_bytes(dir.file("COPY.DAT"), data);
  const std::vector<unsigned char> memo = read_bytes(dir.file("COPY.MEM"));
  Rollback r = roll_back(posix, dir.file("COPY.DAT"), dir.file("COPY.MEM"));
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(r.stale);
  EXPECT_FALSE(r.applied);
  EXPECT_FALSE(pending(dir.file("COPY.JNL")));
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT")), data);
  EXPECT_EQ(read_bytes(dir.file("COPY.MEM")), memo);
}

// Until the next change puts the journal back, stations that only read meet the text as the stop left it: a
// chain whose every block exists, never a halt.
TEST(Journal, ReadersMeetAWholeChainWhileATextIsRewritten) {
  int stops = 0;
  for (std::uint64_t writes = 1; writes < 40; ++writes) {
    TempDir dir;
    make_folder(dir.path());
    platform::PosixFileSystem posix;
    platform::FaultyFileSystem faulty(posix);
    bool stopped = false;
    {
      Station st(dir.path(), &faulty);
      ASSERT_EQ(SHARE(st.COP), 0);
      GET(st.COP, 1);  // one block of text, lengthened to five
      faulty.stop_after_writes(faulty.writes() + writes, EIO);
      st.COP.MEMO.assign(std::string(1200, 'N'));
      stopped = halts([&] { PUT(st.COP); }).has_value();
    }
    if (!stopped) break;
    ++stops;
    Station reader(dir.path());
    ASSERT_EQ(SHARE(reader.COP), 0);
    std::optional<Halt> h = halts([&] { GET(reader.COP, 1); });
    EXPECT_FALSE(h.has_value()) << "stopped after write " << writes << ": code " << h->code;
  }
  EXPECT_GE(stops, 5);
}

TEST(Journal, CompletedChangeLeavesNoJournalAndACheckedFolder) {
  TempDir dir;
  make_folder(dir.path());
  Station st(dir.path());
  ASSERT_EQ(SHARE(st.COP), 0);
  for (std::size_t length : {1200u, 10u, 0u, 500u}) {
    GET(st.COP, 3);
    st.COP.MEMO.assign(std::string(length, 'z'));
    PUT(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
    EXPECT_FALSE(pending(dir.file("COPY.JNL")));
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("COPY.JNL"))) << "kept, empty, for the next change";
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST(Journal, OneCutShortBeforeTheChangeBeganIsOnlyEmptied) {
  TempDir dir;
  make_folder(dir.path());
  const std::vector<unsigned char> data = read_bytes(dir.file("COPY.DAT"));
  const std::vector<unsigned char> memo = read_bytes(dir.file("COPY.MEM"));
  for (const std::vector<unsigned char>& torn :
       {std::vector<unsigned char>{'Q', 'J', 'N'}, std::vector<unsigned char>(28, 0)}) {
    write_bytes(dir.file("COPY.JNL"), torn);
    platform::PosixFileSystem fs;
    Rollback r = roll_back(fs, dir.file("COPY.DAT"), dir.file("COPY.MEM"));
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.applied);
    EXPECT_EQ(r.failure, "");
    EXPECT_FALSE(pending(dir.file("COPY.JNL")));
    EXPECT_EQ(read_bytes(dir.file("COPY.DAT")), data);
    EXPECT_EQ(read_bytes(dir.file("COPY.MEM")), memo);
  }
  platform::PosixFileSystem fs;
  EXPECT_FALSE(roll_back(fs, dir.file("COPY.DAT"), dir.file("COPY.MEM")).found) << "an empty journal";
  // A file of that name far larger than any change keeps is no journal: left alone, and named.
  write_bytes(dir.file("COPY.JNL"), std::vector<unsigned char>((1 << 20) + 1, 'x'));
  Rollback big = roll_back(fs, dir.file("COPY.DAT"), dir.file("COPY.MEM"));
  EXPECT_EQ(big.failure,
            "COPY.JNL: 1048577 bytes, more than any change keeps: not a journal of this program");
  EXPECT_EQ(std::filesystem::file_size(dir.file("COPY.JNL")), (1u << 20) + 1);
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT")), data);
  std::filesystem::remove(dir.file("COPY.JNL"));
  EXPECT_FALSE(roll_back(fs, dir.file("COPY.DAT"), dir.file("COPY.MEM")).found) << "no journal";
}

// True while another open holds the header lock of the file at `path`.
bool header_lock_held(const std::string& path) {
  platform::PosixFileSystem fs;
  int fd = fs.open(path, platform::OpenMode::kReadOnly);
  if (fd < 0) return false;
  bool held = fs.test_lock(fd, platform::LockType::kWrite, 0, 1) != 0;
  fs.close(fd);
  return held;
}

// The repair's put-back of a journal waits while another program holds the header lock: a journal met under
// the lock is one that no station is still writing.
TEST(Journal, RepairPutsItBackOnlyOnceTheHeaderLockIsFree) {
  TempDir dir;
  make_folder(dir.path());
  stop_a_text_change(dir.path());
  ASSERT_TRUE(pending(dir.file("COPY.JNL")));
  LockHolder other(dir.file("COPY.DAT"), 400);
  ASSERT_TRUE(other.held());
  ASSERT_TRUE(header_lock_held(dir.file("COPY.DAT")));
  platform::PosixFileSystem fs;
  bool failed = true;
  std::vector<std::string> lines = repair_journal(fs, dir.file("COPY.DAT"), failed);
  EXPECT_FALSE(header_lock_held(dir.file("COPY.DAT"))) << "put back while another program held the lock";
  EXPECT_FALSE(failed);
  EXPECT_EQ(lines, std::vector<std::string>{"COPY.JNL: the interrupted change of record 2 was put back; the "
                                            "record is as it was before"});
  EXPECT_FALSE(pending(dir.file("COPY.JNL")));
  Station st(dir.path());
  ASSERT_EQ(SHARE(st.COP), 0);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillard::storage
