/*
 * Carries out the FileSystem calls in two ways: PosixFileSystem makes the system calls, and
 * FaultyFileSystem decides whether a call should fail before passing it on. Failures travel as
 * negative errno values. The POSIX side counts each system call, retries included, while the
 * faulty side counts a call made to it once, and fail_call and short_read are measured in that
 * count. The faulty methods here ask failing() first and, when it says so, return failure().
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace quillard::platform {

int PosixFileSystem::open(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kReadOnly:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::kCreate:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::kCreatePrivate:
      flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
      break;
  }
  const bool owner_only = mode == OpenMode::kCreatePrivate;
  int fd;
  do {
    count();
    fd = ::open(path.c_str(), flags, owner_only ? 0600 : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  // The mode given to open applies only to a file it creates; fchmod brings an existing one to
  // 0600 as well.
  if (owner_only) {
    count();
    if (::fchmod(fd, 0600) < 0) {
      // Saved first because close can change errno.
      int err = errno;
      count();
      ::close(fd);
      return -err;
    }
  }
  return fd;
}

int PosixFileSystem::close(int fd) {
  count();
  // Linux has released the descriptor even when close reports EINTR, so that counts as success; a
  // retry could close a descriptor another thread has just been given.
  return ::close(fd) < 0 && errno != EINTR ? -errno : 0;
}

// One system call may deliver less than was asked, so the loop goes on until the buffer is full or
// the file ends. An error after some bytes returns the error and not the partial count, though the
// buffer already holds those bytes.
long PosixFileSystem::pread(int fd, void* buffer, std::size_t count_bytes, std::int64_t offset) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count_bytes) {
    count();
    ssize_t n =
        ::pread(fd, p + done, count_bytes - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long PosixFileSystem::pwrite(int fd, const void* buffer, std::size_t count_bytes, std::int64_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count_bytes) {
    count();
    ssize_t n =
        ::pwrite(fd, p + done, count_bytes - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // A write that makes no progress would keep the loop going for ever, so it is reported as a
    // full disk.
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

std::int64_t PosixFileSystem::size(int fd) {
  count();
  struct stat st {};
  if (::fstat(fd, &st) < 0) return -errno;
  return st.st_size;
}

int PosixFileSystem::truncate(int fd, std::int64_t length) {
  count();
  return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? -errno : 0;
}

int PosixFileSystem::unlink(const std::string& path) {
  count();
  return ::unlink(path.c_str()) < 0 ? -errno : 0;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  count();
  return ::rename(from.c_str(), to.c_str()) < 0 ? -errno : 0;
}

int PosixFileSystem::exists(const std::string& path) {
  count();
  struct stat st {};
  return ::stat(path.c_str(), &st) < 0 ? -errno : 0;
}

namespace {

short lock_kind(LockType type) {
  switch (type) {
    case LockType::kRead:
      return F_RDLCK;
    case LockType::kWrite:
      return F_WRLCK;
    case LockType::kUnlock:
      break;
  }
  return F_UNLCK;
}

}  // namespace

// The struct must start zeroed, because open-file-description locks need l_pid to be 0. A length
// of 0 covers everything from `start` to the end of the file, however far it grows. Without `wait`
// a conflict comes back at once as an error.
int PosixFileSystem::lock(int fd, LockType type, std::int64_t start, std::int64_t length, bool wait) {
  struct flock fl {};
  fl.l_type = lock_kind(type);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
    count();
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return -errno;
  }
}

int PosixFileSystem::test_lock(int fd, LockType type, std::int64_t start, std::int64_t length) {
  struct flock fl {};
  fl.l_type = lock_kind(type);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  count();
  if (::fcntl(fd, F_OFD_GETLK, &fl) < 0) return -errno;
  // F_OFD_GETLK sets the type to F_UNLCK when the lock could be placed; otherwise it overwrites
  // `fl` with a lock that stands in the way.
  return fl.l_type == F_UNLCK ? 0 : 1;
}

int PosixFileSystem::sync(int fd) {
  count();
  return ::fsync(fd) < 0 ? -errno : 0;
}

int PosixFileSystem::sync_folder(const std::string& path) {
  int fd;
  do {
    count();
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  count();
  int result = ::fsync(fd) < 0 ? -errno : 0;
  count();
  ::close(fd);
  return result;
}

int PosixFileSystem::make_temp_folder(std::string& path) {
  count();
  // mkdtemp writes the unique characters into the string's own buffer, so its length does not
  // change.
  return ::mkdtemp(path.data()) == nullptr ? -errno : 0;
}

int PosixFileSystem::remove_folder(const std::string& path) {
  count();
  return ::rmdir(path.c_str()) < 0 ? -errno : 0;
}

std::string PosixFileSystem::current_directory() {
  std::vector<char> buffer(PATH_MAX + 1);
  count();
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

// Counting comes first: fail_call(1) after 5 calls sets fail_at_ to 6, and the next call raises
// the count to 6 and matches. With stop_after_ at 2, two changing calls bring writes_ to 2 and the
// third sets stopped_, after which reads fail too. A call failed here does not reach ++writes_.
bool FaultyFileSystem::failing(bool changes) {
  count();
  if (changes && !stopped_ && stop_after_ >= 0 && writes_ >= static_cast<std::uint64_t>(stop_after_)) {
    stopped_ = true;
  }
  if (stopped_) return true;
  if (fail_at_ != 0 && calls() == fail_at_) return true;
  if (changes) ++writes_;
  return false;
}

int FaultyFileSystem::open(const std::string& path, OpenMode mode) {
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreatePrivate;
  return failing(creates) ? failure() : inner().open(path, mode);
}

int FaultyFileSystem::close(int fd) {
  if (failing()) {
    inner().close(fd);  // the descriptor is gone all the same
    return failure();
  }
  return inner().close(fd);
}

long FaultyFileSystem::pread(int fd, void* buffer, std::size_t count_bytes, std::int64_t offset) {
  if (failing()) return failure();
  if (short_at_ != 0 && calls() == short_at_) count_bytes = std::min(count_bytes, short_bytes_);
  return inner().pread(fd, buffer, count_bytes, offset);
}

long FaultyFileSystem::pwrite(int fd, const void* buffer, std::size_t count_bytes, std::int64_t offset) {
  if (failing(true)) return failure();
  // Only bytes past the end of the file use up space_. With the end at 100, space_ at 10 and 20
  // bytes for offset 95, grow is 15 and allowed is 15, so the file is filled up to 110 before
  // -ENOSPC is returned. The size comes from inner(), which leaves this object's call count alone.
  if (space_ >= 0) {
    std::int64_t end = inner().size(fd);
    std::int64_t grow = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(count_bytes) - end;
    if (end >= 0 && grow > 0) {
      if (grow > space_) {
        std::int64_t allowed = std::max<std::int64_t>(0, end + space_ - offset);
        if (allowed > 0) inner().pwrite(fd, buffer, static_cast<std::size_t>(allowed), offset);
        space_ = 0;
        return -ENOSPC;
      }
      space_ -= grow;
    }
  }
  return inner().pwrite(fd, buffer, count_bytes, offset);
}

std::int64_t FaultyFileSystem::size(int fd) {
  return failing() ? failure() : inner().size(fd);
}

int FaultyFileSystem::truncate(int fd, std::int64_t length) {
  return failing(true) ? failure() : inner().truncate(fd, length);
}

int FaultyFileSystem::unlink(const std::string& path) {
  return failing(true) ? failure() : inner().unlink(path);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  return failing(true) ? failure() : inner().rename(from, to);
}

int FaultyFileSystem::exists(const std::string& path) {
  return failing() ? failure() : inner().exists(path);
}

int FaultyFileSystem::lock(int fd, LockType type, std::int64_t start, std::int64_t length, bool wait) {
  return failing() ? failure() : inner().lock(fd, type, start, length, wait);
}

int FaultyFileSystem::test_lock(int fd, LockType type, std::int64_t start, std::int64_t length) {
  return failing() ? failure() : inner().test_lock(fd, type, start, length);
}

int FaultyFileSystem::sync(int fd) {
  // A sync is not a change, so one that follows the last allowed write still goes through; the
  // machine stops only at the next changing call.
  return failing() ? failure() : inner().sync(fd);
}

int FaultyFileSystem::sync_folder(const std::string& path) {
  return failing() ? failure() : inner().sync_folder(path);
}

int FaultyFileSystem::make_temp_folder(std::string& path) {
  return failing(true) ? failure() : inner().make_temp_folder(path);
}

int FaultyFileSystem::remove_folder(const std::string& path) {
  return failing(true) ? failure() : inner().remove_folder(path);
}

}  // namespace quillard::platform
