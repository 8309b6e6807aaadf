#pragma once

// The stations' sharing of a data file, for work that reads or replaces the files as a whole beside the
// stations (a backup, a restore): the open modes through which stations refuse one another a file, and the
// header lock that every operation of a station holds while it runs. Both are the ones the file operations
// take.

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "storage/data_file.h"

namespace quillard::storage {

// One try for the header lock of the data file open on `fd` (a lock of the header's first byte; `type` kRead
// for a station that only reads, kWrite for one that writes); never waits. 0, or a negative errno: -EAGAIN or
// -EACCES while another station's operation has it.
int lock_header(platform::FileSystem& fs, int fd, platform::LockType type);
void unlock_header(platform::FileSystem& fs, int fd);
// The same lock, waited for in the file system for as long as another station's operation has it: for work
// outside a station, which has no clock to pause by nor wait hook to tell. 0, or a negative errno.
int wait_header_lock(platform::FileSystem& fs, int fd, platform::LockType type);

// True when the header says that another program has locked the whole file for a run of its operations.
bool locked_by_program(const DataHeader& header);

// An open of a data file by its path that takes part in the open modes as a station's open does. A shared
// open (write access, denying nothing) is refused while another station has the file open for itself alone;
// an exclusive open (write access, denying write access) is refused while any other station has the file open
// at all. A refusal never waits. The open owns what it takes: the header lock and the mode locks go when it
// is closed or destroyed.
class StationOpen {
 public:
  enum class Result { kOpen, kMissing, kInUse, kFailed };

  explicit StationOpen(platform::FileSystem& fs) : fs_(&fs) {}
  ~StationOpen() { close(); }
  StationOpen(StationOpen&& other) noexcept;
  StationOpen& operator=(StationOpen&&) = delete;
  StationOpen(const StationOpen&) = delete;
  StationOpen& operator=(const StationOpen&) = delete;

  // kFailed leaves the negative errno in `error()`.
  Result open_shared(const std::string& path) { return open(path, false); }
  Result open_exclusive(const std::string& path) { return open(path, true); }
  void close();

  int fd() const { return fd_; }
  int error() const { return error_; }

  // The header lock for writing; false while another station's operation has it. Never waits.
  bool try_header_lock();
  void header_unlock();

  // True when the file's header says that another program has locked the whole file (false when the header
  // cannot be read).
  bool locked_by_program() const;

 private:
  Result open(const std::string& path, bool exclusive);

  platform::FileSystem* fs_;
  int fd_ = -1;
  int error_ = 0;
  bool header_locked_ = false;
};

}  // namespace quillard::storage
