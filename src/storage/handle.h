#pragma once

// An open file of the storage layer: its descriptor on the FileSystem and its full name, with reads and
// writes that end the program on an I/O error, naming the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/exit.h"
#include "platform/file_system.h"

namespace quillard::storage {

// Ends the program through the run-time halt: `code` with `place` naming the file or the operation, and the
// system's reason when a failed system call caused it.
[[noreturn]] void halt(int code, const std::string& place, int os_error = 0,
                       const platform::SystemCause& cause = {});

class Journal;

class Handle {
 public:
  Handle() = default;
  Handle(platform::FileSystem* file_system, int descriptor, std::string full_name)
      : fs(file_system), fd(descriptor), name(std::move(full_name)) {}

  platform::FileSystem* fs = nullptr;
  int fd = -1;
  std::string name;  // full name, for halt messages
  // While a change keeps an undo copy, the journal that every write first gives the bytes it overwrites.
  mutable Journal* undo = nullptr;

  bool is_open() const { return fd >= 0; }
  // Reads up to `count` bytes and returns how many there were (fewer only at the end of the file).
  std::size_t read(void* buffer, std::size_t count, std::int64_t offset) const;
  // Writes all `count` bytes.
  void write(const void* buffer, std::size_t count, std::int64_t offset) const;
  // The length of the file, asked of the file system every time.
  std::int64_t size() const;
  // The length of the file, asked of the file system only when it is not known: once asked, it is kept, and
  // writes through this handle keep it up to date. The owner forgets it whenever another open may have
  // changed the length (for a data file and its memo file: whenever the change stamp read under the header
  // lock is not the one it was asked under, or an operation runs without the header lock).
  std::int64_t length() const;
  void forget_length() const { known_length_ = -1; }
  // Creates the file, or empties it when it exists; returns 0 or the negative errno.
  int create(platform::FileSystem& file_system, const std::string& full_name);
  // Closes the descriptor; returns the negative errno of a failed close, 0 otherwise.
  int close();

  // The halt for a failed system call, with the errno it returned (`logged`: the failure log has it already).
  [[noreturn]] void io_failure(int err, bool logged = false) const;

 private:
  mutable std::int64_t known_length_ = -1;
};

}  // namespace quillard::storage
