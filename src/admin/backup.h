#pragma once

// The consistent copy behind BACK.EXE: the data, key and memo files of the data folder copied as one set
// while other stations may be working on them, and the `quillard backup` and `quillard restore` commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "admin/exit_codes.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace quillard::admin {

// How a backup copy or a restore ended.
enum class Outcome {
  kDone,
  kInUse,    // another station has a file open in a way that refuses it, or kept the files busy too long
  kRefused,  // nothing to back up, or a backup that cannot be restored
  kFailed,   // a file could not be read or written
};

struct CopiedFile {
  std::string name;
  std::int64_t bytes = 0;
};

struct CopyResult {
  Outcome status = Outcome::kDone;
  std::string message;  // why it was not done
  std::vector<CopiedFile> copied;
};

// How long the copy waits for the other stations' operations (the header locks) before it gives up.
inline constexpr std::int64_t kBackupWaitMs = 30'000;

// Copies the program's files of `data_dir` into the folder `into_dir` (existing, and best empty) as one
// consistent set: every existing data file is opened shared (refused while a station has it open for itself
// alone, as during a key rebuild or a restore), then the header locks of all of them are taken, so that no
// operation of any station is half done while the files are read, and held until everything is copied. The
// other stations' operations wait meanwhile, as they wait for one another. A data file that is missing is
// left out with its key and memo files, and so is a key file that is missing (the program rebuilds it).
CopyResult copy_data_files(platform::FileSystem& fs, platform::Clock& clock, const std::string& data_dir,
                           const std::string& into_dir, std::int64_t wait_ms = kBackupWaitMs);

// `quillard backup FOLDER` and `quillard restore ARCHIVE`, run in the data folder: the exit code when argv[1]
// is one of them, nothing otherwise.
std::optional<int> run_backup_command(int argc, char** argv);

}  // namespace quillard::admin
