#pragma once

#include <string>

#include "platform/file_system.h"

namespace quillard::platform {

// A view of another file system through which nothing can be changed: files open for reading only, and every
// call that would create, write, shorten, rename or remove a file fails with EROFS before it reaches the
// file system. Locks pass through, so that a reader still takes part in the header lock of every operation.
class ReadOnlyFileSystem final : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& base) : base_(base) {}

  int open(const std::string& path, OpenMode mode) override;
  int close(int fd) override;
  long pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override;
  long pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) override;
  std::int64_t size(int fd) override;
  int truncate(int fd, std::int64_t length) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int exists(const std::string& path) override;
  int lock(int fd, LockType type, std::int64_t start, std::int64_t length, bool wait) override;
  int test_lock(int fd, LockType type, std::int64_t start, std::int64_t length) override;
  int sync(int fd) override;
  int sync_folder(const std::string& path) override;
  std::string current_directory() override;

 private:
  FileSystem& base_;
};

}  // namespace quillard::platform
