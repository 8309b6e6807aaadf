#pragma once

// The fixture of the shell and end-to-end tests: a Program over a data folder, with a headless console and a
// fake clock, whose file system and clock let a test look at the screen at the moments nothing waits for a
// key (when a file is opened, during a pause), and whose help key takes a picture of the screen (F1).

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "platform/headless_console.h"
#include "platform/keys.h"
#include "platform/settings.h"
#include "program/program.h"
#include "program_harness.h"
#include "storage/storage.h"

namespace quillard::testing {

inline std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The real file system, with a look at every open and the power to refuse the opens of one file.
class WatchedFileSystem final : public platform::ForwardingFileSystem {
 public:
  WatchedFileSystem() : ForwardingFileSystem(posix_) {}

  std::function<void(const std::string& name, platform::OpenMode mode)> on_open;
  // Opens of the file with this name (no folder) fail with this errno; creations only, for refuse_create.
  std::map<std::string, int> refuse;
  std::map<std::string, int> refuse_create;

  int open(const std::string& path, platform::OpenMode mode) override {
    count();
    std::string name = base_name(path);
    if (on_open) on_open(name, mode);
    if (auto it = refuse.find(name); it != refuse.end()) return -it->second;
    if (auto it = refuse_create.find(name); it != refuse_create.end() && mode == platform::OpenMode::kCreate)
      return -it->second;
    return inner().open(path, mode);
  }

 private:
  platform::PosixFileSystem posix_;
};

// The fake clock as the program sees it, with a look at every pause (the speaker's silent tones, the waits).
class WatchedClock final : public platform::Clock {
 public:
  explicit WatchedClock(platform::FakeClock& fake) : fake_(fake) {}
  std::function<void(std::int64_t ms)> on_sleep;

  platform::DateTime now() override { return fake_.now(); }
  std::int64_t monotonic_ms() override { return fake_.monotonic_ms(); }
  void sleep_ms(std::int64_t ms) override {
    if (on_sleep) on_sleep(ms);
    fake_.sleep_ms(ms);
  }

 private:
  platform::FakeClock& fake_;
};

// `length` characters of a row of a screen picture (code page 437).
inline std::string text_of(const platform::CellBuffer& cells, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= platform::kScreenColumns; ++c)
    out += static_cast<char>(cells.at(row, c).ch);
  return out;
}
inline std::string row_of(const platform::CellBuffer& cells, int row) {
  return text_of(cells, row, 1, platform::kScreenColumns);
}

// One station running the program over a folder.
class App {
 public:
  explicit App(const std::string& folder, platform::DateTime start = {1991, 10, 21, 9, 30, 0, 0})
      : fake(start), clock(fake), console(fake) {
    program::ProgramOptions options;
    options.directory = folder;
    options.help_search = screen::HelpSearch{};
    p = std::make_unique<program::Program>(console, clock, fs, settings, std::move(options));
    // F1 anywhere takes a picture of the screen.
    p->ui.set_default_help("PROBE");
    p->ui.set_help_hook([this](std::string_view) {
      pictures.push_back(console.cells());
      if (on_help) on_help();
    });
  }

  Outcome run(const std::function<void(program::Program&)>& procedure) {
    Outcome out;
    try {
      procedure(*p);
      out.returned = true;
    } catch (const platform::ProgramExit& e) {
      out.exit_code = e.code;
    } catch (const platform::ScriptEnded& e) {
      out.script_ended = true;
      out.screen = e.screen;
    }
    return out;
  }

  // The picture taken by the nth F1 (0-based).
  const platform::CellBuffer& picture(std::size_t n) const { return pictures.at(n); }

  platform::FakeClock fake;
  WatchedClock clock;
  platform::HeadlessConsole console;
  WatchedFileSystem fs;
  platform::Settings settings;
  std::unique_ptr<program::Program> p;
  std::vector<platform::CellBuffer> pictures;
  std::function<void()> on_help;  // runs after the picture is taken (another station's work, for example)
};

// Makes the six files of a station that has been set up: the station record "WQLD RADIO" and three writers.
inline void make_station_files(const std::string& folder) {
  App maker(folder);
  program::Program& p = *maker.p;
  for (storage::File* f : p.files.all)
    ASSERT_EQ(storage::CREATE(*f), 0);
  p.STA.clear();
  p.STA.STATIONNAME1.assign("WQLD RADIO");
  p.STA.AMCALLS.assign("WQLD");
  p.STA.ADDRESS.assign("1 RADIO PLAZA");
  p.STA.PHONE.assign("(860) 555-0100");
  storage::ADD(p.STA);
  for (const char* name : {"BAKER", "ADAMS", "CARTER"}) {
    p.WRI.WRITER.assign(name);
    storage::ADD(p.WRI);
  }
  ASSERT_EQ(p.error_code(), 0);
  for (storage::File* f : p.files.all)
    storage::CLOSE(*f);
}

}  // namespace quillard::testing
