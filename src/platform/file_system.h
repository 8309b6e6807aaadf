#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillard::platform {

// How a file is opened.
enum class OpenMode {
  kReadOnly,
  kReadWrite,
  kCreate,  // read/write, created when missing (its contents kept; the caller empties it)
  // As kCreate, for a file that holds secrets: readable and writable by its owner alone (a new file is made
  // so and an existing one brought to it), and never reached through a symbolic link.
  kCreatePrivate,
};

enum class LockType { kRead, kWrite, kUnlock };

// The stand-in for the DOS file services: every file of the program is read and written through one of these,
// so that tests can wrap it to inject failures. Every call returns a negative errno on failure; a successful
// call returns 0 or the count or handle it names. Locks are open-file-description locks: they belong to one
// open, so two opens in one process behave as two stations.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A file descriptor (opened close-on-exec).
  virtual int open(const std::string& path, OpenMode mode) = 0;
  virtual int close(int fd) = 0;
  // Bytes read or written; a read returns fewer bytes only at the end of the file.
  virtual long pread(int fd, void* buffer, std::size_t count, std::int64_t offset) = 0;
  virtual long pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) = 0;
  // The length of the file in bytes.
  virtual std::int64_t size(int fd) = 0;
  virtual int truncate(int fd, std::int64_t length) = 0;
  virtual int unlink(const std::string& path) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // 0 when the file exists, -ENOENT (or another errno) when not.
  virtual int exists(const std::string& path) = 0;
  // Sets or removes a lock on a byte range; with `wait` it blocks until the range is free.
  virtual int lock(int fd, LockType type, std::int64_t start, std::int64_t length, bool wait) = 0;
  // 1 when another open holds a lock that conflicts with one of `type` on the range, 0 when not.
  virtual int test_lock(int fd, LockType type, std::int64_t start, std::int64_t length) = 0;
  // Waits until the file's data written so far is on the disk.
  virtual int sync(int fd) = 0;
  // Waits until the names created, renamed or removed in the folder are on the disk.
  virtual int sync_folder(const std::string& path) = 0;
  // Makes a new folder, readable and writable by its owner alone, named by `path` with its last six
  // characters ("XXXXXX") made unique; `path` then holds the folder's name.
  virtual int make_temp_folder(std::string& path) = 0;
  // Removes a folder, which must be empty.
  virtual int remove_folder(const std::string& path) = 0;
  // The absolute path of the current folder.
  virtual std::string current_directory() = 0;

  // The number of system calls made so far.
  std::uint64_t calls() const { return calls_; }

 protected:
  void count(std::uint64_t n = 1) { calls_ += n; }

 private:
  std::uint64_t calls_ = 0;
};

// The real thing: POSIX calls on the machine's file system.
class PosixFileSystem final : public FileSystem {
 public:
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
  int make_temp_folder(std::string& path) override;
  int remove_folder(const std::string& path) override;
  std::string current_directory() override;
};

// The base of a file system that wraps another: every call is counted and passed to the inner file system.
// A wrapper overrides only the calls it changes, and passes a call on through this class or inner().
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  int open(const std::string& path, OpenMode mode) override { return count(), inner_.open(path, mode); }
  int close(int fd) override { return count(), inner_.close(fd); }
  long pread(int fd, void* buffer, std::size_t n, std::int64_t offset) override {
    return count(), inner_.pread(fd, buffer, n, offset);
  }
  long pwrite(int fd, const void* buffer, std::size_t n, std::int64_t offset) override {
    return count(), inner_.pwrite(fd, buffer, n, offset);
  }
  std::int64_t size(int fd) override { return count(), inner_.size(fd); }
  int truncate(int fd, std::int64_t length) override { return count(), inner_.truncate(fd, length); }
  int unlink(const std::string& path) override { return count(), inner_.unlink(path); }
  int rename(const std::string& from, const std::string& to) override {
    return count(), inner_.rename(from, to);
  }
  int exists(const std::string& path) override { return count(), inner_.exists(path); }
  int lock(int fd, LockType type, std::int64_t start, std::int64_t length, bool wait) override {
    return count(), inner_.lock(fd, type, start, length, wait);
  }
  int test_lock(int fd, LockType type, std::int64_t start, std::int64_t length) override {
    return count(), inner_.test_lock(fd, type, start, length);
  }
  int sync(int fd) override { return count(), inner_.sync(fd); }
  int sync_folder(const std::string& path) override { return count(), inner_.sync_folder(path); }
  int make_temp_folder(std::string& path) override { return count(), inner_.make_temp_folder(path); }
  int remove_folder(const std::string& path) override { return count(), inner_.remove_folder(path); }
  std::string current_directory() override { return count(), inner_.current_directory(); }

 protected:
  // The wrapped file system, for a call passed on without being counted here.
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// A wrapper for tests: passes every call to another file system, except that it can make the Nth call from
// now fail, cut a read short, or run out of disk space.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // The nth call from now (1 = the next one) fails with `err` without reaching the inner file system.
  void fail_call(std::uint64_t n, int err) { fail_at_ = calls() + n, fail_errno_ = err; }
  // The nth call from now, if it is a read, returns at most `bytes` bytes.
  void short_read(std::uint64_t n, std::size_t bytes) { short_at_ = calls() + n, short_bytes_ = bytes; }
  // Writes may add at most `bytes` more bytes beyond the current ends of the files; then ENOSPC.
  void disk_space(std::int64_t bytes) { space_ = bytes; }
  void clear() { fail_at_ = short_at_ = 0, space_ = -1, stop_after_ = -1, stopped_ = false; }
  // The machine stops once `writes` calls that change the disk (a create, a write, a truncate, an unlink, a
  // rename, a folder made or removed) have been made: the next such call, and every call after it, fails with
  // `err` without reaching the disk. A close still gives the descriptor back, as the system does for a
  // program that has died.
  void stop_after_writes(std::uint64_t writes, int err) {
    stop_after_ = static_cast<std::int64_t>(writes), stop_errno_ = err, stopped_ = false;
  }
  // The calls made so far that changed the disk, and whether the machine has stopped.
  std::uint64_t writes() const { return writes_; }
  bool stopped() const { return stopped_; }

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
  int make_temp_folder(std::string& path) override;
  int remove_folder(const std::string& path) override;
  // Passed on without being counted: it neither fails nor changes the disk.
  std::string current_directory() override { return inner().current_directory(); }

 private:
  // Counts the call; true when it is the one to fail. `changes`: the call changes the disk.
  bool failing(bool changes = false);
  int failure() const { return stopped_ ? -stop_errno_ : -fail_errno_; }

  std::uint64_t fail_at_ = 0;
  int fail_errno_ = 0;
  std::uint64_t short_at_ = 0;
  std::size_t short_bytes_ = 0;
  std::int64_t space_ = -1;       // -1: no limit
  std::int64_t stop_after_ = -1;  // -1: the machine never stops
  int stop_errno_ = 0;
  bool stopped_ = false;
  std::uint64_t writes_ = 0;
};

}  // namespace quillard::platform
