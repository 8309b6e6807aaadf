/*
 * Puts the read-only file system over the real one and tries both on a file in a new folder under
 * /tmp: opening for reading, reading, sizing and locking go through, while the calls that would
 * change the disk return -EROFS.
 */
#include "platform/read_only_file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillard::platform {
namespace {

TEST(ReadOnlyFileSystem, ReadsAndLocksButChangesNothing) {
  char pattern[] = "/tmp/quillard-ro-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const std::string file = folder + "/FILE.DAT";
  std::ofstream(file) << "abcdef";
  PosixFileSystem posix;
  ReadOnlyFileSystem fs(posix);

  EXPECT_EQ(fs.open(file, OpenMode::kReadWrite), -EROFS);
  EXPECT_EQ(fs.open(folder + "/NEW.DAT", OpenMode::kCreate), -EROFS);
  EXPECT_FALSE(std::filesystem::exists(folder + "/NEW.DAT"));
  // The refusal depends on the mode asked for: a missing file opened for reading still gives the
  // ordinary -ENOENT.
  EXPECT_EQ(fs.open(folder + "/MISSING.DAT", OpenMode::kReadOnly), -ENOENT);

  const int fd = fs.open(file, OpenMode::kReadOnly);
  ASSERT_GE(fd, 0);
  char buffer[6];
  EXPECT_EQ(fs.pread(fd, buffer, 6, 0), 6);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(fs.size(fd), 6);
  EXPECT_EQ(fs.pwrite(fd, "x", 1, 0), -EROFS);
  EXPECT_EQ(fs.truncate(fd, 0), -EROFS);
  EXPECT_EQ(fs.rename(file, file + ".old"), -EROFS);
  EXPECT_EQ(fs.unlink(file), -EROFS);
  EXPECT_EQ(fs.exists(file), 0);
  // A read lock on the header byte works on a descriptor open for reading.
  EXPECT_EQ(fs.lock(fd, LockType::kRead, 0, 1, false), 0);
  EXPECT_EQ(fs.lock(fd, LockType::kUnlock, 0, 1, false), 0);
  EXPECT_EQ(fs.close(fd), 0);

  // Read back with the standard library and not through fs, so a change made in spite of the error
  // code would show here.
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "abcdef");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillard::platform
