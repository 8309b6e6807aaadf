// The check opens every file as a station does, under the header lock for each look at it, so that it can run
// while stations work. It never stops on damage: the raw check of the declaration and of the key file headers
// keeps the opening from refusing the file, and a run-time halt that still comes from deeper down (a node
// that cannot be read, a file cut short under the check) is caught and reported as a problem of that file.

#include "admin/check.h"

#include <ostream>

#include "platform/error_codes.h"
#include "storage/check.h"
#include "storage/data_file.h"

namespace quillard::admin {

namespace {

constexpr int kLockedFileWaitSeconds = 5;

struct FileReport {
  const storage::FileDecl* decl = nullptr;
  std::vector<std::string> problems;
  bool key_damage = false;  // a key file is missing or does not agree with the data file
};

bool names_key_file(const std::string& problem, const std::vector<std::string>& key_files) {
  std::string file = problem.substr(0, problem.find(": "));
  for (const std::string& k : key_files) {
    if (file == k) return true;
  }
  return false;
}

FileReport check_one(storage::Storage& storage, const storage::FileDecl& decl) {
  FileReport report;
  report.decl = &decl;
  std::optional<Halt> halt = without_halting([&] {
    AnyFile file(storage, decl);
    report.problems = storage::check_stored_file(file);
  });
  if (halt) report.problems.push_back(halt_text(*halt, decl.name) + ": the check of this file stopped here");
  std::vector<std::string> keys = key_file_names(decl);
  for (const std::string& p : report.problems) {
    if (names_key_file(p, keys)) report.key_damage = true;
  }
  return report;
}

std::vector<FileReport> check_all(AdminContext& context, storage::Storage& storage) {
  std::vector<FileReport> reports;
  std::size_t problems = 0, files = 0;
  for (const storage::FileDecl* decl : declared_files()) {
    FileReport r = check_one(storage, *decl);
    for (const std::string& p : r.problems)
      context.out << p << '\n';
    problems += r.problems.size();
    if (!r.problems.empty()) ++files;
    reports.push_back(std::move(r));
  }
  if (problems == 0) {
    context.out << "quillard check: no problems in " << reports.size() << " data files\n";
  } else {
    context.out << "quillard check: " << problems << (problems == 1 ? " problem" : " problems") << " in "
                << files << " of " << reports.size() << " data files\n";
  }
  return reports;
}

std::size_t count_problems(const std::vector<FileReport>& reports) {
  std::size_t n = 0;
  for (const FileReport& r : reports)
    n += r.problems.size();
  return n;
}

// True when the data file holds every slot its header counts. BUILD reads them all, and stops the program on
// a slot that is cut short, after the key file has been emptied.
bool record_area_whole(AdminContext& context, const std::string& path) {
  int fd = context.fs.open(path, platform::OpenMode::kReadOnly);
  if (fd < 0) return false;
  unsigned char bytes[storage::kHeaderSize];
  long n = context.fs.pread(fd, bytes, sizeof bytes, 0);
  std::int64_t size = context.fs.size(fd);
  context.fs.close(fd);
  if (n != static_cast<long>(sizeof bytes)) return false;
  storage::DataHeader h = storage::DataHeader::decode(bytes);
  return size >= static_cast<std::int64_t>(h.area_offset) +
                     static_cast<std::int64_t>(h.slots) * static_cast<std::int64_t>(h.record_length);
}

// Rebuilds the key files of one data file; false, with the reason shown, when that cannot be done now.
bool rebuild(AdminContext& context, storage::Storage& storage, const storage::FileDecl& decl) {
  int code = 0;
  const std::string path = storage.full_name(decl.name, code);
  if (!record_area_whole(context, path)) {
    context.out << decl.name << ": key files not rebuilt: the record area is cut short\n";
    return false;
  }
  std::optional<Halt> halt = without_halting([&] {
    AnyFile file(storage, decl);
    storage::BUILD(file);
    storage::CLOSE(file);
  });
  if (!halt) {
    context.out << decl.name << ": key files rebuilt\n";
    return true;
  }
  // BUILD opens the file for this station alone; that is refused while another station has it open.
  if (halt->code == platform::kAccessDenied && halt->place.find('/') == std::string::npos) {
    int fd = context.fs.open(path, platform::OpenMode::kReadWrite);
    if (fd >= 0) {
      context.fs.close(fd);
      context.out
          << decl.name
          << ": is open at another station, so its key files were not rebuilt; end the program at every "
             "station and run the repair again\n";
      return false;
    }
  }
  context.out << decl.name << ": key files not rebuilt: " << halt_text(*halt, decl.name) << '\n';
  return false;
}

// Mends what the problems of one file call for: the change an interrupted operation left half done, then the
// data and memo files, then (when they still disagree with the data) the key files. False when nothing was
// mended; `refused` is set when something could not be done now.
bool mend(AdminContext& context, storage::Storage& storage, const FileReport& report, bool& refused) {
  int code = 0;
  const std::string path = storage.full_name(report.decl->name, code);
  bool outside_keys = false;
  for (const std::string& p : report.problems) {
    if (!names_key_file(p, key_file_names(*report.decl))) outside_keys = true;
  }
  bool mended = false;
  auto print = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      context.out << line << '\n';
    if (!lines.empty()) mended = true;
  };
  if (outside_keys) {
    // A memo file that is lost is made anew first (the records' links to it cleared), and a slot count beyond
    // the file's end set from it: the other mends and the key files need both.
    for (auto first : {storage::repair_memo_file, storage::repair_slot_count}) {
      std::vector<std::string> lines;
      if (first(storage, *report.decl, lines) == storage::Mend::kRefused) {
        for (const std::string& line : lines)
          context.out << line << '\n';
        refused = true;
        return mended;
      }
      print(lines);
    }
    bool failed = false;
    print(storage::repair_journal(context.fs, path, failed));
    if (failed) {
      refused = true;
      return mended;
    }
    bool busy = false;
    print(storage::repair_data(context.fs, path, *report.decl, busy));
    if (busy) {
      refused = true;
      context.out
          << report.decl->name
          << ": is open at another station, so it was not mended; end the program at every station and "
             "run the repair again\n";
      return mended;
    }
  }
  bool rebuild_keys = report.key_damage;
  if (mended) rebuild_keys = check_one(storage, *report.decl).key_damage;
  if (rebuild_keys) {
    if (rebuild(context, storage, *report.decl)) {
      mended = true;
    } else {
      refused = true;
    }
  }
  return mended;
}

}  // namespace

int check_command(AdminContext& context, bool repair) {
  storage::Storage storage(context.fs, context.clock, context.folder);
  storage.set_stale_hold_time(kStaleHoldSeconds);
  // A file that another program locks after its header was looked at is reported, not waited for.
  storage.set_locked_file_wait(kLockedFileWaitSeconds);
  say_long_waits(storage, context, "check");
  std::vector<FileReport> reports = check_all(context, storage);
  if (!repair || count_problems(reports) == 0) return count_problems(reports) == 0 ? kExitDone : kExitNotDone;

  bool refused = false;
  bool mended = false;
  for (const FileReport& r : reports) {
    if (r.problems.empty()) continue;
    if (mend(context, storage, r, refused)) mended = true;
  }
  if (!mended) {
    if (!refused)
      context.out << "quillard check: nothing could be mended; the problems need another repair\n";
    return kExitNotDone;
  }
  reports = check_all(context, storage);
  return count_problems(reports) == 0 && !refused ? kExitDone : kExitNotDone;
}

}  // namespace quillard::admin
