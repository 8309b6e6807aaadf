#pragma once

// What the admin commands share: where they run (the folder, the streams, the file system and clock), the six
// files by the names a command line gives them, a record buffer for any of them, the opening of a file as a
// station does it, and the catching of a run-time halt so that damage is reported instead of ending the
// command.

#include <array>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/exit_codes.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "storage/declarations.h"
#include "storage/storage.h"

namespace quillard::admin {

// The seconds after which a waiting command takes another station's hold as abandoned, as the program does.
inline constexpr int kStaleHoldSeconds = 60;

struct AdminContext {
  platform::FileSystem& fs;
  platform::Clock& clock;
  std::string folder;  // the data folder; empty: the current folder
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// The six declared files, in the order the program opens them.
const std::array<const storage::FileDecl*, 6>& declared_files();

// The declared file a command line names: its name in any case, ".DAT" optional ("copy", "COPY.DAT",
// "Copy.dat"); null for anything else.
const storage::FileDecl* declared_file(std::string_view name);

// The file's name without the folder ("COPY.DAT", "COPY.K03").
std::string file_name_of(const std::string& path);
// The name of a file's memo file ("COPY.MEM").
std::string memo_file_name(const storage::FileDecl& file);
// The names of a file's key files ("COPY.K01" ...).
std::vector<std::string> key_file_names(const storage::FileDecl& file);

// Record buffers of their own, so that one class serves every declared file.
struct RecordBuffers {
  explicit RecordBuffers(const storage::FileDecl& decl);
  std::vector<unsigned char> record_bytes;
  std::vector<char> memo_chars;
};

class AnyFile : private RecordBuffers, public storage::File {
 public:
  AnyFile(storage::Storage& storage, const storage::FileDecl& decl);
};

// How long a wait goes on before a command says what it waits for.
inline constexpr std::int64_t kWaitNoticeMs = 2000;

// Makes the storage say on standard error, once a wait has lasted two seconds, what `command` waits for and
// that Ctrl-C stops it: once for each wait ("quillard import: waiting for COPY.DAT, ...").
void say_long_waits(storage::Storage& storage, AdminContext& context, std::string_view command);

// A run-time halt of the storage layer.
struct Halt {
  int code = 0;
  std::string place;  // the file's full name or the operation's text
  int os_error = 0;
  platform::SystemCause cause;  // the system's reason, when a failed system call stopped the command
};

// Runs `work`; when the storage layer stops the program inside it, returns the halt instead of ending the
// program (nothing is shown). Files opened inside `work` must be objects of `work`, so that unwinding closes
// them.
std::optional<Halt> without_halting(const std::function<void()>& work);

// "COPY.K01: INVALID KEY FILE (38)": the file the halt names (or `file`, when it names an operation), the
// error, and the operation's text when there is one. A halt that a failed system call caused gives the
// system's reason with the file it failed on instead ("COPY.MEM: no space left on the device").
std::string halt_text(const Halt& halt, std::string_view file);

// Opens a file shared as a station does at start: a missing key file is rebuilt first, and with `create` a
// missing data file is created. An open that is refused or halts is tried again for a few seconds, since
// another station may be creating or rebuilding the file at that moment. Returns the code of SHARE (0, 67
// read-only, or the code that refused the file); a halt on the last try is put into `halt`.
int open_as_station(storage::File& file, bool create, bool for_writing, std::optional<Halt>& halt);

}  // namespace quillard::admin
