#include "web/station.h"

#include "platform/error_codes.h"
#include "platform/exit.h"
#include "storage/storage.h"

namespace quillard::web {

std::string ReadFailure::text() const {
  std::string out(platform::error_text(code));
  if (!place.empty()) out += " (" + place + ")";
  return out;
}

void install_read_failure_handler() {
  platform::set_halt_handler(
      [](int code, const std::string& place, int) { throw ReadFailure{.code = code, .place = place}; });
}

namespace {

constexpr int kLockedFileWaitSeconds = 10;

// Every option given, so that none is read from the environment again for each request. No help file, and
// the printer is never used: reports are collected, not printed.
program::ProgramOptions options_for(const std::string& directory, const platform::PageSetup& page) {
  return program::ProgramOptions{
      .directory = directory, .help_search = {}, .printer = platform::PrinterSetting{}, .page = page};
}

}  // namespace

ReadStation::ReadStation(const std::string& directory, const platform::Settings& settings,
                         const platform::PageSetup& page)
    : program_(console_, clock_, fs_, settings, options_for(directory, page)) {
  // A file that another program has locked for itself (a restore, a rebuild) is an error page after a while,
  // not a worker kept waiting for ever.
  program_.storage.set_locked_file_wait(kLockedFileWaitSeconds);
}

ReadStation::~ReadStation() {
  for (storage::File* file : program_.files.all) {
    if (file->state.open != storage::OpenState::kClosed) storage::CLOSE(*file);
  }
}

void ReadStation::open(std::initializer_list<storage::File*> files) {
  for (storage::File* file : files) {
    if (file->state.open != storage::OpenState::kClosed) continue;
    const int code = storage::SHARE(*file);
    if (code != 0 && code != platform::kFileOpenedReadOnly)
      throw ReadFailure{.code = code, .place = std::string(file->decl().name)};
  }
}

void ReadStation::open_all() {
  storage::Files& f = program_.files;
  open({&f.COP, &f.ANN, &f.PER, &f.STA, &f.WRI, &f.PRO});
}

}  // namespace quillard::web
