// How the repairs take a data file: the journal's put-back waits for the header lock another program holds,
// and a data file that cannot be opened is said to be so, not to be open at another station.

#include <cerrno>
#include <filesystem>

#include "helpers.h"
#include "storage/check.h"
#include "storage/journal.h"
#include "storage/sharing.h"

namespace quillard::storage {
namespace {

using namespace testing;

// A folder whose COPY.JNL holds a change of record 2's text that was stopped halfway.
void make_interrupted_change(const TempDir& dir) {
  {
    Station st(dir.path());
    ASSERT_EQ(CREATE(st.COP), 0);
    for (int i = 1; i <= 3; ++i) {
      st.COP.clear();
      st.COP.CLIENT.assign("CLIENT " + std::to_string(i));
      st.COP.MEMO.assign(std::string(300, static_cast<char>('a' + i)));
      ADD(st.COP);
    }
    ASSERT_EQ(CLOSE(st.COP), 0);
  }
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  GET(st.COP, 2);
  faulty.stop_after_writes(faulty.writes() + 6, EIO);
  st.COP.MEMO.assign(std::string(1100, 'N'));
  ASSERT_TRUE(halts([&] { PUT(st.COP); }).has_value());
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

TEST(Repair, JournalIsPutBackOnlyOnceTheHeaderLockIsFree) {
  TempDir dir;
  make_interrupted_change(dir);
  platform::PosixFileSystem fs;
  ASSERT_TRUE(journal_pending(fs, dir.file("COPY.DAT")));
  const std::vector<unsigned char> memo_before = read_bytes(dir.file("COPY.MEM"));

  LockHolder other(dir.file("COPY.DAT"), 400);
  ASSERT_TRUE(other.held());
  ASSERT_TRUE(header_lock_held(dir.file("COPY.DAT")));
  bool failed = true;
  std::vector<std::string> lines = repair_journal(fs, dir.file("COPY.DAT"), failed);
  EXPECT_FALSE(header_lock_held(dir.file("COPY.DAT"))) << "put back while another program held the lock";
  EXPECT_FALSE(failed);
  EXPECT_EQ(lines, std::vector<std::string>{"COPY.JNL: the interrupted change of record 2 was put back; the "
                                            "record is as it was before"});
  EXPECT_FALSE(journal_pending(fs, dir.file("COPY.DAT")));
  EXPECT_NE(read_bytes(dir.file("COPY.MEM")), memo_before) << "the put-back cuts off what the stopped change appended";
}

// Refuses to open the data file for writing, as a folder without the right to write does.
class WriteDenied final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int open(const std::string& path, platform::OpenMode mode) override {
    if (mode != platform::OpenMode::kReadOnly && path.ends_with("COPY.DAT")) return -EACCES;
    return ForwardingFileSystem::open(path, mode);
  }
};

TEST(Repair, DataFileThatCannotBeOpenedIsNotSaidToBeOpenElsewhere) {
  TempDir dir;
  {
    Station st(dir.path());
    ASSERT_EQ(CREATE(st.COP), 0);
    ASSERT_EQ(CLOSE(st.COP), 0);
  }
  std::filesystem::remove(dir.file("COPY.MEM"));
  platform::PosixFileSystem posix;
  WriteDenied denied(posix);
  Station st(dir.path(), &denied);
  std::vector<std::string> report;
  EXPECT_EQ(repair_memo_file(st.storage, kCopyFile, report), Mend::kRefused);
  EXPECT_EQ(report,
            std::vector<std::string>{"COPY.DAT: cannot be opened: permission denied (COPY.MEM was not "
                                     "made)"});
  EXPECT_FALSE(std::filesystem::exists(dir.file("COPY.MEM")));
}

}  // namespace
}  // namespace quillard::storage
