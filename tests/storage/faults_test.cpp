// Failures of the file system: every call of an operation failing in turn, short reads, a full disk, and the
// error codes and texts they come back as.

#include <cerrno>
#include <functional>

#include "helpers.h"
#include "platform/critical_error.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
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

TEST_F(Faults, FullDiskAsksAndRetryFinishesTheAddOnceThereIsRoom) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  const std::uint32_t before = RECORDS(st.COP);
  faulty.disk_space(100);
  std::vector<platform::CriticalError> asked;
  std::optional<Halt> h;
  {
    ScopedHandler prompt(platform::set_critical_error_handler, [&](const platform::CriticalError& e) {
      asked.push_back(e);
      faulty.clear();  // the user makes room, then chooses Retry
      return platform::CriticalAction::kRetry;
    });
    st.COP.clear();
    st.COP.CLIENT.assign("ONE MORE");
    st.COP.MEMO.assign(std::string(1200, 'z'));
    h = halts([&] { ADD(st.COP); });
  }
  EXPECT_FALSE(h);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].disk);
  EXPECT_TRUE(asked[0].writing);
  EXPECT_EQ(RECORDS(st.COP), before + 1);
  std::uint32_t added = POINTER(st.COP);
  st.COP.clear();
  GET(st.COP, added);
  EXPECT_EQ(st.COP.MEMO.view(), std::string(1200, 'z'));
  EXPECT_TRUE(check_file(st.COP).empty());
}

TEST_F(Faults, FailOnTheDiskPromptEndsAsBeforeAndOtherErrorsAreNotAsked) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  int asked = 0;
  ScopedHandler prompt(platform::set_critical_error_handler, [&](const platform::CriticalError&) {
    ++asked;
    return platform::CriticalAction::kFail;
  });
  faulty.fail_call(3, EIO);  // header lock, header read, then the record read
  auto h = halts([&] { GET(st.COP, 1); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kUnknownDosError);
  EXPECT_EQ(asked, 1);
  faulty.fail_call(3, EBADF);  // a fault of the program itself, not of the disk
  h = halts([&] { GET(st.COP, 1); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidHandle);
  EXPECT_EQ(asked, 1);
}

// The prompt and the halt show the PC's fixed texts; the system's reason goes to the failure log of the data
// folder, once per failure: when the prompt was asked and Fail chosen, the halt after it adds no second line.
// A failure the prompt is not asked about is logged by the halt. The halt's cause carries the errno up.
TEST_F(Faults, TheSystemsReasonGoesToTheLogOncePerFailure) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  Station st(dir.path(), &faulty);
  ASSERT_EQ(SHARE(st.COP), 0);
  ScopedHandler prompt(platform::set_critical_error_handler,
                       [&](const platform::CriticalError&) { return platform::CriticalAction::kFail; });
  platform::SystemCause cause;
  ScopedHandler halt(platform::set_halt_handler,
                     [&](int, const std::string&, int) { cause = platform::halt_cause(); });
  auto run = [](const std::function<void()>& work) {
    try {
      work();
    } catch (const platform::ProgramExit&) {
    }
  };
  faulty.disk_space(100);
  st.COP.clear();
  st.COP.CLIENT.assign("ONE MORE");
  st.COP.MEMO.assign(std::string(1200, 'z'));
  run([&] { ADD(st.COP); });
  EXPECT_EQ(cause.err, ENOSPC);
  EXPECT_EQ(cause.file, dir.file("COPY.MEM"));
  faulty.clear();
  faulty.fail_call(3, EBADF);  // not put to the user: the halt logs it
  run([&] { GET(st.COP, 1); });
  EXPECT_EQ(cause.err, EBADF);
  EXPECT_EQ(cause.file, dir.file("COPY.DAT"));

  std::vector<unsigned char> log = read_bytes(dir.file("QUILLARD.LOG"));
  std::string text(log.begin(), log.end());
  std::size_t lines = 0;
  for (char c : text)
    lines += c == '\n';
  EXPECT_EQ(lines, 2u) << text;
  EXPECT_NE(text.find(" COPY.MEM: no space left on the device\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" COPY.DAT: bad file descriptor\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace quillard::storage
