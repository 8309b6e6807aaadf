// Failures of the file system: every call of an operation failing in turn, short reads, a full disk, and the
// error codes and texts they come back as.

#include <cerrno>

#include "helpers.h"
#include "platform/error_codes.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

TEST(ErrorCodes, TextsAndErrnoMapping) {
  EXPECT_EQ(platform::error_text(0), "");
  EXPECT_EQ(platform::error_text(28), "");
  EXPECT_EQ(platform::error_text(2), "FILE NOT FOUND");
  EXPECT_EQ(platform::error_text(33), "RECORD NOT AVAILABLE");
  EXPECT_EQ(platform::error_text(46), "KEY FILE MUST BE REBUILT");
  EXPECT_EQ(platform::error_text(67), "FILE OPENED READ-ONLY");
  EXPECT_EQ(platform::error_text(72), "RUN TIME HALT");
  EXPECT_EQ(platform::error_text(73), "UNKNOWN ERROR");
  EXPECT_EQ(platform::error_text(-1), "UNKNOWN ERROR");
  const std::pair<int, int> mapping[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5},
                                         {EPERM, 5},  {EROFS, 5},   {EBADF, 6},  {ENOMEM, 8},
                                         {EIO, 14},   {ENOSPC, 14}, {EXDEV, 17}};
  for (auto [err, dos] : mapping)
    EXPECT_EQ(platform::dos_error_from_errno(err), dos) << err;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    Station maker(dir.path());
    ASSERT_EQ(CREATE(maker.COP), 0);
    for (int i = 0; i < 30; ++i) {
      maker.COP.clear();
      maker.COP.CLIENT.assign("CLIENT " + std::to_string(i));
      maker.COP.MEMO.assign(std::string(static_cast<std::size_t>(i * 37 % 1200), 'x'));
      ADD(maker.COP);
    }
    ASSERT_EQ(CLOSE(maker.COP), 0);
  }
  TempDir dir;
};

// Every system call of SHARE, GET, ADD, PUT, DELETE and CLOSE fails in turn: each failure halts with a code
// or is returned, never a crash.
TEST_F(Faults, EveryCallFailingInTurn) {
  platform::PosixFileSystem posix;
  int halted = 0, finished = 0;
  bool every_call_failed_once = false;
  for (std::uint64_t n = 1; n < 1000; ++n) {
    platform::FaultyFileSystem faulty(posix);
    Station st(dir.path(), &faulty);
    faulty.fail_call(n, EIO);
    bool reached_end = false;
    std::optional<Halt> h = halts([&] {
      if (SHARE(st.COP) != 0) return;
      GET(st.COP, 7);
      st.COP.CLIENT.assign("CHANGED");
      st.COP.MEMO.assign(std::string(700, 'y'));
      PUT(st.COP);
      st.COP.CLIENT.assign("NEW");
      ADD(st.COP);
      GET(st.COP, 3);
      DELETE(st.COP);
      SET(st.COP.CLIENTKEY);
      NEXT(st.COP);
      CLOSE(st.COP);
      reached_end = true;
    });
    if (h) {
      ++halted;
      EXPECT_GT(h->code, 0);
    }
    if (reached_end) ++finished;
    if (reached_end && faulty.calls() < n) {  // every call of the sequence has failed once
      every_call_failed_once = true;
      break;
    }
  }
  EXPECT_TRUE(every_call_failed_once);
  EXPECT_GT(halted, 50);
  EXPECT_GT(finished, 0);
}

TEST_F(Faults, ReadWriteOpenRefusedFallsBackToReadOnly) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  faulty.fail_call(1, EACCES);  // the read/write open
  EXPECT_EQ(SHARE(st.COP), platform::kFileOpenedReadOnly);
  EXPECT_TRUE(st.COP.state.read_only);
  GET(st.COP, 5);
  EXPECT_EQ(st.storage.error_code(), 0);
  EXPECT_EQ(std::string(st.COP.CLIENT.clipped()), "CLIENT 4");
  std::vector<unsigned char> before = read_bytes(dir.file("COPY.DAT"));
  auto h = halts([&] { PUT(st.COP); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kAccessDenied);
  EXPECT_EQ(h->place, dir.file("COPY.DAT"));
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT")), before);
  EXPECT_EQ(CLOSE(st.COP), 0);
}

TEST_F(Faults, ShortHeaderReadIsAnInvalidDataFile) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  faulty.short_read(2, 40);  // after the header lock, the header read
  auto h = halts([&] { GET(st.COP, 1); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidDataFile);
  EXPECT_EQ(h->place, dir.file("COPY.DAT"));
}

TEST_F(Faults, FullDiskStopsTheAddNamingTheFile) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  faulty.disk_space(100);
  st.COP.clear();
  st.COP.CLIENT.assign("ONE MORE");
  st.COP.MEMO.assign(std::string(1200, 'z'));
  auto h = halts([&] { ADD(st.COP); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kUnknownDosError);
  EXPECT_EQ(h->place, dir.file("COPY.MEM") + " :14");
}

}  // namespace
}  // namespace quillard::storage
