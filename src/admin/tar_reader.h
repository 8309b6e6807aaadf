#pragma once

// The reader of the archives that BACK.EXE makes: a tar archive (the ustar form that tar writes), member by
// member from a stream. It refuses what it cannot read safely (a damaged header, a header of another form, an
// archive cut short); which members may be restored is the restore's decision.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace quillard::admin {

// One member of a tar archive as its header gives it.
struct TarMember {
  std::string name;  // the full name (prefix and name joined)
  char type = '0';   // '0' (or NUL) a plain file, '1' a hard link, '2' a symbolic link, '5' a folder, ...
  std::uint64_t size = 0;
};

// Reads a tar archive (the ustar form that tar writes) from a stream, member by member.
class TarReader {
 public:
  // Like read(2): the count read, 0 at the end, a negative errno.
  using Source = std::function<long(void* buffer, std::size_t count)>;
  explicit TarReader(Source source) : source_(std::move(source)) {}

  // The next member: 1 a member, 0 the end of the archive, -1 a damaged archive (see error()). The data of
  // the member before is skipped when it was not read.
  int next(TarMember& member);
  // Reads the member's data: the count read, 0 at its end, -1 a damaged archive.
  long read_data(void* buffer, std::size_t count);
  // Reads the rest of the stream (after the end of the archive); -1 on a read error.
  int drain();

  const std::string& error() const { return error_; }

 private:
  // Reads exactly `count` bytes; false at a short read or an error.
  bool read_exact(unsigned char* buffer, std::size_t count);
  int fail(std::string why);

  Source source_;
  std::uint64_t left_ = 0;     // data bytes of the current member not yet read
  std::uint64_t padding_ = 0;  // bytes after its data up to the next 512-byte block
  std::string error_;
};

}  // namespace quillard::admin
