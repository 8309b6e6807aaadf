#pragma once

// The file operations the procedures use: SHARE, CREATE, CLOSE, BUILD, SET, NEXT, PREVIOUS, SKIP, GET, HOLD,
// RELEASE, ADD, PUT, DELETE, POINTER, RECORDS, AT_EOF, AT_BOF, with sharing between stations (the header
// lock, the open modes, hold marks) and the program's error code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "storage/build.h"
#include "storage/data_file.h"
#include "storage/declarations.h"
#include "storage/key_file.h"
#include "storage/memo_file.h"

namespace quillard::storage {

class File;

// One pass of a wait: what the station waits for, and for how long it has waited so far.
struct Wait {
  enum class For {
    kHeaderLock,  // another station or program holds the header lock (byte 0) of the data file
    kLockedFile,  // the header says another program has locked the file
    kHeldRecord,  // another station holds the record
  };
  For what = For::kHeaderLock;
  const std::string* file = nullptr;  // the data file's full name
  std::uint32_t record = 0;           // for a held record
  std::int64_t started_ms = 0;        // when the wait began (monotonic); one wait, one value
  std::int64_t waited_ms = 0;
};

// The storage layer of one station: the error code, the table of open files, the stale-hold time, and the
// file system, clock and folder it works in. A test makes a fresh one; two of them on one folder are two
// stations.
class Storage {
 public:
  // `directory` empty: the file system's current folder.
  Storage(platform::FileSystem& fs, platform::Clock& clock, std::string directory = {});
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  int error_code() const { return error_; }
  std::string_view error_text() const { return platform::error_text(error_); }
  void set_error(int code) { error_ = code; }
  // Sets the code together with the system's reason behind it (a caller that reports an earlier step's code).
  void set_error(int code, const std::optional<platform::SystemCause>& cause) {
    error_ = code;
    cause_ = cause.value_or(platform::SystemCause{});
    cause_code_ = code;
  }
  // The error code (DOS numbering) for a system call that failed on `file` with `err`; the errno is kept as
  // the code's cause.
  int system_error(int err, const std::string& file);
  // The system's reason behind the current error code, when a failed system call gave it; null otherwise.
  const platform::SystemCause* system_cause() const {
    return cause_.err != 0 && cause_code_ == error_ ? &cause_ : nullptr;
  }

  // Seconds after which a waiting station takes another station's hold (or a file lock) as abandoned; 0:
  // never.
  void set_stale_hold_time(int seconds) { stale_hold_seconds_ = seconds; }
  int stale_hold_time() const { return stale_hold_seconds_; }
  // Seconds to wait for a file locked by another program before giving up with code 32; negative: no limit.
  void set_locked_file_wait(int seconds) { locked_wait_seconds_ = seconds; }
  int locked_file_wait() const { return locked_wait_seconds_; }
  // Called on every pass of a wait (the header lock, a locked file, a held record), with what is waited for:
  // Ctrl-Break handling and the notices of a long wait hook in here. Returns the hook it replaces.
  using WaitHook = std::function<void(const Wait&)>;
  WaitHook set_wait_hook(WaitHook hook) { return std::exchange(wait_hook_, std::move(hook)); }
  void wait_pass(const Wait& wait) {
    if (wait_hook_) wait_hook_(wait);
  }
  // Milliseconds between two tries of a read that waits for another station's hold.
  void set_hold_poll_ms(int ms) { hold_poll_ms_ = ms; }
  int hold_poll_ms() const { return hold_poll_ms_; }
  // The budget of each open file's node cache in bytes (QUILLARD_KEY_CACHE_KB at start); 0: no nodes kept
  // between operations. Takes effect for files opened afterwards.
  void set_node_cache_bytes(std::size_t bytes) { node_cache_bytes_ = bytes; }
  std::size_t node_cache_bytes() const { return node_cache_bytes_; }
  // Size of the sort area of a key rebuild.
  void set_sort_area(std::size_t bytes) { sort_area_ = bytes; }
  std::size_t sort_area() const { return sort_area_; }

  platform::FileSystem& fs() { return fs_; }
  platform::Clock& clock() { return clock_; }
  const std::string& directory() const { return directory_; }

  // The files open in this station, by full name.
  struct OpenFile {
    std::string name;
    File* file;
  };
  const std::vector<OpenFile>& open_files() const { return open_; }
  File* find_open(const std::string& full_name) const;
  void register_open(const std::string& full_name, File* file);
  void unregister_open(File* file);

  // The full name of a data file (folder, upper case, ".DAT" added); 45 or 66 in `code` for a bad name.
  std::string full_name(std::string_view declared, int& code) const;

