/*
 * Guards a data file with two kinds of lock. The mode locks are taken as a StationOpen opens and
 * go when its descriptor is closed; the header lock covers byte 0 and comes and goes while the
 * file is open. The descriptor and a flag record what is held, so a second close or unlock does
 * nothing.
 */
#include "storage/sharing.h"

#include <cerrno>

#include "storage/internal.h"

namespace quillard::storage {

using platform::LockType;
using platform::OpenMode;

int lock_header(platform::FileSystem& fs, int fd, LockType type) {
  return fs.lock(fd, type, 0, 1, false);
}

int wait_header_lock(platform::FileSystem& fs, int fd, LockType type) {
  return fs.lock(fd, type, 0, 1, true);
}

void unlock_header(platform::FileSystem& fs, int fd) {
  fs.lock(fd, LockType::kUnlock, 0, 1, false);
}

bool locked_by_program(const DataHeader& header) {
  return (header.attributes & file_attr::kLocked) != 0 || header.reserved != 0;
}

StationOpen::StationOpen(StationOpen&& other) noexcept
    : fs_(other.fs_), fd_(other.fd_), error_(other.error_), header_locked_(other.header_locked_) {
  // Without this the source's destructor would close the descriptor that the new object now owns.
  other.fd_ = -1;
  other.header_locked_ = false;
}

StationOpen::Result StationOpen::open(const std::string& path, bool exclusive) {
  close();
  error_ = 0;
  int fd = fs_->open(path, OpenMode::kReadWrite);
  if (fd == -ENOENT) return Result::kMissing;
  if (fd < 0) {
    error_ = fd;
    return Result::kFailed;
  }
  if (!internal::take_mode_locks(*fs_, fd, true, exclusive)) {
    // fd_ is not set yet, so close() would not reach this descriptor.
    fs_->close(fd);
    return Result::kInUse;
  }
  fd_ = fd;
  return Result::kOpen;
}

void StationOpen::close() {
  if (fd_ < 0) return;
  header_unlock();
  fs_->close(fd_);  // drops the mode locks with the open
  fd_ = -1;
}

bool StationOpen::try_header_lock() {
  if (fd_ < 0) return false;
  // Tries don't nest: after two successful calls, one header_unlock() gives the lock up.
  if (header_locked_) return true;
  header_locked_ = lock_header(*fs_, fd_, LockType::kWrite) == 0;
  return header_locked_;
}

void StationOpen::header_unlock() {
  if (!header_locked_) return;
  unlock_header(*fs_, fd_);
  header_locked_ = false;
}

bool StationOpen::locked_by_program() const {
  if (fd_ < 0) return false;
  unsigned char bytes[kHeaderSize];
  if (fs_->pread(fd_, bytes, sizeof bytes, 0) != static_cast<long>(sizeof bytes)) return false;
  DataHeader h = DataHeader::decode(bytes);
  return h.signature == kDataSignature && storage::locked_by_program(h);
}

}  // namespace quillard::storage
