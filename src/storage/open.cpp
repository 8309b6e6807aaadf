// Opening, creating, closing and rebuilding files; the storage context and the table of open files.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <utility>

#include "platform/exit.h"
#include "storage/format.h"
#include "storage/internal.h"
#include "storage/sharing.h"

namespace quillard::storage {

using platform::LockType;
using platform::OpenMode;

// ---- the storage context ----

namespace {

// QUILLARD_KEY_CACHE_KB: the node cache of each open file in KiB, 0 for none; unset or unreadable, the
// default.
std::size_t node_cache_setting() {
  const char* text = std::getenv("QUILLARD_KEY_CACHE_KB");
  if (text == nullptr || *text == '\0') return kDefaultNodeCacheBytes;
  char* end = nullptr;
  errno = 0;
  unsigned long long kib = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || *text == '-' || kib > (std::uint64_t{1} << 30))
    return kDefaultNodeCacheBytes;
  return static_cast<std::size_t>(kib) << 10;
}

}  // namespace

Storage::Storage(platform::FileSystem& fs, platform::Clock& clock, std::string directory)
    : fs_(fs),
      clock_(clock),
      directory_(directory.empty() ? fs.current_directory() : std::move(directory)),
      node_cache_bytes_(node_cache_setting()) {}

File* Storage::find_open(const std::string& full_name) const {
  for (const OpenFile& f : open_) {
    if (f.name == full_name) return f.file;
  }
  return nullptr;
}

int Storage::system_error(int err, const std::string& file) {
  cause_ = {err, file};
  cause_code_ = platform::dos_error_from_errno(err);
  return cause_code_;
}

void Storage::register_open(const std::string& full_name, File* file) {
  open_.push_back({full_name, file});
}

void Storage::unregister_open(File* file) {
  std::erase_if(open_, [file](const OpenFile& f) { return f.file == file; });
}

namespace {

// Extensions the storage layer keeps for its own files.
bool reserved_extension(const std::string& ext) {
  if (ext == "MEM" || ext == "M00" || ext == "LOG" || ext == "T00") return true;
  return ext.size() == 3 && (ext[0] == 'K' || ext[0] == 'I') &&
         std::isdigit(static_cast<unsigned char>(ext[1])) && ext[2] >= '1' && ext[2] <= '9';
}

}  // namespace

std::string Storage::full_name(std::string_view declared, int& code) const {
  code = 0;
  std::string name(declared);
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  while (!name.empty() && name.front() == ' ')
    name.erase(name.begin());
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
      name == "." || name == "..") {
    code = platform::kInvalidFilename;
    return {};
  }
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    name += ".DAT";
  } else if (reserved_extension(name.substr(dot + 1))) {
    code = platform::kInvalidFileExtension;
    return {};
  }
  std::string dir = directory_;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + name;
}

// ---- the declared file ----

File::File(Storage& storage, const FileDecl& decl, void* record, char* memo)
    : storage_(&storage), decl_(&decl), record_(static_cast<unsigned char*>(record)), memo_(memo) {}

File::~File() {
  if (state.open == OpenState::kClosed) return;
  // A file still open when its owner goes: the descriptors close (dropping every lock); a hold mark is
  // cleared where that can be done without failing.
  platform::FileSystem& fs = storage_->fs();
  if (state.holding && state.data.handle.is_open() && !state.read_only) {
    unsigned char status = 0;
    std::int64_t at = state.data.slot_offset(state.held);
    if (fs.pread(state.data.handle.fd, &status, 1, at) == 1 && (status & slot::kHeld)) {
      status = static_cast<unsigned char>(status & ~slot::kHeld);
      fs.pwrite(state.data.handle.fd, &status, 1, at);
    }
  }
  internal::close_handles(*this);
}

