#include "storage/handle.h"

#include <algorithm>
#include <cerrno>

#include "platform/critical_error.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/log.h"
#include "storage/journal.h"

namespace quillard::storage {

namespace {

// Faults the user can mend (a full disk, a disk that went away or was mounted read-only) are put to the user
// on the critical-error prompt, as the PC asked about a disk it could not read or write; Retry tries the same
// read or write again. Anything else, or Fail, ends the program naming the file.
bool user_can_mend(int err) {
  switch (err) {
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case ENXIO:
    case ENODEV:
      return true;
    default:
      return false;
  }
}

// The prompt shows only the fixed texts of the PC, so the system's reason goes to the failure log first.
bool retry_after(int err, bool writing, const std::string& name, bool& logged) {
  if (!user_can_mend(err)) return false;
  platform::log_file_failure(name, err);
  logged = true;
  return platform::critical_error(platform::disk_error(writing, err)) == platform::CriticalAction::kRetry;
}

}  // namespace

void halt(int code, const std::string& place, int os_error, const platform::SystemCause& cause) {
  platform::run_time_error(code, place, os_error, cause);
}

void Handle::io_failure(int err, bool logged) const {
  int dos = platform::dos_error_from_errno(err);
  halt(dos, name + " :" + std::to_string(dos), dos, {err, name, logged});
}

std::size_t Handle::read(void* buffer, std::size_t count, std::int64_t offset) const {
  for (;;) {
    long n = fs->pread(fd, buffer, count, offset);
    if (n >= 0) return static_cast<std::size_t>(n);
    int err = static_cast<int>(-n);
    bool logged = false;
    if (!retry_after(err, false, name, logged)) io_failure(err, logged);
  }
}

void Handle::write(const void* buffer, std::size_t count, std::int64_t offset) const {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (undo != nullptr) undo->keep(*this, count, offset);
  std::size_t done = 0;
  while (done < count) {
    long n = fs->pwrite(fd, bytes + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    int err = n < 0 ? static_cast<int>(-n) : ENOSPC;  // nothing written: the disk is full
    bool logged = false;
    if (!retry_after(err, true, name, logged)) io_failure(err, logged);
  }
  if (known_length_ >= 0) known_length_ = std::max(known_length_, offset + static_cast<std::int64_t>(count));
}

std::int64_t Handle::size() const {
  std::int64_t n = fs->size(fd);
  if (n < 0) io_failure(static_cast<int>(-n));
  return n;
}

std::int64_t Handle::length() const {
  if (known_length_ < 0) known_length_ = size();
  return known_length_;
}

int Handle::create(platform::FileSystem& file_system, const std::string& full_name) {
  fs = &file_system;
  name = full_name;
  known_length_ = -1;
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
  known_length_ = -1;
  if (fd < 0) return 0;
  int r = fs->close(fd);
  fd = -1;
  return r;
}

}  // namespace quillard::storage
