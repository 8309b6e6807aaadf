// quillard: the program itself, and the admin commands for the people who look after a data folder.

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/backup.h"
#include "admin/command.h"
#include "admin/report_command.h"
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
#include "screen/settings_notice.h"
#include "screen/stop_screen.h"
#include "shell/shell.h"
#include "web/commands.h"

namespace {

using namespace quillard;

void report_settings_problems(const platform::Settings& settings) {
  for (const std::string& problem : settings.problems)
    std::fprintf(stderr, "quillard: %s\n", problem.c_str());
}

// The installation settings (what cannot be read is said on standard error) and the terminal; null, with the
// reason said, when the terminal cannot be taken.
std::unique_ptr<platform::TerminalConsole> open_terminal(platform::Settings& settings) {
  settings = platform::Settings::from_environment();
  report_settings_problems(settings);
  std::string error;
  std::unique_ptr<platform::TerminalConsole> console = platform::TerminalConsole::open(settings, error);
  if (!console) {
    std::fprintf(stderr, "quillard: %s\n", error.c_str());
    return console;
  }
  // A terminal without colours shows the screens as a monochrome display did, unless told otherwise.
  const char* colours = std::getenv("QUILLARD_COLOURS");
  if (console->colour_depth() == platform::ColourDepth::kNone && (colours == nullptr || *colours == '\0'))
    settings.colours = platform::ColourMap::monochrome();
  return console;
}

// `quillard --keytest`: shows the code of every key pressed, so that a user can check what the terminal
// sends.
int keytest() {
  platform::Settings settings;
  std::unique_ptr<platform::TerminalConsole> console = open_terminal(settings);
  if (!console) return 1;
  platform::SystemClock clock;
  int code = 0;
  {
    screen::Display display(*console, clock, settings);
    screen::show_settings_problems(display, settings.problems);
    code = screen::run_keytest(display);
  }
  console.reset();
  report_settings_problems(settings);  // again, now that the screen is the shell's
  return code;
}

// `quillard check`, `export`, `import`, `--help`: the admin commands, run on the current folder.
int admin_command(const std::vector<std::string>& args) {
  std::ios::sync_with_stdio(false);
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  admin::AdminContext context{fs, clock, {}, std::cin, std::cout, std::cerr};
  int code = admin::run_admin(args, context);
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
  admin::ReportCommandContext context{fs,   clock,    {}, platform::PrinterSetting::from_environment(),
                                      page, std::cerr};
  return admin::run_report_command(args, context, std::cout);
}

// What the printer settings cannot use, one line each.
std::vector<std::string> printer_problems(const program::ProgramOptions& options) {
  std::vector<std::string> problems;
  if (!options.printer.problem.empty()) problems.push_back("QUILLARD_PRINTER: " + options.printer.problem);
  problems.insert(problems.end(), options.page.problems.begin(), options.page.problems.end());
  // A PDF printer without its font would fail every report: said now, while it can be mended.
  std::string error;
  if (options.printer.makes_pdf() && platform::find_print_font(options.page, error).empty())
    problems.push_back("QUILLARD_PRINTER=" + options.printer.name() + ": " + error);
  return problems;
}

// `quillard` without arguments: the program itself, on the terminal, in the current folder.
int run_program() {
  program::ProgramOptions options;
  const std::vector<std::string> printing = printer_problems(options);
  for (const std::string& problem : printing)
    std::fprintf(stderr, "quillard: %s\n", problem.c_str());
  platform::Settings settings;
  std::unique_ptr<platform::TerminalConsole> console = open_terminal(settings);
  if (!console) return 1;
  // Shown with the other settings' problems at start, and said again at the end.
  settings.problems.insert(settings.problems.end(), printing.begin(), printing.end());
  platform::SystemClock clock;
  platform::PosixFileSystem fs;
  int code = 0;
  try {
    program::Program p(*console, clock, fs, settings, std::move(options));
    screen::show_settings_problems(p.display, settings.problems);
    shell::QUILLARD(p);
  } catch (const platform::ProgramExit& exit) {
    code = exit.code;
  }
  console.reset();
  report_settings_problems(settings);  // again, now that the screen is the shell's
  // What failed during the run (the screens gave only their fixed texts), where the user sees it.
  for (const std::string& failure : platform::logged_this_run())
    std::fprintf(stderr, "quillard: %s\n", failure.c_str());
  return code;
}

// `--data DIR` (or QUILLARD_DATA): the data folder, made the current folder before anything else.
bool enter_data_folder(const char* folder) {
  if (folder == nullptr || *folder == '\0') return true;
  if (::chdir(folder) == 0) return true;
  std::fprintf(stderr, "quillard: cannot use the data folder %s: %s\n", folder, std::strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // the terminal's character set is the locale's
  // The options that go before any command: --version, --data DIR.
  std::vector<char*> args{argv[0]};
  const char* data = std::getenv("QUILLARD_DATA");
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("%s %s\n", "quillard", std::string(screen::kProgramVersion).c_str());
      return 0;
    }
    if (arg == "--data" || arg.substr(0, 7) == "--data=") {
      if (arg == "--data") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "quillard: --data needs the data folder\n");
          return 2;
        }
        data = argv[++i];
      } else {
        data = argv[i] + 7;
      }
      continue;
    }
    break;
  }
  args.insert(args.end(), argv + i, argv + argc);
  if (!enter_data_folder(data)) return 1;
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  try {
    if (argc >= 2 && std::string_view(argv[1]) == "--keytest") return keytest();
    if (std::optional<int> code = admin::run_backup_command(argc, argv)) return *code;
    if (argc >= 2 && std::string_view(argv[1]) == "report")
      return report(std::vector<std::string>(argv + 1, argv + argc));
    if (argc >= 2) {
      if (std::optional<int> code = web::run_web_command(std::vector<std::string>(argv + 1, argv + argc)))
        return *code;
    }
    if (argc >= 2) return admin_command(std::vector<std::string>(argv + 1, argv + argc));
    return run_program();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
}