namespace internal {

void HeaderLock::acquire() {
  FileState& st = file_.state;
  if (locked_ || st.open != OpenState::kShared || !st.data.handle.is_open()) return;
  Storage& s = file_.storage();
  platform::FileSystem& fs = s.fs();
  // A station that only reads takes a read lock: it waits for another station's operation to end, and
  // readers share the header.
  const LockType type = st.read_only ? LockType::kRead : LockType::kWrite;
  auto busy = [](int r) { return r == -EAGAIN || r == -EACCES; };
  int r = lock_header(fs, st.data.handle.fd, type);
  if (busy(r)) {
    // Another station holds it: tried again at once and then every few milliseconds, without limit, each
    // pass reported to the wait hook (so that a long wait can say what it waits for, and Ctrl-Break is
    // heard).
    constexpr std::int64_t kLongestPauseMs = 8;
    platform::Clock& clock = s.clock();
    Wait wait{Wait::For::kHeaderLock, &st.full_name, 0, clock.monotonic_ms(), 0};
    std::int64_t pause = 0;
    while (busy(r)) {
      wait.waited_ms = clock.monotonic_ms() - wait.started_ms;
      s.wait_pass(wait);
      clock.sleep_ms(pause);
      pause = std::min(kLongestPauseMs, pause + 1);
      r = lock_header(fs, st.data.handle.fd, type);
    }
  }
  // Without region locks (any other failure) the operation goes on unlocked.
  locked_ = r == 0;
}

void HeaderLock::release() {
  if (!locked_) return;
  FileState& st = file_.state;
  unlock_header(file_.storage().fs(), st.data.handle.fd);
  locked_ = false;
}

std::string with_extension(const std::string& full_name, const std::string& extension) {
  std::size_t slash = full_name.rfind('/');
  std::size_t dot = full_name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return full_name + "." + extension;
  return full_name.substr(0, dot + 1) + extension;
}

namespace {

void read_header_or_halt(File& file, DataHeader& h) {
  if (file.state.data.read_header(h) != kHeaderSize || h.signature != kDataSignature) {
    halt(platform::kInvalidDataFile, file.state.full_name);
  }
}

// Waits while the header says the file is locked by another program.
int wait_while_locked(File& file, HeaderLock& lock, DataHeader& h) {
  if (!(h.attributes & file_attr::kLocked) && h.reserved == 0) return 0;
  Storage& s = file.storage();
  platform::Clock& clock = s.clock();
  std::int64_t start = clock.monotonic_ms();
  std::int64_t unchanged_since = start;
  Stamp seen = h.stamp;
  Wait wait{Wait::For::kLockedFile, &file.state.full_name, 0, start, 0};
  while (locked_by_program(h)) {
    std::int64_t now = clock.monotonic_ms();
    if (s.locked_file_wait() >= 0 && now - start >= s.locked_file_wait() * 1000LL)
      return platform::kFileLocked;
    if (s.stale_hold_time() > 0 && now - unchanged_since >= s.stale_hold_time() * 1000LL &&
        !file.state.read_only) {
      // The lock is abandoned: clear it.
      h.attributes = static_cast<std::uint16_t>(h.attributes & ~file_attr::kLocked);
      h.reserved = 0;
      DataHeader keep = file.state.data.header;
      file.state.data.header = h;
      file.state.data.write_header();
      file.state.data.header = keep;
      break;
    }
    lock.release();
    wait.waited_ms = now - start;
    s.wait_pass(wait);
    clock.sleep_ms(1000);
    lock.acquire();
    read_header_or_halt(file, h);
    if (!(h.stamp == seen)) {
      seen = h.stamp;
      unchanged_since = clock.monotonic_ms();
    }
  }
  return 0;
}

// Closes what an open left half done, unless it succeeded.
struct OpenGuard {
  File& file;
  bool done = false;
  ~OpenGuard() {
    if (!done) close_handles(file);
  }
};

}  // namespace

// Takes the sentinel locks of an open mode and checks them against the other opens of the file.
bool take_mode_locks(platform::FileSystem& fs, int fd, bool write_access, bool deny_write) {
  if (write_access && fs.lock(fd, LockType::kRead, kWriteAccessByte, 1, false) != 0) return false;
  if (deny_write && fs.lock(fd, LockType::kRead, kDenyWriteByte, 1, false) != 0) return false;
  // Another open that denies writing refuses our write access; another open with write access refuses our
  // denial.
  if (write_access && fs.test_lock(fd, LockType::kWrite, kDenyWriteByte, 1) != 0) return false;
  if (deny_write && fs.test_lock(fd, LockType::kWrite, kWriteAccessByte, 1) != 0) return false;
  return true;
}

namespace {

// The lengths of the data and memo files are known from one operation to the next by the same rule as the
// nodes: only another station's change (which moves the stamp) can change them.
void forget_lengths(FileState& st) {
  st.data.handle.forget_length();
  st.memo.handle.forget_length();
}

}  // namespace

int refresh(File& file, HeaderLock& lock) {
  FileState& st = file.state;
  if (st.open == OpenState::kExclusive) {
    // No other station can write the file: what is in memory stays true.
    st.nodes.set_lasting(true);
    if (!st.nodes.lasting()) forget_lengths(st);
    st.nodes.start_operation();
    return 0;
  }
  if (st.open != OpenState::kShared) return 0;
  DataHeader h;
  read_header_or_halt(file, h);
  if (int code = wait_while_locked(file, lock, h); code != 0) return code;
  st.data.header = h;
  // What was read in earlier operations is trusted only under the header lock, and only while the change
  // stamp is the one it was read under: every change of a node or of the memo file moves the stamp. Not for
  // a station that can only read: it is one because another station has the file for itself alone, and that
  // station writes without the header lock, its stamp before its key entries.
  st.nodes.set_lasting(lock.held() && !st.read_only);
  if (!(h.stamp == st.known_stamp)) {
    st.nodes.clear();
    for (KeyFile& k : st.keys) {
      if (k.handle.is_open()) k.refresh();
    }
    st.known_stamp = h.stamp;
    forget_lengths(st);
  }
  if (!st.nodes.lasting()) forget_lengths(st);
  st.nodes.start_operation();
  return 0;
}

int close_handles(File& file) {
  FileState& st = file.state;
  int failed = 0;
  auto close = [&failed](Handle& h) {
    if (int r = h.close(); r < 0 && failed == 0) failed = -r;
  };
  close(st.data.handle);
  for (KeyFile& k : st.keys)
    close(k.handle);
  close(st.memo.handle);
  close(st.journal);
  file.storage().unregister_open(&file);
  st = FileState{};
  return failed;
}

namespace {

// Opens the data file in the open mode (write access, denying others the right to write unless `shared`), and
// when that is refused, once more for reading only (`read_only`). The descriptor, or a negative errno.
int open_in_mode(platform::FileSystem& fs, const std::string& name, bool shared, bool& read_only) {
  const bool deny_write = !shared;
  read_only = false;
  int fd = fs.open(name, OpenMode::kReadWrite);
  if (fd >= 0 && !take_mode_locks(fs, fd, true, deny_write)) {
    fs.close(fd);
    fd = -EACCES;
  }
  if (fd >= 0) return fd;
  int again = fs.open(name, OpenMode::kReadOnly);
  if (again >= 0 && !take_mode_locks(fs, again, false, deny_write)) {
    fs.close(again);
    again = -EACCES;
  }
  read_only = again >= 0;
  return again;
}

// The header, read under the header lock and compared with the declaration: a file that refuses the program
// gives 47, one whose records the declaration does not fit stops the program; then the wait while another
// program has locked the file. 0, or the code that refused the file.
int read_declared_header(File& file, DataHeader& h) {
  const FileDecl& decl = file.decl();
  HeaderLock lock(file);
  read_header_or_halt(file, h);
  if (h.attributes & file_attr::kRefused) return platform::kDataFileMismatch;
  constexpr std::uint16_t kCompared = file_attr::kHeaderEncrypted | file_attr::kRecordEncrypted |
                                      file_attr::kHasMemo | file_attr::kReusesSlots;
  if (h.record_length != decl.record_length() || h.keys != decl.keys.size() ||
      ((h.attributes ^ decl.attributes) & kCompared) != 0) {
    halt(platform::kInvalidRecordDeclaration, file.state.full_name);
  }
  return wait_while_locked(file, lock, h);
}

// The field descriptors, read but not compared; returns the offset of the key descriptors after them.
std::int64_t read_field_descriptors(const FileState& st, const DataHeader& h) {
  std::int64_t offset = static_cast<std::int64_t>(kHeaderSize);
  std::size_t length = kFieldDescriptorSize * h.fields;
  std::vector<unsigned char> fields(length);
  if (st.data.handle.read(fields.data(), length, offset) != length) {
    halt(platform::kInvalidRecordDeclaration, st.full_name);
  }
  return offset + static_cast<std::int64_t>(length);
}

// The memo file (when the declaration has one), opened in `mode` and checked at its header. 0, or the code
// that refused it.
int open_memo(File& file, const DataHeader& h, OpenMode mode) {
  const FileDecl& decl = file.decl();
  FileState& st = file.state;
  if (!decl.has_memo()) return 0;
  platform::FileSystem& fs = file.storage().fs();
  std::string memo_name = with_extension(st.full_name, "MEM");
  if (h.memo_length != decl.memo_size) halt(platform::kInvalidRecordDeclaration, memo_name);
  int mfd = fs.open(memo_name, mode);
  if (mfd < 0) return file.storage().system_error(-mfd, memo_name);
  st.memo.handle = Handle{&fs, mfd, memo_name};
  return st.memo.open_check();
}

// Every key laid out from the declaration and named, its descriptor read from `offset` on; a key whose
// length or compared attributes differ from the declaration's stops the program.
void read_key_descriptors(File& file, std::int64_t offset, bool shared) {
  const FileDecl& decl = file.decl();
  FileState& st = file.state;
  Storage& s = file.storage();
  st.keys.resize(decl.keys.size());
  st.nodes.set_budget(s.node_cache_bytes());
  for (std::size_t k = 0; k < decl.keys.size(); ++k) {
    KeyFile& key = st.keys[k];
    key.use_cache(&st.nodes, static_cast<std::uint32_t>(k));
    key.layout = layout_of(decl, decl.keys[k]);
    key.saved.assign(key.layout.length, 0);
    key.write_through = shared;
    key.handle =
        Handle{&s.fs(), -1, with_extension(st.full_name, key_extension(k + 1, key.layout.is_index()))};
    unsigned char bytes[kKeyDescriptorSize];
    if (st.data.handle.read(bytes, sizeof bytes, offset) != sizeof bytes)
      halt(platform::kInvalidKeyFile, key.handle.name);
    KeyDescriptor d = KeyDescriptor::decode(bytes);
    std::vector<unsigned char> c(kKeyComponentSize * d.components);
    if (st.data.handle.read(c.data(), c.size(), offset + static_cast<std::int64_t>(kKeyDescriptorSize)) !=
        c.size()) {
      halt(platform::kInvalidKeyFile, key.handle.name);
    }
    offset += static_cast<std::int64_t>(d.size());
    if (!key.layout.is_index() &&
        (d.length != key.layout.length ||
         (d.attributes & key_attr::kCompared) != (key.layout.attributes & key_attr::kCompared))) {
      halt(platform::kInvalidKeyDeclaration, key.handle.name);
    }
  }
}

// The key files, opened in `mode` and checked at their headers; a missing index is left to be built, a
// missing key file gives 46. 0, or the code that refused one.
int open_key_files(File& file, OpenMode mode) {
  Storage& s = file.storage();
  for (KeyFile& key : file.state.keys) {
    int kfd = s.fs().open(key.handle.name, mode);
    if (kfd < 0) {
      if (kfd == -ENOENT) {
        if (key.layout.is_index()) continue;
        return platform::kKeyFileMustBeRebuilt;
      }
      return s.system_error(-kfd, key.handle.name);
    }
    key.handle.fd = kfd;
    if (int c = key.open_check(); c != 0) return c;
  }
  return 0;
}

// The attribute bit that lets the program create the file, set in the header as the declaration has it
// (unless the file is open for reading only). 0, or 32 when the wait for a locked file ran out.
int set_creatable_bit(File& file, const DataHeader& h) {
  const FileDecl& decl = file.decl();
  FileState& st = file.state;
  if (((h.attributes ^ decl.attributes) & file_attr::kCreatable) == 0 || st.read_only) return 0;
  HeaderLock lock(file);
  if (int c = refresh(file, lock); c != 0) return c;
  st.data.header.attributes = static_cast<std::uint16_t>(
      (st.data.header.attributes & ~file_attr::kCreatable) | (decl.attributes & file_attr::kCreatable));
  st.data.write_header();
  return 0;
}

}  // namespace

int open_file(File& file, bool shared, bool with_keys) {
  Storage& s = file.storage();
  FileState& st = file.state;
  int code = 0;
  std::string name = s.full_name(file.decl().name, code);
  if (code != 0) return code;
  if (s.find_open(name) != nullptr || st.open != OpenState::kClosed) return platform::kFileAlreadyOpen;

  bool read_only = false;
  int fd = open_in_mode(s.fs(), name, shared, read_only);
  if (fd < 0) return s.system_error(-fd, name);
  st.full_name = name;
  st.data.handle = Handle{&s.fs(), fd, name};
  st.data.decl = &file.decl();
  st.open = shared ? OpenState::kShared : OpenState::kExclusive;
  st.read_only = read_only;
  OpenGuard guard{file};

  DataHeader h;
  if (int c = read_declared_header(file, h); c != 0) return c;
  st.data.header = h;
  st.known_stamp = h.stamp;
  const std::int64_t key_descriptors = read_field_descriptors(st, h);
  const OpenMode mode = read_only ? OpenMode::kReadOnly : OpenMode::kReadWrite;
  if (int c = open_memo(file, h, mode); c != 0) return c;
  read_key_descriptors(file, key_descriptors, shared);
  if (with_keys) {
    if (int c = open_key_files(file, mode); c != 0) return c;
  }
  if (int c = set_creatable_bit(file, h); c != 0) return c;

  s.register_open(name, &file);
  guard.done = true;
  return read_only ? platform::kFileOpenedReadOnly : 0;
}

void ensure_open(File& file, const char* place) {
  if (file.state.open != OpenState::kClosed) return;
  int code = open_file(file, false, true);
  if (code != 0 && code != platform::kFileOpenedReadOnly) halt(code, place);
}

void release_hold(File& file) {
  FileState& st = file.state;
  if (!st.holding) return;
  st.holding = false;
  std::uint32_t held = std::exchange(st.held, 0);
  if (st.read_only || held == 0 || held > st.data.header.slots) return;
  SlotHeader slot_header = st.data.read_slot_header(held);
  if (slot_header.status & slot::kHeld) {
    st.data.write_status(held, static_cast<std::uint8_t>(slot_header.status & ~slot::kHeld));
  }
  if (held == st.current) st.slot.status = static_cast<std::uint8_t>(st.slot.status & ~slot::kHeld);
}

}  // namespace internal

