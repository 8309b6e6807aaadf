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

// The shared open of one file, with its label on row 12.
void open_file(program::Program& p, storage::File& file, const char* label) {
  screen::Display& d = p.display;
  d.show(kSharingRow, 1, values::centre(std::string(kSharingFile) + label, platform::kScreenColumns));
  d.flush();  // an open can wait on a slow shared disk, or on another station's lock
  storage::SHARE(file);
  const int code = p.error_code();
  if (platform::error_text(code).empty()) return;
  if (code == platform::kKeyFileMustBeRebuilt) {
    const bool override_was_on = d.override_on();
    const std::uint8_t override_was = d.override_colour();
    d.set_colours(colour::kBlack, colour::kLightGrey);
    d.show(kRebuildingRow, 1,
           values::centre(std::string(kRebuildingKeyFiles) + label, platform::kScreenColumns));
    d.flush();  // a large rebuild takes a while
    storage::CLOSE(file);
    storage::BUILD(file);
    const int built = p.error_code();
    const std::optional<platform::SystemCause> build_cause = cause_of(p);
    storage::CLOSE(file);
    storage::SHARE(file);
    // The colours go back to what they were: light grey on black at start-up. After an outside program
    // (G_RUNPROC) no colours were set, and none stay set, or every screen after it would be drawn in them.
    if (override_was_on) {
      d.set_colours(platform::foreground(override_was) + (platform::blinks(override_was) ? 16 : 0),
                    platform::background(override_was));
    } else {
      d.set_colours();
    }
    d.blank(kLastRow, 1, 1, platform::kScreenColumns);
    // A file left unopened would only end later in a halt: the second open is checked too, and its failure
    // stops here with the file named (the rebuild's own error when the rebuild failed).
    if (p.error_code() != 0)
      refuse(p, label, built != 0 ? built : p.error_code(), built != 0 ? build_cause : cause_of(p));
    return;
  }
  if (code == platform::kFileNotFound) {
    storage::CREATE(file);
    const int created = p.error_code();
    const std::optional<platform::SystemCause> create_cause = cause_of(p);
    storage::CLOSE(file);
    storage::SHARE(file);
    if (p.error_code() != 0)
      refuse(p, label, created != 0 ? created : p.error_code(), created != 0 ? create_cause : cause_of(p));
    return;
  }
  refuse(p, label, code, cause_of(p));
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
