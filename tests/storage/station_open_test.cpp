// The open of a data file by its path in the stations' sharing modes, against the file operations' own
// opens, and the header lock it takes for work on the files as a whole.

#include <gtest/gtest.h>

#include <string>

#include "helpers.h"
#include "storage/sharing.h"

namespace quillard::storage {
namespace {

using namespace testing;
using Result = StationOpen::Result;

// Plays StationOpen against Station objects on one COPY.DAT in a temporary folder. SetUp makes the
// file through a station's CREATE and closes it again, so a test starts with a file on disk that
// nobody has open. The tests then hold two opens at once and check which pairs are let through,
// what goes away when an open's scope ends, and how the header lock passes between holders. The
// last one rewrites the header bytes on disk before opening, to see whether a lock left in the
// file itself is noticed.
class StationOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Station maker(dir.path());
    ASSERT_EQ(CREATE(maker.COP), 0);
    ASSERT_EQ(CLOSE(maker.COP), 0);
  }
  std::string path() const { return dir.file("COPY.DAT"); }

  TempDir dir;
  platform::PosixFileSystem fs;
};

// Which opens go together: a station's shared open (SHARE), its open for itself alone (CREATE keeps the file
// so), and the two of StationOpen.
TEST_F(StationOpenTest, TakesPartInTheOpenModesOfTheStations) {
  enum class By { kShare, kAlone, kOpenShared, kOpenExclusive };
  struct Case {
    By first;
    By second;
    bool together;
  } cases[] = {
      {By::kShare, By::kOpenShared, true},          {By::kShare, By::kOpenExclusive, false},
      {By::kAlone, By::kOpenShared, false},         {By::kAlone, By::kOpenExclusive, false},
      {By::kOpenShared, By::kShare, true},          {By::kOpenExclusive, By::kShare, false},
      {By::kOpenShared, By::kOpenExclusive, false}, {By::kOpenExclusive, By::kOpenShared, false},
      {By::kOpenShared, By::kOpenShared, true},
  };
  for (const Case& c : cases) {
    // The trace number is first and second as two digits: kShare (0) then kOpenExclusive (3) shows
    // as 3, kOpenShared (2) twice as 22.
    SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
    Station station(dir.path());
    StationOpen first(fs);
    StationOpen second(fs);
    // True means the open succeeded. The two station modes go through `station` and leave `with`
    // untouched.
    auto open = [&](By by, StationOpen& with) {
      switch (by) {
        case By::kShare:
          return SHARE(station.COP) == 0;
        case By::kAlone:
          // The file from SetUp is removed so that CREATE makes its own. In the table kAlone comes
          // only as the first open, so the name is not taken from under another holder.
          std::filesystem::remove(path());
          return CREATE(station.COP) == 0 && station.COP.state.open == OpenState::kExclusive;
        case By::kOpenShared:
          return with.open_shared(path()) == Result::kOpen;
        case By::kOpenExclusive:
          return with.open_exclusive(path()) == Result::kOpen;
      }
      return false;
    };
    ASSERT_TRUE(open(c.first, first));
    EXPECT_EQ(open(c.second, second), c.together);
    if (station.COP.state.open != OpenState::kClosed) CLOSE(station.COP);
  }
}

TEST_F(StationOpenTest, TheModeLocksGoWithTheOpen) {
  {
    // The inner scope is the point of the test: `alone` is destroyed at its end, and the same
    // SHARE that was refused inside must then succeed.
    StationOpen alone(fs);
    ASSERT_EQ(alone.open_exclusive(path()), Result::kOpen);
    Station station(dir.path());
    EXPECT_NE(SHARE(station.COP), 0);
  }
  Station station(dir.path());
  EXPECT_EQ(SHARE(station.COP), 0);
  EXPECT_EQ(CLOSE(station.COP), 0);
}

TEST_F(StationOpenTest, SaysWhatItCouldNotOpen) {
  StationOpen open(fs);
  EXPECT_EQ(open.open_shared(dir.file("ANNOUNCE.DAT")), Result::kMissing);
  // A folder exists but cannot be opened as a data file, so the result is kFailed rather than
  // kMissing, and error() holds the negative errno.
  EXPECT_EQ(open.open_shared(dir.path()), Result::kFailed);
  EXPECT_EQ(open.error(), -EISDIR);
  EXPECT_FALSE(open.try_header_lock());
}

TEST_F(StationOpenTest, TheHeaderLockIsOneAtATimeAndGoesWithTheOpen) {
  StationOpen other(fs);
  ASSERT_EQ(other.open_shared(path()), Result::kOpen);
  {
    StationOpen one(fs);
    ASSERT_EQ(one.open_shared(path()), Result::kOpen);
    ASSERT_TRUE(one.try_header_lock());
    EXPECT_TRUE(one.try_header_lock()) << "taken again by its holder";
    EXPECT_FALSE(other.try_header_lock());
    EXPECT_NE(lock_header(fs, other.fd(), platform::LockType::kRead), 0) << "a reading station waits too";
    one.header_unlock();
    ASSERT_TRUE(other.try_header_lock());
    EXPECT_FALSE(one.try_header_lock());
    other.header_unlock();
    // Taken and not given back: the end of the scope has to release it for the last check to hold.
    ASSERT_TRUE(one.try_header_lock());
  }
  EXPECT_TRUE(other.try_header_lock()) << "the lock went when its open closed";
}

TEST_F(StationOpenTest, SeesAFileThatAnotherProgramHasLocked) {
  struct Case {
    std::uint16_t attributes;
    std::uint32_t reserved;
    bool locked;
  } cases[] = {{0, 0, false}, {file_attr::kLocked, 0, true}, {0, 1, true}};
  std::vector<unsigned char> bytes = read_bytes(path());
  const DataHeader original = DataHeader::decode(bytes.data());
  for (const Case& c : cases) {
    // Starting again from the original keeps the flag of the second case out of the third, which
    // must count as locked through `reserved` alone.
    DataHeader h = original;
    h.attributes = static_cast<std::uint16_t>(h.attributes | c.attributes);
    h.reserved = c.reserved;
    EXPECT_EQ(locked_by_program(h), c.locked);
    h.encode(bytes.data());
    write_bytes(path(), bytes);
    StationOpen open(fs);
    ASSERT_EQ(open.open_shared(path()), Result::kOpen);
    EXPECT_EQ(open.locked_by_program(), c.locked);
  }
}

}  // namespace
}  // namespace quillard::storage
