/*
 * Runs the command-line entry points of the browser view. run_web_command picks a command by its
 * first argument and passes on the rest. run_due checks its arguments, opens the copy file, builds
 * the due list and prints it as text or CSV.
 */
#include "web/commands.h"

#include <cstdio>
#include <iostream>

#include "admin/exit_codes.h"
#include "platform/file_system.h"
#include "platform/settings.h"
#include "values/dates.h"
#include "web/due.h"
#include "web/passwords.h"
#include "web/server.h"
#include "web/station.h"

namespace quillard::web {

int run_due(const std::vector<std::string>& args) {
  int days = kDefaultDueDays;
  bool csv = false;
  bool days_given = false;
  for (const std::string& a : args) {
    if (a == "--csv") {
      // The arguments may come in either order, but a second number falls through to the usage
      // message.
      csv = true;
    } else if (!days_given && parse_due_days(a, days)) {
      days_given = true;
    } else {
      std::fprintf(stderr, "usage: quillard due [DAYS] [--csv]   (DAYS from 0 to %d, default %d)\n",
                   kMostDueDays, kDefaultDueDays);
      return admin::kExitUsage;
    }
  }
  install_read_failure_handler();
  try {
    platform::Settings settings = platform::Settings::from_environment();
    ReadStation station({}, settings);
    station.open({&station.COP()});
    const DueList list = due_list(station.COP(), values::today(station.clock()), days);
    // The whole output is built before anything is written, so a ReadFailure leaves standard
    // output empty.
    const std::string text = csv ? due_csv(list) : due_text(list);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Buffered output may fail only when it is flushed, so the flush decides the exit code.
    return std::fflush(stdout) == 0 ? admin::kExitDone : admin::kExitNotDone;
  } catch (const ReadFailure& failure) {
    std::fprintf(stderr, "quillard due: %s\n", failure.text().c_str());
    return admin::kExitNotDone;
  }
}

std::optional<int> run_web_command(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "serve") return run_serve(rest);
  if (args[0] == "due") return run_due(rest);
  if (args[0] == "passwd") {
    platform::PosixFileSystem fs;
    return run_passwd(fs, rest, std::cin, std::cout, std::cerr);
  }
  return std::nullopt;
}

}  // namespace quillard::web
