#include "admin/backup.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "admin/data_files.h"
#include "admin/restore.h"
#include "storage/declarations.h"
#include "storage/sharing.h"

namespace quillard::admin {

using storage::StationOpen;

namespace {

// Milliseconds between two tries for a header lock that another station's operation has: short, because a
// station that works without a pause leaves the lock free only for moments between its operations.
constexpr std::int64_t kLockPollMs = 1;

struct HeldFile {
  const FileGroup* group;
  StationOpen open;
};

// A step that stops the copy fills in `result` (the outcome and why) and returns false.
bool stop(CopyResult& result, Outcome status, std::string message) {
  result.status = status;
  result.message = std::move(message);
  return false;
}

// Every data file of the folder that is there, opened shared; a folder without one has nothing to copy.
bool open_data_files(platform::FileSystem& fs, const std::string& data_dir, std::vector<HeldFile>& held,
                     CopyResult& result) {
  for (const FileGroup& g : program_files()) {
    StationOpen open(fs);
    switch (open.open_shared(path_in(data_dir, g.data))) {
      case StationOpen::Result::kMissing:
        continue;
      case StationOpen::Result::kInUse:
        return stop(
            result, Outcome::kInUse,
            g.data + " is open for one station alone (a key rebuild or a restore). Try again in a moment.");
      case StationOpen::Result::kFailed:
        return stop(result, Outcome::kFailed,
                    "Cannot open " + g.data + ": " + errno_text(open.error()) + ".");
      case StationOpen::Result::kOpen:
        held.push_back({&g, std::move(open)});
        break;
    }
  }
  if (held.empty())
    return stop(result, Outcome::kRefused, "There are no Quillard data files in " + data_dir + ".");
  return true;
}

// The header locks, in the order the program opens the files. Those taken are kept while the others are
// waited for: no operation of a station takes two header locks, so nothing can wait for this in turn.
bool take_header_locks(platform::Clock& clock, std::vector<HeldFile>& held, std::int64_t wait_ms,
                       CopyResult& result) {
  std::int64_t start = clock.monotonic_ms();
  for (HeldFile& h : held) {
    for (;;) {
      if (h.open.try_header_lock()) {
        if (!h.open.locked_by_program()) break;
        h.open.header_unlock();
      }
      if (clock.monotonic_ms() - start >= wait_ms) {
        return stop(result, Outcome::kInUse,
                    h.group->data + " stayed busy at another station. Try again in a moment.");
      }
      clock.sleep_ms(kLockPollMs);
    }
  }
  return true;
}

// A data file through its held open, then the key and memo files and the journal beside it that are there.
bool copy_group(platform::FileSystem& fs, HeldFile& h, const std::string& data_dir,
                const std::string& into_dir, CopyResult& result) {
  std::int64_t bytes = 0;
  if (int r = copy_file(fs, h.open.fd(), path_in(into_dir, h.group->data), bytes); r < 0)
    return stop(result, Outcome::kFailed, "Cannot copy " + h.group->data + ": " + errno_text(r) + ".");
  result.copied.push_back({h.group->data, bytes});
  std::vector<std::string> companions = h.group->keys;
  if (!h.group->memo.empty()) companions.push_back(h.group->memo);
  if (!h.group->journal.empty()) companions.push_back(h.group->journal);
  for (const std::string& name : companions) {
    int fd = fs.open(path_in(data_dir, name), platform::OpenMode::kReadOnly);
    if (fd == -ENOENT) continue;
    int r = fd;
    if (fd >= 0) {
      r = copy_file(fs, fd, path_in(into_dir, name), bytes);
      fs.close(fd);
    }
    if (r < 0) return stop(result, Outcome::kFailed, "Cannot copy " + name + ": " + errno_text(r) + ".");
    result.copied.push_back({name, bytes});
  }
  return true;
}

}  // namespace

CopyResult copy_data_files(platform::FileSystem& fs, platform::Clock& clock, const std::string& data_dir,
                           const std::string& into_dir, std::int64_t wait_ms) {
  CopyResult result;
  std::vector<HeldFile> held;  // the opens and, once taken, their header locks, until everything is copied
  if (!open_data_files(fs, data_dir, held, result)) return result;
  if (!take_header_locks(clock, held, wait_ms, result)) return result;
  for (HeldFile& h : held) {
    if (!copy_group(fs, h, data_dir, into_dir, result)) return result;
  }
  return result;
}

namespace {

// Prints `title` and the names after it, wrapped to the 80 columns of the screen.
void print_names(const std::string& title, const std::vector<std::string>& names) {
  std::string line = title;
  for (const std::string& name : names) {
    if (line.size() + 1 + name.size() > 78) {
      std::printf("%s\n", line.c_str());
      line = "   ";
    }
    line += " " + name;
  }
  std::printf("%s\n", line.c_str());
}

int backup_main(const std::string& into_dir) {
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  CopyResult r = copy_data_files(fs, clock, fs.current_directory(), into_dir);
  if (r.status != Outcome::kDone) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return kExitNotDone;
  }
  std::vector<std::string> names;
  std::int64_t bytes = 0;
  for (const CopiedFile& f : r.copied) {
    names.push_back(f.name);
    bytes += f.bytes;
  }
  print_names("  Copied " + std::to_string(names.size()) + " files, " + std::to_string(bytes) + " bytes:",
              names);
  return kExitDone;
}

int restore_main(const std::string& archive) {
  platform::PosixFileSystem fs;
  RestoreResult r = restore_archive(fs, fs.current_directory(), archive);
  if (r.status != Outcome::kDone) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return kExitNotDone;
  }
  print_names("  Restored " + std::to_string(r.restored.size()) + " files:", r.restored);
  if (!r.removed.empty()) print_names("  Removed, as the backup does not hold them:", r.removed);
  return kExitDone;
}

}  // namespace

std::optional<int> run_backup_command(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  std::string_view command = argv[1];
  if (command != "backup" && command != "restore") return std::nullopt;
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillard backup FOLDER\n       quillard restore ARCHIVE\n");
    return kExitUsage;
  }
  return command == "backup" ? backup_main(argv[2]) : restore_main(argv[2]);
}

}  // namespace quillard::admin
