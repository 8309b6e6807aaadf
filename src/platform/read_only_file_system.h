#pragma once

#include <string>

#include "platform/file_system.h"

namespace quillard::platform {

// A view of another file system through which nothing can be changed: files open for reading only, and every
// call that would create, write, shorten, rename or remove a file fails with EROFS before it reaches the
// file system. Locks pass through, so that a reader still takes part in the header lock of every operation.
class ReadOnlyFileSystem final : public ForwardingFileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& base) : ForwardingFileSystem(base) {}

  int open(const std::string& path, OpenMode mode) override;
  long pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) override;
  int truncate(int fd, std::int64_t length) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
};

}  // namespace quillard::platform
