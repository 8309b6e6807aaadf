/*
 * Answers each changing call with -EROFS after a call to count(), leaving the base file system
 * untouched; an open in kReadOnly mode is handed to ForwardingFileSystem::open, with no count()
 * call made here.
 */
#include "platform/read_only_file_system.h"

#include <cerrno>

namespace quillard::platform {

int ReadOnlyFileSystem::open(const std::string& path, OpenMode mode) {
  if (mode != OpenMode::kReadOnly) return count(), -EROFS;
  return ForwardingFileSystem::open(path, mode);
}

long ReadOnlyFileSystem::pwrite(int, const void*, std::size_t, std::int64_t) {
  count();
  return -EROFS;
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

}  // namespace quillard::platform
