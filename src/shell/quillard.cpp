// QUILLARD and G_OPENFILES: the program's start, and the opening of its six files.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/colour.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "shell/shell.h"
#include "storage/storage.h"
#include "values/text.h"

namespace quillard::shell {

namespace {

namespace colour = platform::colour;

// The help file and the file layer's stale-hold time.
constexpr const char* kHelpFile = "QL.HLP";
constexpr int kStaleHoldSeconds = 60;

constexpr const char* kSharingFile = "SHARING FILE: ";
constexpr const char* kRebuildingKeyFiles = "REBUILDING KEY FILES FOR ";
constexpr int kSharingRow = 12;
constexpr int kRebuildingRow = 13;
constexpr int kLastRow = 25;

constexpr const char* kWaitingFor = "WAITING FOR ";
constexpr const char* kHeaderLockHeld = ": ANOTHER PROGRAM HOLDS ITS LOCK; CTRL-C STOPS";
constexpr const char* kLockedByAnother = ": LOCKED BY ANOTHER PROGRAM; CTRL-C STOPS";
constexpr const char* kRecordHeld = ": A RECORD IS HELD ELSEWHERE; CTRL-C STOPS";
constexpr std::int64_t kWaitNoticeMs = 2000;

// Shows a line on row 13 centred in the colours of the rebuild message (black on light grey), and sets the
// colours back to what they were: light grey on black at start-up; after an outside program (G_RUNPROC) no
// colours were set, and none stay set, or every screen after it would be drawn in them.
void show_on_row_13(screen::Display& d, const std::string& text) {
  const bool override_was_on = d.override_on();
  const std::uint8_t override_was = d.override_colour();
  d.set_colours(colour::kBlack, colour::kLightGrey);
  d.show(kRebuildingRow, 1, values::centre(text, platform::kScreenColumns));
  d.flush();  // a large rebuild takes a while, and a wait goes on
  if (override_was_on) {
    d.set_colours(platform::foreground(override_was) + (platform::blinks(override_was) ? 16 : 0),
                  platform::background(override_was));
  } else {
    d.set_colours();
  }
}

// While a file is opened at start: Ctrl-Break is looked for on every pass of a wait, as everywhere, and a
// wait that lasts two seconds says on row 13 what it waits for, once.
class WaitNotice {
 public:
  WaitNotice(program::Program& p, const char* label) : p_(p), label_(label) {
    previous_ = p.storage.set_wait_hook([this](const storage::Wait& wait) { pass(wait); });
  }
  ~WaitNotice() {
    p_.storage.set_wait_hook(std::move(previous_));
    if (showing_) p_.display.blank(kRebuildingRow, 1, 1, platform::kScreenColumns);
  }
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

  // Another line has taken row 13.
  void replaced() { showing_ = false; }

 private:
  void pass(const storage::Wait& wait) {
    if (wait.waited_ms >= kWaitNoticeMs && said_for_ != wait.started_ms) {
      said_for_ = wait.started_ms;
      const char* what = wait.what == storage::Wait::For::kHeaderLock   ? kHeaderLockHeld
                         : wait.what == storage::Wait::For::kLockedFile ? kLockedByAnother
                                                                        : kRecordHeld;
      show_on_row_13(p_.display, std::string(kWaitingFor) + label_ + what);
      showing_ = true;
    }
    p_.display.check_break();
  }

