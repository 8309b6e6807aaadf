#pragma once

// The files a backup holds and a restore brings back: the six data files with their key files and the memo
// file, named as the program names them in its folder. The backup and the restore take part in the stations'
// sharing of those files through storage::StationOpen.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "storage/declarations.h"

namespace quillard::admin {

// One declared file with its companions: "COPY.DAT", "COPY.K01" ... "COPY.K05", "COPY.MEM".
struct FileGroup {
  const storage::FileDecl* decl = nullptr;
  std::string data;
  std::vector<std::string> keys;
  std::string memo;  // empty: the file has no memo
  // The journal of a change of a copy's text that was interrupted ("COPY.JNL"), there only until the next
  // change or a repair puts the change back: a backup takes it with the files, a restore never leaves an old
  // one beside the files it brings back. Empty: the file has no memo.
  std::string journal;

  // The data file first, then the key files, then the memo file and the journal.
  std::vector<std::string> names() const;
};

// The six groups, in the order the program opens the files.
const std::vector<FileGroup>& program_files();

// The group whose file `name` is (exact, upper-case name), or null.
const FileGroup* group_of(std::string_view name);

// "/folder" + "/" + "NAME".
std::string path_in(const std::string& folder, std::string_view name);

// The text of a negative errno from the file system.
std::string errno_text(int negative_errno);

// Reads the whole file open on `fd` into `into` (a new file, or one emptied); 0 or a negative errno.
int copy_file(platform::FileSystem& fs, int fd, const std::string& into, std::int64_t& bytes);

// Names shown to the user with anything that is not a printable character written as \xNN, so that a file
// name from an archive cannot send control sequences to the terminal.
std::string printable(std::string_view name);

}  // namespace quillard::admin
