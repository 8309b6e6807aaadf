#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillard::platform {
namespace {

TEST(FileSystem, SyncsFilesAndFoldersAndCountsTheCalls) {
  char pattern[] = "/tmp/quillard-fs-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const std::string file = folder + "/FILE.DAT";
  PosixFileSystem fs;
  const int fd = fs.open(file, OpenMode::kCreate);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fs.pwrite(fd, "abc", 3, 0), 3);

  std::uint64_t before = fs.calls();
  EXPECT_EQ(fs.sync(fd), 0);
  EXPECT_EQ(fs.calls(), before + 1);
  before = fs.calls();
  EXPECT_EQ(fs.sync_folder(folder), 0);
  EXPECT_EQ(fs.calls(), before + 3);  // open, fsync, close
  EXPECT_EQ(fs.sync_folder(folder + "/MISSING"), -ENOENT);
  EXPECT_EQ(fs.sync_folder(file), -ENOTDIR);
  EXPECT_EQ(fs.close(fd), 0);
  EXPECT_EQ(fs.sync(fd), -EBADF);
  std::filesystem::remove_all(folder);
}

TEST(FaultyFileSystem, FailsASyncAndPassesTheNextOne) {
  char pattern[] = "/tmp/quillard-fs-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  PosixFileSystem posix;
  FaultyFileSystem fs(posix);
  const int fd = fs.open(folder + "/FILE.DAT", OpenMode::kCreate);
  ASSERT_GE(fd, 0);
  fs.fail_call(1, EIO);
  EXPECT_EQ(fs.sync(fd), -EIO);
  EXPECT_EQ(fs.sync(fd), 0);
  fs.fail_call(1, EIO);
  EXPECT_EQ(fs.sync_folder(folder), -EIO);
  EXPECT_EQ(fs.sync_folder(folder), 0);
  // A sync changes nothing on the disk: it is not one of the writes after which the machine stops.
  std::uint64_t writes = fs.writes();
  EXPECT_EQ(fs.sync(fd), 0);
  EXPECT_EQ(fs.writes(), writes);
  EXPECT_EQ(fs.close(fd), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillard::platform
