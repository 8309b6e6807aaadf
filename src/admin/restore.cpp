#include "admin/restore.h"

#include <cerrno>
#include <set>

#include "admin/backup.h"
#include "admin/data_files.h"
#include "admin/tar_reader.h"
#include "platform/process.h"
#include "storage/data_file.h"
#include "storage/sharing.h"

namespace quillard::admin {

using storage::StationOpen;

namespace {

// No file of the program reaches 4 GiB: its offsets are 32-bit.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;

// Why a member cannot be restored, or nothing when it can; `name` is the name it has in the folder.
std::string member_problem(const TarMember& m, const std::set<std::string>& seen, std::string& name) {
  name = m.name;
  if (name.rfind("./", 0) == 0) name.erase(0, 2);
  if (!m.name.empty() && m.name[0] == '/') return "is an absolute path";
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = m.name.find('/', start);
    if (m.name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
      return "leads out of the data folder";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  switch (m.type) {
    case '0':
    case '\0':
      break;
    case '1':
      return "is a hard link";
    case '2':
      return "is a symbolic link";
    case '5':
      return "is a folder";
    default:
      return "is not a plain file";
  }
  if (name.empty()) return "has no name";
  if (name.find('/') != std::string::npos) return "lies in a folder";
  if (group_of(name) == nullptr) return "is not one of Quillard's files";
  if (seen.count(name) != 0) return "is in the backup twice";
  if (m.size > kLargestFile) return "is larger than any Quillard file can be";
  return {};
}

// The new folder inside the data folder that the archive is read into. Whatever is left in it is removed when
// it goes, unless the restore stopped half done (then the user is told where the files are).
class Staging {
 public:
  Staging(platform::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~Staging() {
    if (keep_) return;
    for (const std::string& name : written_)
      fs_.unlink(path_in(path_, name));
    fs_.remove_folder(path_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_in(path_, name); }
  void wrote(const std::string& name) { written_.push_back(name); }
  void keep() { keep_ = true; }

 private:
  platform::FileSystem& fs_;
  std::string path_;
  std::vector<std::string> written_;
  bool keep_ = false;
};

// Writes the data of the current member into `path`; 0, a negative errno, or 1 for a damaged archive.
int write_member(platform::FileSystem& fs, TarReader& tar, const std::string& path) {
  int fd = fs.open(path, platform::OpenMode::kCreate);
  if (fd < 0) return fd;
  int result = fs.truncate(fd, 0);
  std::vector<unsigned char> buffer(64 * 1024);
  std::int64_t at = 0;
  while (result == 0) {
    long n = tar.read_data(buffer.data(), buffer.size());
    if (n < 0) {
      result = 1;
      break;
    }
    if (n == 0) break;
    long w = fs.pwrite(fd, buffer.data(), static_cast<std::size_t>(n), at);
    if (w < 0) result = static_cast<int>(w);
    at += n;
  }
  if (result == 0) result = fs.sync(fd);
  int closed = fs.close(fd);
  return result != 0 ? result : closed;
}

// True when the file is a data file of the declaration: the signature, the record length, the number of keys
// and the memo as the program checks them when it opens the file.
bool is_data_file_of(platform::FileSystem& fs, const std::string& path, const storage::FileDecl& decl) {
  int fd = fs.open(path, platform::OpenMode::kReadOnly);
  if (fd < 0) return false;
  unsigned char bytes[storage::kHeaderSize];
  long n = fs.pread(fd, bytes, sizeof bytes, 0);
  fs.close(fd);
  if (n != static_cast<long>(sizeof bytes)) return false;
  storage::DataHeader h = storage::DataHeader::decode(bytes);
  return h.signature == storage::kDataSignature && h.record_length == decl.record_length() &&
         h.keys == decl.keys.size() && ((h.attributes ^ decl.attributes) & storage::file_attr::kHasMemo) == 0;
}

// A step that stops the restore fills in `result` (the outcome and why) and returns false.
bool stop(RestoreResult& result, Outcome status, std::string message) {
  result.status = status;
  result.message = std::move(message);
  return false;
}

constexpr char kNothingRestored[] = " Nothing was restored.";

bool unusable(RestoreResult& result, const std::string& why) {
  return stop(result, Outcome::kRefused, "The backup cannot be used: " + why + "." + kNothingRestored);
}

// Every data file of the folder for this restore alone: no other station may have one open.
bool hold_data_files(platform::FileSystem& fs, const std::string& data_dir, std::vector<StationOpen>& held,
                     RestoreResult& result) {
  for (const FileGroup& g : program_files()) {
    StationOpen open(fs);
    switch (open.open_exclusive(path_in(data_dir, g.data))) {
      case StationOpen::Result::kMissing:
        continue;
      case StationOpen::Result::kInUse:
        return stop(result, Outcome::kInUse,
                    g.data + " is open at another station. Quit Quillard at every other " +
                        "station and try again." + kNothingRestored);
      case StationOpen::Result::kFailed:
        return stop(result, Outcome::kFailed,
                    "Cannot open " + g.data + ": " + errno_text(open.error()) + "." + kNothingRestored);
      case StationOpen::Result::kOpen:
        held.push_back(std::move(open));
        break;
    }
  }
  return true;
}

// A new folder inside the data folder, its path in `path`.
bool make_work_folder(platform::FileSystem& fs, const std::string& data_dir, std::string& path,
                      RestoreResult& result) {
  path = path_in(data_dir, ".QUILLARD-RESTORE-XXXXXX");
  const int made = fs.make_temp_folder(path);
  if (made == 0) return true;
  return stop(result, Outcome::kFailed,
              "Cannot make a work folder in " + data_dir + ": " + errno_text(made) + "." + kNothingRestored);
}

// Every member of the archive checked and written into the work folder, its name added to `members`.
bool unpack_members(platform::FileSystem& fs, TarReader& tar, Staging& staging,
                    std::set<std::string>& members, RestoreResult& result) {
  for (;;) {
    TarMember member;
    int rc = tar.next(member);
    if (rc < 0) return unusable(result, tar.error());
    if (rc == 0) return true;
    std::string name;
    if (std::string why = member_problem(member, members, name); !why.empty())
      return unusable(result, "\"" + printable(member.name) + "\" " + why);
    staging.wrote(name);
    members.insert(name);
    int w = write_member(fs, tar, staging.file(name));
    if (w == 1) return unusable(result, tar.error());
    if (w < 0) {
      return stop(
          result, Outcome::kFailed,
          "Cannot write " + name + " into " + staging.path() + ": " + errno_text(w) + "." + kNothingRestored);
    }
  }
}

// The archive, read through gzip, into the work folder.
bool unpack_archive(platform::FileSystem& fs, const std::string& archive, Staging& staging,
                    std::set<std::string>& members, RestoreResult& result) {
  int archive_fd = fs.open(archive, platform::OpenMode::kReadOnly);
  if (archive_fd < 0) {
    return stop(result, Outcome::kRefused,
                "Cannot open the backup " + printable(archive) + ": " + errno_text(archive_fd) + "." +
                    kNothingRestored);
  }
  platform::ChildOutput gzip;
  std::string error;
  bool started = gzip.start({"gzip", "-dc"}, error, archive_fd);
  fs.close(archive_fd);
  if (!started) return stop(result, Outcome::kFailed, "Cannot run gzip (" + error + ")." + kNothingRestored);
  TarReader tar([&gzip](void* buffer, std::size_t count) { return gzip.read(buffer, count); });
  if (!unpack_members(fs, tar, staging, members, result)) return false;
  tar.drain();
  if (int status = gzip.finish(); status != 0)
    return unusable(result, "it is damaged (gzip ended with status " + std::to_string(status) + ")");
  return true;
}

// What the archive holds must make whole files of the program: every data file of its declaration, no key or
// memo file without its data file, and at least one data file.
bool check_members(platform::FileSystem& fs, const Staging& staging, const std::set<std::string>& members,
                   RestoreResult& result) {
  bool any_data = false;
  for (const std::string& name : members) {
    const FileGroup* g = group_of(name);
    if (name == g->data) {
      any_data = true;
      if (!is_data_file_of(fs, staging.file(name), *g->decl))
        return unusable(result, "its " + name + " is not a Quillard " + name + " file");
    } else if (members.count(g->data) == 0) {
      return unusable(result, "it holds " + name + " without " + g->data);
    }
  }
  if (!any_data) return unusable(result, "it holds no data file");
  return true;
}

// The new data files are taken exclusively before they are moved in, so that a station that starts
// meanwhile is refused until the restore is over, as it is by the old ones.
bool hold_new_data_files(platform::FileSystem& fs, const Staging& staging,
                         const std::set<std::string>& members, std::vector<StationOpen>& held,
                         RestoreResult& result) {
  for (const std::string& name : members) {
    if (name != group_of(name)->data) continue;
    StationOpen open(fs);
    if (open.open_exclusive(staging.file(name)) != StationOpen::Result::kOpen)
      return stop(result, Outcome::kFailed, "Cannot open " + staging.file(name) + "." + kNothingRestored);
    held.push_back(std::move(open));
  }
  return true;
}

// The files of the backup moved into the data folder, one file group at a time: the old key files go first,
// so that a restore cut short leaves key files to be rebuilt rather than key files of other data.
class Placing {
 public:
  Placing(platform::FileSystem& fs, const std::string& data_dir, Staging& staging,
          const std::set<std::string>& members, RestoreResult& result)
      : fs_(fs), data_dir_(data_dir), staging_(staging), members_(members), result_(result) {}

  // False when a step failed; what it could not do is then in the result.
  bool group(const FileGroup& g) {
    if (members_.count(g.data) == 0) {
      for (const std::string& name : g.names()) {
        if (!remove_old(name)) return false;
      }
      return true;
    }
    // An old journal goes first of all: put back over the files of the backup it would spoil them.
    if (!g.journal.empty() && !remove_old(g.journal)) return false;
    for (const std::string& name : g.keys) {
      if (!remove_old(name)) return false;
    }
    if (!g.memo.empty() && members_.count(g.memo) == 0 && !remove_old(g.memo)) return false;
    for (const std::string& name : g.names()) {
      if (members_.count(name) == 0) continue;
      if (int r = fs_.rename(staging_.file(name), path_in(data_dir_, name)); r < 0)
        return half_done("move " + name + " into place", r);
      result_.restored.push_back(name);
    }
    return true;
  }

 private:
  bool remove_old(const std::string& name) {
    std::string path = path_in(data_dir_, name);
    // Only a file that is not there is passed over: one that cannot be looked at may well be there.
    if (fs_.exists(path) == -ENOENT) return true;
    if (int r = fs_.unlink(path); r < 0) return half_done("remove " + name, r);
    if (members_.count(name) == 0) result_.removed.push_back(name);
    return true;
  }

  // The folder holds some files of the backup and some of its own: the work folder is kept for the user.
  bool half_done(const std::string& what, int err) {
    staging_.keep();
    fs_.sync_folder(data_dir_);
    return stop(result_, Outcome::kFailed,
                "The restore stopped half done: cannot " + what + ": " + errno_text(err) +
                    ". The files of the backup are in " + staging_.path() + ".");
  }

  platform::FileSystem& fs_;
  const std::string& data_dir_;
  Staging& staging_;
  const std::set<std::string>& members_;
  RestoreResult& result_;
};

bool move_into_place(platform::FileSystem& fs, const std::string& data_dir, Staging& staging,
                     const std::set<std::string>& members, RestoreResult& result) {
  Placing placing(fs, data_dir, staging, members, result);
  for (const FileGroup& g : program_files()) {
    if (!placing.group(g)) return false;
  }
  return true;
}

// The renames are the restore: until the folder is on the disk, a power cut can undo any of them.
bool put_folder_on_disk(platform::FileSystem& fs, const std::string& data_dir, RestoreResult& result) {
  if (int r = fs.sync_folder(data_dir); r < 0) {
    return stop(result, Outcome::kFailed,
                "The files of the backup were moved into place, but " + data_dir +
                    " cannot be put on the disk: " + errno_text(r) +
                    ". A power cut now could undo part of the restore: restore the backup again.");
  }
  return true;
}

}  // namespace

RestoreResult restore_archive(platform::FileSystem& fs, const std::string& data_dir,
                              const std::string& archive) {
  RestoreResult result;
  std::vector<StationOpen> held;  // the exclusive opens, old files and new, until the restore is over
  if (!hold_data_files(fs, data_dir, held, result)) return result;
  std::string work_folder;
  if (!make_work_folder(fs, data_dir, work_folder, result)) return result;
  Staging staging(fs, work_folder);  // goes, with what is left in it, before the opens are given up
  std::set<std::string> members;
  if (!unpack_archive(fs, archive, staging, members, result)) return result;
  if (!check_members(fs, staging, members, result)) return result;
  if (!hold_new_data_files(fs, staging, members, held, result)) return result;
  if (!move_into_place(fs, data_dir, staging, members, result)) return result;
  put_folder_on_disk(fs, data_dir, result);
  return result;
}

}  // namespace quillard::admin
