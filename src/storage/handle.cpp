#include "storage/handle.h"

#include <cerrno>

#include "platform/error_codes.h"
#include "platform/exit.h"

namespace quillard::storage {

void halt(int code, const std::string& place, int os_error) {
  platform::run_time_error(code, place, os_error);
}

void Handle::io_failure(int err) const {
  int dos = platform::dos_error_from_errno(err);
  halt(dos, name + " :" + std::to_string(dos), dos);
}

std::size_t Handle::read(void* buffer, std::size_t count, std::int64_t offset) const {
  long n = fs->pread(fd, buffer, count, offset);
  if (n < 0) io_failure(static_cast<int>(-n));
  return static_cast<std::size_t>(n);
}

void Handle::write(const void* buffer, std::size_t count, std::int64_t offset) const {
  long n = fs->pwrite(fd, buffer, count, offset);
  if (n < 0) io_failure(static_cast<int>(-n));
  if (static_cast<std::size_t>(n) != count) io_failure(ENOSPC);
}

std::int64_t Handle::size() const {
  std::int64_t n = fs->size(fd);
  if (n < 0) io_failure(static_cast<int>(-n));
  return n;
}

int Handle::create(platform::FileSystem& file_system, const std::string& full_name) {
  fs = &file_system;
  name = full_name;
  int r = fs->open(name, platform::OpenMode::kCreate);
  if (r < 0) return r;
  fd = r;
  if (int t = fs->truncate(fd, 0); t < 0) {
    close();
    return t;
  }
  return 0;
}

int Handle::close() {
  if (fd < 0) return 0;
  int r = fs->close(fd);
  fd = -1;
  return r;
}

}  // namespace quillard::storage
