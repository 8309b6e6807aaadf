#include "platform/read_only_file_system.h"

#include <cerrno>

namespace quillard::platform {

int ReadOnlyFileSystem::open(const std::string& path, OpenMode mode) {
  count();
  if (mode != OpenMode::kReadOnly) return -EROFS;
  return base_.open(path, mode);
}

int ReadOnlyFileSystem::close(int fd) {
  count();
  return base_.close(fd);
}

long ReadOnlyFileSystem::pread(int fd, void* buffer, std::size_t count_, std::int64_t offset) {
  count();
  return base_.pread(fd, buffer, count_, offset);
}

long ReadOnlyFileSystem::pwrite(int, const void*, std::size_t, std::int64_t) {
  count();
  return -EROFS;
}

std::int64_t ReadOnlyFileSystem::size(int fd) {
  count();
  return base_.size(fd);
}

int ReadOnlyFileSystem::truncate(int, std::int64_t) {
  count();
  return -EROFS;
}

int ReadOnlyFileSystem::unlink(const std::string&) {
  count();
  return -EROFS;
}

int ReadOnlyFileSystem::rename(const std::string&, const std::string&) {
  count();
  return -EROFS;
}

int ReadOnlyFileSystem::exists(const std::string& path) {
  count();
  return base_.exists(path);
}

int ReadOnlyFileSystem::lock(int fd, LockType type, std::int64_t start, std::int64_t length, bool wait) {
  count();
  return base_.lock(fd, type, start, length, wait);
}

int ReadOnlyFileSystem::test_lock(int fd, LockType type, std::int64_t start, std::int64_t length) {
  count();
  return base_.test_lock(fd, type, start, length);
}

int ReadOnlyFileSystem::sync(int fd) {
  count();
  return base_.sync(fd);
}

int ReadOnlyFileSystem::sync_folder(const std::string& path) {
  count();
  return base_.sync_folder(path);
}

std::string ReadOnlyFileSystem::current_directory() {
  count();
  return base_.current_directory();
}

}  // namespace quillard::platform
