#pragma once

// `quillard report single|affidavit|coop --client NAME --needed MM/DD/YYYY [--output FILE.pdf |
// --printer SETTING | --text]`: one report printed from the command line, for scripts and e-mail.
//
// The copies are chosen by the report procedures' own print run, as the Reports pull-down prints them: the
// client is taken as the prompt's company field takes it (upper case, left-justified, 30 characters), the
// copies are those of that client with that needed-by date (for coop, with the co-op flag). Nothing is
// printed when no copy matches. The report goes to FILE.pdf, to the printer SETTING (as QUILLARD_PRINTER
// names one), its own bytes to standard output with --text, or without any of them to QUILLARD_PRINTER.
// A printer that fails is not asked about: the job fails, and the cause is said on standard error.

#include <iosfwd>
#include <string>
#include <vector>

#include "admin/exit_codes.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/page_writer.h"
#include "platform/printer.h"

namespace quillard::admin {

struct ReportCommandContext {
  platform::FileSystem& fs;
  platform::Clock& clock;
  std::string folder;                // the data folder; empty: the current folder
  platform::PrinterSetting printer;  // the QUILLARD_PRINTER setting
  platform::PageSetup page;
  std::ostream& err;
};

// `args` without the program's name: "report", the report, its options. `report --help` writes the usage on
// `out`.
int run_report_command(const std::vector<std::string>& args, ReportCommandContext& context,
                       std::ostream& out);

std::string report_usage();

}  // namespace quillard::admin