 private:
  platform::FileSystem& fs_;
  platform::Clock& clock_;
  std::string directory_;
  int error_ = 0;
  platform::SystemCause cause_;
  int cause_code_ = 0;
  int stale_hold_seconds_ = 0;
  int locked_wait_seconds_ = -1;
  int hold_poll_ms_ = 50;
  std::size_t sort_area_ = kDefaultSortArea;
  std::size_t node_cache_bytes_ = kDefaultNodeCacheBytes;
  WaitHook wait_hook_;
  std::vector<OpenFile> open_;
};

enum class OpenState { kClosed, kExclusive, kShared };

// Where NEXT and PREVIOUS stand in the order of a key.
enum class Place {
  kBeforeStart,  // NEXT gives the first entry, PREVIOUS the last
  kOn,           // on an entry already returned
  kUnconsumed,   // on an entry that NEXT and PREVIOUS both return
  kGapBefore,    // before an entry: NEXT returns it, PREVIOUS the one before
  kGapAfter,     // after an entry: NEXT returns the one after, PREVIOUS this one
};

// The open-file state of one declared file. It belongs to the file operations; procedures do not touch it.
struct FileState {
  OpenState open = OpenState::kClosed;
  bool read_only = false;
  std::string full_name;
  DataFile data;
  std::vector<KeyFile> keys;
  MemoFile memo;
  Handle journal;     // COPY.JNL, open from the first change: empty but while a change of a text is written
  Stamp known_stamp;  // the stamp whose key headers (and kept nodes) are in memory
  NodeCache nodes;    // the key files' nodes kept in memory

  int order = -1;  // the key of the last SET, -1: none
  Place place = Place::kBeforeStart;
  KeyPlace at;  // the entry of the place, and the entry itself for finding it again
  std::uint32_t at_record = 0;
  std::vector<unsigned char> at_value;
  bool eof = false;
  bool bof = false;
  Stamp set_stamp;

  std::uint32_t current = 0;
  bool valid = false;
  SlotHeader slot;

  bool hold_pending = false;
  int hold_seconds = -1;   // -1: wait without limit
  bool holding = false;    // this station holds a record: its mark is in the file
  std::uint32_t held = 0;  // the record held (the current record, unless an ADD has made another current)
  std::vector<unsigned char> slot_data;  // a slot read, before it becomes the current record
  // The current record's data as it was read: the keys' saved values are formed from it when a change first
  // needs them (`saved_pending` until then).
  std::vector<unsigned char> saved_record;
  bool saved_pending = false;
  std::vector<char> memo_read;  // the memo buffer as last read or written, to tell whether PUT changed it
};

// One declared file with its record buffer (and memo buffer) and its open-file state.
class File {
 public:
  File(Storage& storage, const FileDecl& decl, void* record, char* memo);
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Storage& storage() const { return *storage_; }
  const FileDecl& decl() const { return *decl_; }
  unsigned char* record() const { return record_; }
  char* memo() const { return memo_; }
  std::size_t memo_size() const { return memo_ == nullptr ? 0 : decl_->memo_size; }

  FileState state;

 private:
  Storage* storage_;
  const FileDecl* decl_;
  unsigned char* record_;
  char* memo_;
};

// A key of a declared file: COP.CLIENTKEY names key 1 of COP.
class Key {
 public:
  Key(File& file, std::size_t index) : file_(&file), index_(index) {}
  File& file() const { return *file_; }
  std::size_t index() const { return index_; }

 private:
  File* file_;
  std::size_t index_;
};

// Whether a file's data file is in its folder, and whether it holds anything. Only a data file that is
// missing, or empty (what a create stopped at its first step leaves), is to be created: one that holds
// anything is never made anew, whatever is missing beside it (its memo file, a key file). A data file that
// cannot be looked at counts as present.
enum class DataFilePresence { kMissing, kEmpty, kPresent };
DataFilePresence data_file_presence(File& file);

// Tries an open again while another station may be creating or rebuilding the file at the same moment (it
// then holds the file for itself, or what this station reads of it is half written). `once` is one try and
// gives its code; it is run until `done(code)` takes the code as the answer, for about five seconds: 50 tries
// with pauses of 50 to 150 ms drawn at random, so that two stations that collide once do not go on colliding.
// A run-time halt without a failed system call (a file that looks half written, a rebuild refused while
// another station has the file open) in a try that is not the last counts as a refusal; a halt of a failed
// system call, and any halt in the last try, stops the program as any halt does. What a failed try left open
// is closed. Returns the code of the last try.
int retry_open(File& file, const std::function<int()>& once, const std::function<bool(int)>& done);

// The file operations. Each sets the storage's error code (0 on success).
int SHARE(File& file);
int CREATE(File& file);
int CLOSE(File& file);
int BUILD(File& file);
void SET(Key& key);
void SET(Key& key, Key& start);
void SET(Key& key, Key& start, std::uint32_t record);
void NEXT(File& file);
void PREVIOUS(File& file);
void SKIP(File& file, int count);
void GET(File& file, std::uint32_t record);
void GET(File& file, Key& key);
void HOLD(File& file);
void HOLD(File& file, int seconds);
void RELEASE(File& file);
void ADD(File& file);
void PUT(File& file);
void DELETE(File& file);
std::uint32_t POINTER(const File& file);
std::uint32_t RECORDS(File& file);
bool AT_EOF(File& file);
bool AT_BOF(File& file);

}  // namespace quillard::storage
