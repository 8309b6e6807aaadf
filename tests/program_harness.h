#pragma once

// The fixture of the application tests: a fresh data folder, a headless console with a fake clock, and a
// Program over them. A procedure runs until it returns, the program ends (ProgramExit) or the key script runs
// out (ScriptEnded); the outcome says which.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/clock.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "platform/headless_console.h"
#include "platform/settings.h"
#include "program/program.h"
#include "storage/storage.h"
#include "temp_folder.h"

namespace quillard::testing {

// A snapshot point in a key script (`console.keys({key::kDown, kSnapshot})`): the fixture's snapshot hook
// runs while the program waits for its next key.
using platform::kSnapshot;

// A fresh data folder, removed with everything in it.
using DataFolder = TempFolder;

// How a run of a procedure ended.
struct Outcome {
  bool returned = false;         // the procedure returned
  std::optional<int> exit_code;  // the program ended through the exit path
  bool script_ended = false;     // it waited for a key after the script ran out
  std::string screen;            // the screen when the script ran out
};

// Runs a procedure until it returns, the program ends or the key script runs out.
inline Outcome run_procedure(program::Program& p, const std::function<void(program::Program&)>& procedure) {
  Outcome out;
  try {
    procedure(p);
    out.returned = true;
  } catch (const platform::ProgramExit& e) {
    out.exit_code = e.code;
  } catch (const platform::ScriptEnded& e) {
    out.script_ended = true;
    out.screen = e.screen;
  }
  return out;
}

// `length` characters of a row of a picture of the screen (code page 437), and a whole row.
inline std::string text_at(const platform::CellBuffer& cells, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= platform::kScreenColumns; ++c)
    out += static_cast<char>(cells.at(row, c).ch);
  return out;
}
inline std::string row_of(const platform::CellBuffer& cells, int row) {
  return text_at(cells, row, 1, platform::kScreenColumns);
}

// Opens the file shared, creating it when it is missing, as the program does at start.
inline void open_shared(storage::File& file) {
  int code = storage::SHARE(file);
  if (code == platform::kFileNotFound) {
    ASSERT_EQ(storage::CREATE(file), 0);
    storage::CLOSE(file);
    code = storage::SHARE(file);
  }
  ASSERT_EQ(code, 0);
}

// Every file of the program opened shared.
inline void open_files(program::Program& p) {
  for (storage::File* f : p.files.all)
    open_shared(*f);
}

// The options of a Program under test: the folder, and no help file unless a test puts one in it. The rest
// are the program's defaults (the printer PRINTER.TXT in the folder, Letter pages), whatever the
// environment of the test says.
inline program::ProgramOptions test_options(const std::string& folder) {
  program::ProgramOptions options;
  options.directory = folder;
  options.help_search = screen::HelpSearch{};
  return options;
}

// One station: a Program over the folder, with its own console and clock.
class Station {
 public:
  explicit Station(const std::string& folder, platform::DateTime start = {1991, 10, 21, 9, 30, 0, 0})
      : clock(start), console(clock) {
    p = std::make_unique<program::Program>(console, clock, fs, settings, test_options(folder));
  }

  Outcome run(const std::function<void(program::Program&)>& procedure) {
    return run_procedure(*p, procedure);
  }

  platform::FakeClock clock;
  platform::HeadlessConsole console;
  platform::PosixFileSystem fs;
  platform::Settings settings;
  std::unique_ptr<program::Program> p;
};

}  // namespace quillard::testing
