#pragma once

// The restore behind REST.EXE: a backup archive (a gzip-compressed tar archive made by BACK.EXE) brought back
// into the data folder while no other station has the files open. The archive comes from a folder that users
// can write, so its contents are taken as untrusted: only plain files with the exact names of the program's
// files, none twice, nothing else.

#include <string>
#include <vector>

#include "admin/backup.h"
#include "platform/file_system.h"

namespace quillard::admin {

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