// ---- SHARE, CREATE, CLOSE, BUILD ----

int SHARE(File& file) {
  Storage& s = file.storage();
  int code = internal::open_file(file, true, true);
  s.set_error(code);
  return code;
}

namespace {

// Closes a handle when it goes out of scope, unless it was closed already.
struct ClosedOnExit {
  Handle& handle;
  ~ClosedOnExit() { handle.close(); }
};

// The full name of a file that may be created: 0, or 29 when the declaration does not let it be created, or
// the code of a name that cannot be made. A logout that is under way stops the program.
int name_to_create(Storage& s, const FileDecl& decl, std::string& name) {
  if (!(decl.attributes & file_attr::kCreatable)) return platform::kNoCreateAttribute;
  int code = 0;
  name = s.full_name(decl.name, code);
  if (code != 0) return code;
  std::string log = internal::with_extension(name, "LOG");
  if (s.fs().exists(log) == 0) halt(platform::kLogoutAlreadyActive, log);
  return 0;
}

// The data file: created, or made anew when it exists empty and no other station has it open. A data file
// that holds anything is another station's (or an earlier run's) and is never emptied: then nothing is
// written and the code is 5, and the caller opens the file that is there. 0, with the file open in `data`.
int take_empty_data_file(Storage& s, const std::string& name, Handle& data) {
  platform::FileSystem& fs = s.fs();
  data.fs = &fs;
  data.name = name;
  int fd = fs.open(name, OpenMode::kCreate);
  if (fd < 0) return s.system_error(-fd, name);
  data.fd = fd;
  if (!internal::take_mode_locks(fs, fd, true, true) || data.size() != 0) {
    data.close();
    return platform::kAccessDenied;
  }
  return 0;
}

// A new, empty key file for key `k` (counted from 0).
void create_key_file(platform::FileSystem& fs, const std::string& name, std::size_t k,
                     const KeyLayout& layout) {
  KeyFile key;
  ClosedOnExit key_closed{key.handle};
  key.layout = layout;
  if (int r = key.handle.create(fs, internal::with_extension(name, key_extension(k + 1, false))); r < 0) {
    halt(platform::kInvalidFilename, key.handle.name, platform::dos_error_from_errno(-r),
         {-r, key.handle.name});
  }
  key.create();
  if (key.handle.close() != 0) halt(platform::kInvalidFilename, key.handle.name);
}

// A new, empty memo file.
void create_memo_file(platform::FileSystem& fs, const std::string& name) {
  MemoFile memo;
  ClosedOnExit memo_closed{memo.handle};
  if (int r = memo.handle.create(fs, internal::with_extension(name, "MEM")); r < 0) {
    halt(platform::kInvalidFilename, memo.handle.name, platform::dos_error_from_errno(-r),
         {-r, memo.handle.name});
  }
  memo.create();
  memo.handle.close();
}

// Writes the header and the descriptors of a new data file, and makes the empty key file of each key as its
// descriptor is written (an index has none until it is built), then the memo file.
void write_new_files(Storage& s, const FileDecl& decl, const Handle& data) {
  DataHeader h = DataHeader::for_declaration(decl);
  h.stamp = next_stamp(s.clock().now(), Stamp{});
  std::vector<unsigned char> bytes(kHeaderSize);
  h.encode(bytes.data());
  std::vector<unsigned char> rest = descriptor_bytes(decl);
  std::size_t fields_end = kFieldDescriptorSize * decl.fields.size();
  bytes.insert(bytes.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(fields_end));
  data.write(bytes.data(), bytes.size(), 0);
  std::int64_t at = static_cast<std::int64_t>(bytes.size());
  std::size_t from = fields_end;
  for (std::size_t k = 0; k < decl.keys.size(); ++k) {
    KeyLayout layout = layout_of(decl, decl.keys[k]);
    std::size_t length = kKeyDescriptorSize + kKeyComponentSize * layout.components.size();
    data.write(rest.data() + from, length, at);
    at += static_cast<std::int64_t>(length);
    from += length;
    if (!layout.is_index()) create_key_file(s.fs(), data.name, k, layout);
  }
  if (from < rest.size()) data.write(rest.data() + from, rest.size() - from, at);
  if (decl.has_memo()) create_memo_file(s.fs(), data.name);
}

}  // namespace

