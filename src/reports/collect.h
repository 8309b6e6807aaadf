#pragma once

// A report made without printing it, for the report command and for anything else that serves a report (as a
// PDF through platform/page_writer.h): the same print run as PROD_REP, AFF_REP and COOP_REP, choosing the
// same copies (those of p.last_client with p.last_needed_date; for the co-op affidavit, its co-op copies),
// without the confirmation and without the keyboard.

#include <string>

#include "platform/printer.h"
#include "program/program.h"
#include "reports/layouts.h"
#include "reports/report.h"

namespace quillard::reports {

struct CollectedReport {
  std::string lead;  // the carriage return printed as a job of its own before the report
  std::string job;   // the report's pages, as the printer gets them
  int copies = 0;    // the copies printed in it
};

// The report of `kind` for the last client and the last needed date, as its printing procedure prints it.
// The copy file and the station record must be open (the station record read).
CollectedReport collect_report(program::Program& p, ReportKind kind);

// The print job a report of `kind` for the last client and the last needed date is: its short name, its
// title ("Production Order ACME MOTORS 10/25/1991"), the client and the date.
platform::PrintJobInfo job_info(ReportKind kind, const program::Program& p);

}  // namespace quillard::reports
