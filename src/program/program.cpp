#include "program/program.h"

#include <vector>

#include "platform/error_codes.h"
#include "screen/dump_file.h"

namespace quillard::program {

namespace {

// The files open in this station, as the dump file lists them: each data file with its key files and memo.
std::vector<screen::DumpOpenFile> dump_open_files(const storage::Storage& storage) {
  std::vector<screen::DumpOpenFile> out;
  auto add = [&](const storage::Handle& handle, const char* kind, char state0, bool read_only) {
    if (!handle.is_open()) return;
    screen::DumpOpenFile f;
    f.number = static_cast<int>(out.size()) + 1;
    f.handle = static_cast<std::uint8_t>(handle.fd);
    f.kind = kind;
    f.state[0] = state0;
    f.state[1] = read_only ? 'R' : ' ';
    f.name = handle.name;
    out.push_back(f);
  };
  for (const storage::Storage::OpenFile& open : storage.open_files()) {
    const storage::FileState& s = open.file->state;
    const char state = s.open == storage::OpenState::kShared      ? 'S'
                       : s.open == storage::OpenState::kExclusive ? 'O'
                                                                  : 'C';
    add(s.data.handle, "FILE", state, s.read_only);
    for (const storage::KeyFile& key : s.keys)
      add(key.handle, "KEY", ' ', s.read_only);
    add(s.memo.handle, "MEMO", ' ', s.read_only);
  }
  return out;
}

// The printer setting with the relative path of a file taken from the data folder, as the data files are.
platform::PrinterSetting in_folder(platform::PrinterSetting setting, const std::string& directory) {
  if (setting.is_path() && !directory.empty() && !setting.target.empty() &&
      setting.target.front() != '/')
    setting.target = directory + "/" + setting.target;
  return setting;
}

}  // namespace

Program::Program(platform::Console& console_, platform::Clock& clock_, platform::FileSystem& fs_,
                 const platform::Settings& settings_, ProgramOptions options)
    : console(console_),
      clock(clock_),
      fs(fs_),
      settings(settings_),
      display(console, clock, settings),
      ui(display),
      storage(fs, clock, std::move(options.directory)),
      files(storage),
      system(display, ui, fs, settings, std::move(options.help_search)),
      printer(fs, in_folder(std::move(options.printer), storage.directory()), std::move(options.page)) {
  if (settings.key_cache_bytes) storage.set_node_cache_bytes(*settings.key_cache_bytes);
  if (!storage.directory().empty())
    system.halt.set_dump_path(storage.directory() + "/" + std::string(screen::kDumpFileName));
  // Waiting for a held record or a locked file is a decision point: Ctrl-Break shows the stop screen there.
  storage.set_wait_hook([this](const storage::Wait&) { display.check_break(); });
  system.halt.set_open_files([this] { return dump_open_files(storage); });
  system.halt.set_error_code([this](int code) { storage.set_error(code); });
  system.critical.set_on_abort([this](int code) { storage.set_error(code); });
}

}  // namespace quillard::program