int CREATE(File& file) {
  Storage& s = file.storage();
  if (file.state.open != OpenState::kClosed) CLOSE(file);
  s.set_error(0);
  std::string name;
  if (int code = name_to_create(s, file.decl(), name); code != 0) {
    s.set_error(code);
    return code;
  }
  // A halt while the files are written (a full disk) unwinds through here: the descriptors it opened are
  // closed, so that their open-mode locks do not refuse the next try (an import tries again) as another
  // station's would.
  Handle data;
  ClosedOnExit data_closed{data};
  if (int code = take_empty_data_file(s, name, data); code != 0) {
    s.set_error(code);
    return code;
  }
  write_new_files(s, file.decl(), data);
  data.close();

  s.set_error(internal::open_file(file, false, true));
  return s.error_code();
}

DataFilePresence data_file_presence(File& file) {
  Storage& s = file.storage();
  int code = 0;
  std::string name = s.full_name(file.decl().name, code);
  if (code != 0) return DataFilePresence::kPresent;
  int fd = s.fs().open(name, OpenMode::kReadOnly);
  if (fd == -ENOENT) return DataFilePresence::kMissing;
  if (fd < 0) return DataFilePresence::kPresent;
  std::int64_t size = s.fs().size(fd);
  s.fs().close(fd);
  return size == 0 ? DataFilePresence::kEmpty : DataFilePresence::kPresent;
}

