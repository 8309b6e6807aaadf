// quillard: the program itself, and the admin commands for the people who look after a data folder.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/terminal_console.h"
#include "program/program.h"
#include "screen/display.h"
#include "screen/keytest.h"
#include "shell/shell.h"
#include "utilities/admin_command.h"
#include "utilities/backup.h"

namespace {

using namespace quillard;

// The installation settings (what cannot be read is said on standard error) and the terminal; null, with the
// reason said, when the terminal cannot be taken.
std::unique_ptr<platform::TerminalConsole> open_terminal(platform::Settings& settings) {
  settings = platform::Settings::from_environment();
  for (const std::string& problem : settings.problems)
    std::fprintf(stderr, "quillard: %s\n", problem.c_str());
  std::string error;
  std::unique_ptr<platform::TerminalConsole> console = platform::TerminalConsole::open(settings, error);
  if (!console) std::fprintf(stderr, "quillard: %s\n", error.c_str());
  return console;
}

// `quillard --keytest`: shows the code of every key pressed, so that a user can check what the terminal
// sends.
int keytest() {
  platform::Settings settings;
  std::unique_ptr<platform::TerminalConsole> console = open_terminal(settings);
  if (!console) return 1;
  platform::SystemClock clock;
  screen::Display display(*console, clock, settings);
  return screen::run_keytest(display);
}

// `quillard check`, `export`, `import`, `--help`: the admin commands, run on the current folder.
int admin(const std::vector<std::string>& args) {
  std::ios::sync_with_stdio(false);
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  utilities::AdminContext context{fs, clock, {}, std::cin, std::cout, std::cerr};
  int code = utilities::run_admin(args, context);
  std::cout.flush();
  return code;
}

// The program on the terminal; the terminal is given back when this returns.
int run_on_terminal() {
  platform::Settings settings;
  std::unique_ptr<platform::TerminalConsole> console = open_terminal(settings);
  if (!console) return 1;
  platform::SystemClock clock;
  platform::PosixFileSystem fs;
  try {
    program::Program p(*console, clock, fs, settings);
    shell::QUILLARD(p);
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

// `quillard` without arguments: the program itself, on the terminal, in the current folder. The screens
// showed only their fixed texts; the system's reasons of the failures, kept in QUILLARD.LOG, are repeated on
// standard error once the terminal is given back.
int run_program() {
  int code = run_on_terminal();
  for (const std::string& line : platform::logged_this_run())
    std::fprintf(stderr, "quillard: %s (in %s)\n", line.c_str(), std::string(platform::kLogFileName).c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 2 && std::string_view(argv[1]) == "--keytest") return keytest();
    if (std::optional<int> code = utilities::run_backup_command(argc, argv)) return *code;
    if (argc >= 2) return admin(std::vector<std::string>(argv + 1, argv + argc));
    return run_program();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
}
