#pragma once

// Pieces shared by the file operations' sources; not for procedures.

#include <string>

#include "storage/storage.h"

namespace quillard::storage::internal {

// The sentinel bytes, far beyond any data, whose locks stand for the DOS open modes: a read lock on the first
// for every open with write access, a read lock on the second for every open that denies others the right to
// write.
inline constexpr std::int64_t kWriteAccessByte = std::int64_t{1} << 40;
inline constexpr std::int64_t kDenyWriteByte = kWriteAccessByte + 1;

// The header lock: a write lock on byte 0 of a shared data file for the length of one operation.
class HeaderLock {
 public:
  explicit HeaderLock(File& file) : file_(file) { acquire(); }
  ~HeaderLock() { release(); }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;

  void acquire();
  void release();
  bool held() const { return locked_; }

 private:
  File& file_;
  bool locked_ = false;
};

// The full name with another extension ("MEM", "K01", ...).
std::string with_extension(const std::string& full_name, const std::string& extension);

// Reads the header of a shared file again (and the key headers when another station changed the file),
// waiting while the file is locked by another program. Returns 0, or 32 when the wait for a locked file ran
// out.
int refresh(File& file, HeaderLock& lock);

// Takes the sentinel locks of an open mode on a data file's descriptor; false when another open's mode
// conflicts.
bool take_mode_locks(platform::FileSystem& fs, int fd, bool write_access, bool deny_write);

// Opens and verifies a file: shared (the share mode) or for this station alone (the open mode); without the
// key files for a rebuild. Returns 0, 67 (read-only) or the code that refused the file (nothing then stays
// open); damaged files stop the program.
int open_file(File& file, bool shared, bool with_keys);

// Opens a closed file in the open mode for an operation that needs it; a failure stops the program with
// `place`.
void ensure_open(File& file, const char* place);

// Closes every handle of the file and clears its state; returns the errno of the first close that failed, or
// 0.
int close_handles(File& file);

// Clears the hold mark of the record this station holds.
void release_hold(File& file);

}  // namespace quillard::storage::internal