int retry_open(File& file, const std::function<int()>& once, const std::function<bool(int)>& done) {
  constexpr int kTries = 50;
  constexpr int kPauseMs = 50;
  std::minstd_rand pauses(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    if (attempt == kTries) return once();
    int code = 0;
    struct Seen {
      int code, os_error;
      std::string place;
      platform::SystemCause cause;
    };
    std::optional<Seen> halted;
    {
      platform::HaltHandler previous =
          platform::set_halt_handler([&halted](int c, const std::string& place, int os) {
            halted = Seen{c, os, place, platform::halt_cause()};
          });
      try {
        code = once();
      } catch (const platform::ProgramExit&) {
        if (!halted) {
          platform::set_halt_handler(std::move(previous));
          throw;
        }
      }
      platform::set_halt_handler(std::move(previous));
    }
    // A halt without a failed system call is the storage layer's refusal of what it found: a file that
    // another station is writing at this moment (its header, descriptors, key or memo file not yet all there)
    // or has open while this one would rebuild it. A failed read or write (a full disk, an I/O error, which
    // the disk prompt has already offered to retry) is not waited out.
    if (halted && halted->os_error != 0) {
      halted->cause.logged = true;  // the first halt logged it
      halt(halted->code, halted->place, halted->os_error, halted->cause);
    }
    if (!halted && done(code)) return code;
    if (file.state.open != OpenState::kClosed) internal::close_handles(file);
    file.storage().clock().sleep_ms(kPauseMs + static_cast<std::int64_t>(pauses() % (2 * kPauseMs)));
  }
}

