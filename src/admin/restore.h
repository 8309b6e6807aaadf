#pragma once

// The restore behind REST.EXE: a backup archive (a gzip-compressed tar archive made by BACK.EXE) brought back
// into the data folder while no other station has the files open. The archive comes from a folder that users
// can write, so its contents are taken as untrusted: only plain files with the exact names of the program's
// files, none twice, nothing else.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "admin/backup.h"
#include "platform/file_system.h"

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

struct RestoreResult {
  Outcome status = Outcome::kDone;
  std::string message;  // why it was not done
  std::vector<std::string> restored;
  std::vector<std::string> removed;  // program files of the folder that the backup does not hold
};

// Restores `archive` into `data_dir`: every existing data file is opened exclusively (refused at once when
// another station has it open); then, while those opens are held, the archive is read through `gzip -dc` into
// a new folder inside `data_dir` and checked (plain files, exactly the program's names, the data files of the
// right declarations, a key or memo file only with its data file), and only then are the files moved into
// place. The folder ends up with exactly the program files that the backup holds: a key file the backup lacks
// is removed, to be rebuilt when the program opens the files. Nothing in the folder changes when the restore
// is refused.
RestoreResult restore_archive(platform::FileSystem& fs, const std::string& data_dir,
                              const std::string& archive);

}  // namespace quillard::admin
