#include "utilities/admin_files.h"

#include <cctype>
#include <random>

#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/log.h"
#include "storage/key_file.h"
#include "utilities/admin_fields.h"

namespace quillard::utilities {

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

namespace {

// True for a data file that exists and is empty: what a CREATE leaves behind when it finds, after making the
// file, that another station is creating it at the same moment. It holds nothing, so it is made anew.
bool empty_file(storage::File& file) {
  storage::Storage& s = file.storage();
  int code = 0;
  std::string path = s.full_name(file.decl().name, code);
  if (code != 0) return false;
  int fd = s.fs().open(path, platform::OpenMode::kReadOnly);
  if (fd < 0) return false;
  std::int64_t size = s.fs().size(fd);
  s.fs().close(fd);
  return size == 0;
}

}  // namespace

int open_as_station(storage::File& file, bool create, bool for_writing, std::optional<Halt>& halt) {
  // How long to go on trying while another station creates or rebuilds the file: 50 tries, about 100 ms
  // apart, the pauses drawn at random so that two stations that collide once do not go on colliding.
  constexpr int kTries = 50;
  constexpr int kPauseMs = 50;
  std::minstd_rand pauses(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    int code = 0;
    halt = without_halting([&] {
      code = create && empty_file(file) ? platform::kFileNotFound : storage::SHARE(file);
      if (code == platform::kFileNotFound && create) {
        code = storage::CREATE(file);
        if (code == 0) {
          storage::CLOSE(file);
          code = storage::SHARE(file);
        }
      } else if (code == platform::kKeyFileMustBeRebuilt) {
        storage::BUILD(file);
        storage::CLOSE(file);
        code = storage::SHARE(file);
      }
    });
    // Any refusal can come from another station that is creating or rebuilding the file at this moment (it
    // holds the file for itself, and what this station reads may be half written), so it is tried again; a
    // file that is plainly missing is not.
    bool usable = code == 0 || (code == platform::kFileOpenedReadOnly && !for_writing);
    bool missing = code == platform::kFileNotFound && !create;
    if (!halt && (usable || missing)) return code;
    if (attempt == kTries) return code;
    if (file.state.open != storage::OpenState::kClosed) without_halting([&] { storage::CLOSE(file); });
    file.storage().clock().sleep_ms(kPauseMs + static_cast<std::int64_t>(pauses() % (2 * kPauseMs)));
  }
}

}  // namespace quillard::utilities
