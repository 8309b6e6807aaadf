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
#include "platform/page_writer.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "platform/terminal_console.h"
#include "program/program.h"
#include "screen/display.h"
#include "screen/keytest.h"
#include "shell/report_command.h"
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

// `quillard report ...`: one report printed from the command line.
int report(const std::vector<std::string>& args) {
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  platform::PageSetup page = platform::PageSetup::from_environment();
  for (const std::string& problem : page.problems)
    std::fprintf(stderr, "quillard: %s\n", problem.c_str());
  shell::ReportCommandContext context{fs,   clock,    {}, platform::PrinterSetting::from_environment(),
                                      page, std::cerr};
  return shell::run_report_command(args, context, std::cout);
}

// What the printer settings cannot use, said on standard error before the terminal is taken.
void say_printer_problems(const program::ProgramOptions& options) {
  if (!options.printer.problem.empty())
    std::fprintf(stderr, "quillard: QUILLARD_PRINTER: %s\n", options.printer.problem.c_str());
  for (const std::string& problem : options.page.problems)
    std::fprintf(stderr, "quillard: %s\n", problem.c_str());
  // A PDF printer without its font would fail every report: said now, while it can be mended.
  std::string error;
  if (options.printer.makes_pdf() && platform::find_print_font(options.page, error).empty())
    std::fprintf(stderr, "quillard: QUILLARD_PRINTER=%s: %s\n", options.printer.name().c_str(),
                 error.c_str());
}

// `quillard` without arguments: the program itself, on the terminal, in the current folder.
int run_program() {
  program::ProgramOptions options;
  say_printer_problems(options);
  int code = 0;
  {
    platform::Settings settings;
    std::unique_ptr<platform::TerminalConsole> console = open_terminal(settings);
    if (!console) return 1;
    platform::SystemClock clock;
    platform::PosixFileSystem fs;
    try {
      program::Program p(*console, clock, fs, settings, std::move(options));
      shell::QUILLARD(p);
    } catch (const platform::ProgramExit& exit) {
      code = exit.code;
    }
  }
  // The terminal is given back: what failed during the run (the screens gave only their fixed texts) is
  // said where the user sees it.
  for (const std::string& failure : platform::logged_this_run())
    std::fprintf(stderr, "quillard: %s\n", failure.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 2 && std::string_view(argv[1]) == "--keytest") return keytest();
    if (std::optional<int> code = utilities::run_backup_command(argc, argv)) return *code;
    if (argc >= 2 && std::string_view(argv[1]) == "report")
      return report(std::vector<std::string>(argv + 1, argv + argc));
    if (argc >= 2) return admin(std::vector<std::string>(argv + 1, argv + argc));
    return run_program();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
}
