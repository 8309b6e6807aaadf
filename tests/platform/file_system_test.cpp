/*
 * Runs the file system layer on real temporary folders, first directly and then through a wrapper
 * that fails on demand. Failures come back as negative errno values. Two counters are watched: one
 * for calls, and one for writes, which covers changes of the disk such as making a folder but not
 * syncs.
 */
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
  // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable array
  // and not a literal.
  const std::string folder = ::mkdtemp(pattern);
  const std::string file = folder + "/FILE.DAT";
  PosixFileSystem fs;
  const int fd = fs.open(file, OpenMode::kCreate);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fs.pwrite(fd, "abc", 3, 0), 3);

  // The growth of the counter is what is compared, so the open and the write above do not matter.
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
  // The number counts calls from here, 1 being the next one. The failure is spent once it has
  // struck, so it is armed again before the folder sync.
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

// A work folder: made with a unique name and private to its owner, removed only when empty; on a stopped
// machine both calls are refused, as changes of the disk.
TEST(FileSystem, MakesAPrivateWorkFolderAndRemovesItWhenEmpty) {
  char pattern[] = "/tmp/quillard-fs-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  PosixFileSystem posix;
  std::string work = folder + "/.WORK-XXXXXX";
  // The X's are replaced in the string passed in, so work names the new folder from here on.
  ASSERT_EQ(posix.make_temp_folder(work), 0);
  EXPECT_NE(work, folder + "/.WORK-XXXXXX");
  EXPECT_TRUE(std::filesystem::is_directory(work));
  EXPECT_EQ(std::filesystem::status(work).permissions(), std::filesystem::perms::owner_all);
  // The stream is a temporary: the file is written and closed by the end of this statement, before
  // the removal is tried.
  std::ofstream(work + "/FILE.DAT") << "abc";
  EXPECT_EQ(posix.remove_folder(work), -ENOTEMPTY);
  std::filesystem::remove(work + "/FILE.DAT");
  EXPECT_EQ(posix.remove_folder(work), 0);
  EXPECT_FALSE(std::filesystem::exists(work));
  std::string missing = folder + "/MISSING/.WORK-XXXXXX";
  EXPECT_EQ(posix.make_temp_folder(missing), -ENOENT);

  FaultyFileSystem fs(posix);
  std::string first = folder + "/.WORK-XXXXXX";
  ASSERT_EQ(fs.make_temp_folder(first), 0);
  EXPECT_EQ(fs.writes(), 1u);
  // The limit is on the total of writes, and making the first folder was already one, so the very
  // next change is refused.
  fs.stop_after_writes(1, EIO);
  std::string second = folder + "/.WORK-XXXXXX";
  EXPECT_EQ(fs.make_temp_folder(second), -EIO);
  EXPECT_EQ(fs.remove_folder(first), -EIO);
  EXPECT_TRUE(std::filesystem::is_directory(first));
  // The clean-up goes through the standard library, since the stopped file system would refuse it.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillard::platform