int CLOSE(File& file) {
  Storage& s = file.storage();
  FileState& st = file.state;
  if (st.open == OpenState::kClosed) {
    s.set_error(platform::kFileNotOpen);
    return s.error_code();
  }
  s.set_error(0);
  {
    internal::HeaderLock lock(file);
    internal::refresh(file, lock);
    internal::release_hold(file);
  }
  if (st.open == OpenState::kExclusive) {
    for (KeyFile& k : st.keys) {
      if (k.handle.is_open()) k.flush();
    }
  }
  const std::string name = st.full_name;  // the state is cleared with the handles
  if (int failed = internal::close_handles(file); failed != 0) {
    int dos = platform::dos_error_from_errno(failed);
    halt(dos, "ERROR IN CLOSE", dos, {failed, name});
  }
  return 0;
}

int BUILD(File& file) {
  Storage& s = file.storage();
  platform::FileSystem& fs = s.fs();
  FileState& st = file.state;
  s.set_error(0);
  if (st.open == OpenState::kShared) halt(platform::kExclusiveAccessRequired, st.full_name);
  int code = 0;
  std::string name = s.full_name(file.decl().name, code);
  if (code != 0) halt(code, "ERROR IN BUILD");
  std::string log = internal::with_extension(name, "LOG");
  if (fs.exists(log) == 0) halt(platform::kLogoutAlreadyActive, log);
  if (st.open == OpenState::kClosed) {
    code = internal::open_file(file, false, false);
    if (code != 0 && code != platform::kFileOpenedReadOnly) halt(code, "ERROR IN BUILD");
  }

  DuplicateReport report(fs, internal::with_extension(name, "BLD"));
  for (std::size_t k = 0; k < st.keys.size(); ++k) {
    KeyFile& key = st.keys[k];
    key.handle.close();
    if (int r = key.handle.create(fs, key.handle.name); r < 0) key.handle.io_failure(-r);
    key.write_through = false;
    try {
      build_key(st.data, key, internal::with_extension(name, "KTP"), report, s.sort_area());
    } catch (const std::bad_alloc&) {
      halt(platform::kInsufficientMemory, "ERROR IN BUILD");
    }
  }
  // The trees are new: a station that has the file open for reading sees the change by the stamp, as it sees
  // every other change.
  if (!st.read_only) {
    st.data.stamp(s.clock());
    st.data.write_header();
  }
  st.valid = false;
  st.current = 0;
  st.holding = false;
  st.held = 0;
  st.known_stamp = st.data.header.stamp;
  return 0;
}

}  // namespace quillard::storage