  program::Program& p_;
  const char* label_;
  storage::Storage::WaitHook previous_;
  std::optional<std::int64_t> said_for_;
  bool showing_ = false;
};

// The system's reason behind the storage layer's error code, when a failed system call gave it.
std::optional<platform::SystemCause> cause_of(program::Program& p) {
  if (const platform::SystemCause* cause = p.storage.system_cause()) return *cause;
  return std::nullopt;
}

// The stop screen for a file that cannot be opened: its label, ": " and the error text. Enter shows it again,
// without end; Esc ends the program. The screen keeps its fixed text; the system's reason, when there is one,
// goes to the failure log.
[[noreturn]] void refuse(program::Program& p, const char* label, int code,
                         const std::optional<platform::SystemCause>& cause) {
  if (cause) platform::log_file_failure(cause->file, cause->err);
  std::string message = std::string(label) + ": " + std::string(platform::error_text(code));
  for (;;)
    p.system.stop.stop(message);
}

// One try at steps 2 and 3 of G_OPENFILES for one file, without the stop screen: 0 when the file is open
// shared, or the code to stop with.
int open_once(program::Program& p, storage::File& file, const char* label, WaitNotice& notice,
              std::optional<platform::SystemCause>& cause) {
  screen::Display& d = p.display;
  // An empty data file is what a create stopped at its first step leaves: it holds nothing, and is created.
  const bool empty = storage::data_file_presence(file) == storage::DataFilePresence::kEmpty;
  const int code = empty ? platform::kFileNotFound : (storage::SHARE(file), p.error_code());
  cause = cause_of(p);
  if (platform::error_text(code).empty()) return 0;
  if (code == platform::kKeyFileMustBeRebuilt) {
    show_on_row_13(d, std::string(kRebuildingKeyFiles) + label);
    notice.replaced();
    storage::CLOSE(file);
    storage::BUILD(file);
    const int built = p.error_code();
    const std::optional<platform::SystemCause> build_cause = cause_of(p);
    storage::CLOSE(file);
    storage::SHARE(file);
    d.blank(kLastRow, 1, 1, platform::kScreenColumns);
    // A file left unopened would only end later in a halt: the second open is checked too, and its failure
    // stops with the file named (the rebuild's own error when the rebuild failed).
    cause = built != 0 ? build_cause : cause_of(p);
    return p.error_code() == 0 ? 0 : (built != 0 ? built : p.error_code());
  }
  // Only a data file that is itself missing is created. One that is there was written by a station and is
  // never made anew: its memo file is what is missing, and that stops here like any other refusal.
  if (code == platform::kFileNotFound &&
      storage::data_file_presence(file) != storage::DataFilePresence::kPresent) {
    storage::CREATE(file);
    const int created = p.error_code();
    const std::optional<platform::SystemCause> create_cause = cause_of(p);
    if (file.state.open != storage::OpenState::kClosed) storage::CLOSE(file);
    storage::SHARE(file);
    cause = created != 0 ? create_cause : cause_of(p);
    return p.error_code() == 0 ? 0 : (created != 0 ? created : p.error_code());
  }
  return code;
}

// The shared open of one file, with its label on row 12. A refusal may come from another station that is
// creating or rebuilding the file at this moment, so the open is tried again for a few seconds (as the admin
// commands do) before the stop screen shows the file's label and the reason.
void open_file(program::Program& p, storage::File& file, const char* label) {
  screen::Display& d = p.display;
  d.show(kSharingRow, 1, values::centre(std::string(kSharingFile) + label, platform::kScreenColumns));
  d.flush();  // an open can wait on a slow shared disk, or on another station's lock
  int code = 0;
  std::optional<platform::SystemCause> cause;  // of the last try's code
  {
    WaitNotice notice(p, label);
    code = storage::retry_open(
        file, [&] { return open_once(p, file, label, notice, cause); }, [](int c) { return c == 0; });
  }
  if (code != 0) refuse(p, label, code, cause);
}

}  // namespace

std::array<FileLabel, 6> file_labels(program::Program& p) {
  return {{{&p.COP, "COPY"},
           {&p.ANN, "ANNOUNCE"},
           {&p.PER, "SALESPER"},
           {&p.STA, "STATION"},
           {&p.WRI, "WRITER"},
           {&p.PRO, "PRODUCT"}}};
}

void close_files(program::Program& p) {
  for (const FileLabel& f : file_labels(p)) {
    if (f.file->state.open != storage::OpenState::kClosed) storage::CLOSE(*f.file);
  }
}

void G_OPENFILES(program::Program& p) {
  for (const FileLabel& f : file_labels(p))
    open_file(p, *f.file, f.label);
  p.display.blank();
}

void QUILLARD(program::Program& p) {
  screen::Display& d = p.display;
  d.set_idle([&p] { SHOW_STATUS(p); }, 0);
  d.set_colours(colour::kLightGrey, colour::kBlack);
  d.blank();
  p.system.help.set_help_file(kHelpFile);
  p.storage.set_stale_hold_time(kStaleHoldSeconds);
  G_OPENFILES(p);
  d.set_colours();
  MENU(p);
}

}  // namespace quillard::shell
