#include "admin/files.h"

#include <cctype>
#include <memory>
#include <ostream>

#include "admin/fields.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/log.h"
#include "storage/key_file.h"

namespace quillard::admin {

const std::array<const storage::FileDecl*, 6>& declared_files() {
  static const std::array<const storage::FileDecl*, 6> kFiles = {
      &storage::kCopyFile,    &storage::kAnnounceFile, &storage::kSalesperFile,
      &storage::kStationFile, &storage::kWriterFile,   &storage::kProductFile};
  return kFiles;
}

const storage::FileDecl* declared_file(std::string_view name) {
  std::string upper;
  for (char c : name)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find('.') == std::string::npos) upper += ".DAT";
  for (const storage::FileDecl* decl : declared_files()) {
    if (decl->name == upper) return decl;
  }
  return nullptr;
}

std::string file_name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string memo_file_name(const storage::FileDecl& file) {
  return std::string(file.name.substr(0, file.name.rfind('.'))) + ".MEM";
}

std::vector<std::string> key_file_names(const storage::FileDecl& file) {
  std::string stem(file.name.substr(0, file.name.rfind('.')));
  std::vector<std::string> names;
  for (std::size_t k = 0; k < file.keys.size(); ++k) {
    bool index = (file.keys[k].attributes & storage::key_attr::kKindMask) == storage::key_attr::kIndex;
    names.push_back(stem + "." + storage::key_extension(k + 1, index));
  }
  return names;
}

RecordBuffers::RecordBuffers(const storage::FileDecl& decl)
    : record_bytes(blank_record(decl)), memo_chars(decl.memo_size, ' ') {}

AnyFile::AnyFile(storage::Storage& storage, const storage::FileDecl& decl)
    : RecordBuffers(decl),
      File(storage, decl, record_bytes.data(), decl.has_memo() ? memo_chars.data() : nullptr) {}

void say_long_waits(storage::Storage& storage, AdminContext& context, std::string_view command) {
  const std::string prefix = "quillard " + std::string(command) + ": waiting for ";
  std::ostream& err = context.err;
  auto said_for = std::make_shared<std::optional<std::int64_t>>();  // the start of the wait last named
  storage.set_wait_hook([prefix, &err, said_for](const storage::Wait& wait) {
    if (wait.waited_ms < kWaitNoticeMs || *said_for == wait.started_ms) return;
    *said_for = wait.started_ms;
    const std::string file = wait.file != nullptr ? file_name_of(*wait.file) : std::string("a file");
    switch (wait.what) {
      case storage::Wait::For::kHeaderLock:
        err << prefix << file << ", whose header lock another station or program holds";
        break;
      case storage::Wait::For::kLockedFile:
        err << prefix << file << ", whose header says another program has locked it";
        break;
      case storage::Wait::For::kHeldRecord:
        err << prefix << "record " << wait.record << " of " << file << ", which another station holds";
        break;
    }
    err << "; Ctrl-C stops the wait" << std::endl;
  });
}

std::optional<Halt> without_halting(const std::function<void()>& work) {
  std::optional<Halt> seen;
  // The handler in place before is put back however `work` ends.
  struct Restore {
    platform::HaltHandler previous;
    ~Restore() { platform::set_halt_handler(std::move(previous)); }
  } restore{platform::set_halt_handler([&seen](int code, const std::string& place, int os_error) {
    seen = Halt{code, place, os_error, platform::halt_cause()};
  })};
  try {
    work();
  } catch (const platform::ProgramExit&) {
    if (!seen) throw;
  }
  return seen;
}

std::string halt_text(const Halt& halt, std::string_view file) {
  if (halt.cause.err != 0) return platform::file_failure_text(halt.cause.file, halt.cause.err);
  std::string text;
  bool names_file = halt.place.find('/') != std::string::npos;
  if (names_file) {
    // A failed system call names the file followed by " :" and the system's error.
    std::string name = file_name_of(halt.place);
    text = name.substr(0, name.find(" :"));
  } else {
    text = std::string(file);
  }
  text += ": " + std::string(platform::error_text(halt.code)) + " (" + std::to_string(halt.code) + ")";
  if (!names_file && !halt.place.empty()) text += ", " + halt.place;
  if (halt.os_error != 0 && halt.os_error != halt.code)
    text += ", system error " + std::to_string(halt.os_error);
  return text;
}

int open_as_station(storage::File& file, bool create, bool for_writing, std::optional<Halt>& halt) {
  using storage::DataFilePresence;
  auto once = [&] {
    // An empty data file is what a create stopped at its first step leaves (or a create that found another
    // station creating the file at the same moment): it holds nothing, and is created.
    const bool empty = create && storage::data_file_presence(file) == DataFilePresence::kEmpty;
    int code = empty ? platform::kFileNotFound : storage::SHARE(file);
    // Only a data file that is itself missing is created: one that is there is never made anew, whatever is
    // missing beside it.
    if (code == platform::kFileNotFound && create &&
        storage::data_file_presence(file) != DataFilePresence::kPresent) {
      const int created = storage::CREATE(file);
      const platform::SystemCause* cause = file.storage().system_cause();
      const std::optional<platform::SystemCause> create_cause =
          cause != nullptr ? std::optional<platform::SystemCause>(*cause) : std::nullopt;
      if (file.state.open != storage::OpenState::kClosed) storage::CLOSE(file);
      code = storage::SHARE(file);
      // The create's own refusal (and the system's reason for it) says more than the open of a file that is
      // not there.
      if (code != 0 && created != 0) {
        code = created;
        file.storage().set_error(created, create_cause);
      }
    } else if (code == platform::kKeyFileMustBeRebuilt) {
      storage::BUILD(file);
      storage::CLOSE(file);
      code = storage::SHARE(file);
    }
    return code;
  };
  // Any refusal can come from another station that is creating or rebuilding the file at this moment, so it
  // is tried again; a file that is plainly missing is not.
  auto done = [&](int code) {
    bool usable = code == 0 || (code == platform::kFileOpenedReadOnly && !for_writing);
    bool missing = code == platform::kFileNotFound && !create &&
                   storage::data_file_presence(file) == DataFilePresence::kMissing;
    return usable || missing;
  };
  int code = 0;
  halt = without_halting([&] { code = storage::retry_open(file, once, done); });
  return code;
}

}  // namespace quillard::admin
