// PROD_REP, AFF_REP and COOP_REP: the printing of the chosen client's copies for the chosen needed-by date.

#include <cstdint>
#include <limits>
#include <string>

#include <cstdio>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "reports/collect.h"
#include "reports/layouts.h"
#include "reports/report.h"
#include "reports/reports.h"
#include "storage/storage.h"
#include "values/dates.h"
#include "values/text.h"

namespace quillard::reports {

namespace {

namespace key = platform::key;
using storage::AT_EOF;
using storage::NEXT;
using storage::SET;

constexpr std::string_view kCassetteNeeded = "Cassette Needed";
constexpr std::string_view kCoopAd = "Co-Op Ad";
constexpr std::string_view kCarriageReturn = "\r";

bool is_yes(const values::String<1>& flag) {
  return flag.view() == "Y";
}

// Memo line `line` (1-20): its 60 characters of the memo.
std::string memo_line_of(const storage::CopFile& COP, int line) {
  return values::substring(COP.MEMO.view(), (line - 1) * kMemoLineWidth + 1, kMemoLineWidth);
}

// One print run: the working data, the layout over it and the report being printed. A run for the report
// command collects the report instead (no confirmation, no keyboard, nothing printed).
class PrintRun {
 public:
  PrintRun(program::Program& p, ReportKind kind, CollectedReport* collected = nullptr)
      : p_(p),
        kind_(kind),
        layout_(layout_of(kind, p, data_)),
        report_(p.printer, layout_.report, data_.counters),
        collected_(collected) {}

  void run();

 private:
  void find_next_match();
  bool check_keyboard();
  int last_memo_line() const;
  void take_today() { data_.today.set(values::today(p_.clock)); }
  void finish();

  program::Program& p_;
  const ReportKind kind_;
  RunData data_;
  const Layout layout_;
  Report report_;
  CollectedReport* collected_;
  values::String<30> start_client_;
  bool done_ = false;
};

void PrintRun::run() {
  storage::CopFile& COP = p_.COP;
  done_ = false;
  if (collected_ == nullptr) {
    CONFIRM_PRT(p_);
    if (p_.ui.last_key() == key::kEsc) return;
    p_.display.flush();  // the confirmation gone from the terminal while the report runs
    p_.printer.set_job_info(job_info(kind_, p_));
  }

  start_client_ = p_.last_client;
  // The lowest values with the start client: the key value of the start client's earliest needed-by date.
  COP.clear();
  COP.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  COP.CLIENT = start_client_;

  // A carriage return of its own before the report. When the printer cannot take even that and the user
  // gives up, nothing is printed.
  if (collected_ != nullptr) {
    collected_->lead = kCarriageReturn;
  } else if (print_alone(p_.printer, kCarriageReturn) != 0) {
    p_.ui.beep();
    return;
  }

  SET(COP.CLIENTKEY, COP.CLIENTKEY);
  find_next_match();
  take_today();
  report_.open();

  while (!done_) {
    p_.display.check_break();
    report_.print(layout_.copy_block);
    if (collected_ != nullptr) ++collected_->copies;
    if (!check_keyboard()) return finish();
    const int last = last_memo_line();
    for (int line = 2; line <= last; ++line) {
      data_.memo_line.assign(memo_line_of(COP, line));
      report_.print(layout_.memo_line);
      if (!check_keyboard()) return finish();
    }
    if (!check_keyboard()) return finish();
    report_.send(kCarriageReturn);
    find_next_match();
    take_today();
  }
  report_.send(kCarriageReturn);
  check_keyboard();
  finish();
}

// Reads on in COP:CLIENTKEY order to the next copy of the start client with the chosen needed-by date (and,
// in the co-op affidavit, the co-op flag); past the start client's copies or at the end of the file the run
// is done.
void PrintRun::find_next_match() {
  storage::CopFile& COP = p_.COP;
  while (!AT_EOF(COP)) {
    p_.display.check_break();
    NEXT(COP);
    if (p_.error_code() != 0) break;
    if (COP.CLIENT.view() != start_client_.view()) {
      done_ = true;
      COP.CLIENT = start_client_;
      return;
    }
    data_.cassette_note.assign(is_yes(COP.CASSETTE) ? kCassetteNeeded : "");
    data_.coop_note.assign(is_yes(COP.COOP) ? kCoopAd : "");
    const bool wanted = COP.CLIENT.view() == p_.last_client.view() &&
                        COP.NEEDEDBY.get() == p_.last_needed_date.get() &&
                        (kind_ != ReportKind::kCoopAffidavit || is_yes(COP.COOP));
    if (wanted) return;
  }
  done_ = true;
}

// Keys typed while printing are read and dropped; false for Ctrl-Esc, which stops the run.
bool PrintRun::check_keyboard() {
  if (collected_ != nullptr) return true;
  while (p_.display.peek_key() != 0) {
    if (p_.display.read_key() == key::kCtrlEsc) return false;
  }
  return true;
}

// The highest memo line from 20 down to 2 that is not blank; 1 when lines 2-20 are all blank.
int PrintRun::last_memo_line() const {
  for (int line = kMemoLines; line >= 2; --line) {
    if (!values::all_blank(memo_line_of(p_.COP, line))) return line;
  }
  return 1;
}

// Closes the report: the page is run out and the pages go to the printer. When the user gave up at the
// critical-error prompt, the beep says that the report was not printed.
void PrintRun::finish() {
  if (collected_ != nullptr) {
    collected_->job = report_.close_unprinted();
    return;
  }
  if (report_.close() != 0) p_.ui.beep();
}

void print_report(program::Program& p, ReportKind kind) {
  PrintRun run(p, kind);
  run.run();
}

}  // namespace

platform::PrintJobInfo job_info(ReportKind kind, const program::Program& p) {
  platform::PrintJobInfo info;
  const values::Date needed = values::date_of(p.last_needed_date.get());
  char iso[48] = "";
  char us[48] = "";
  if (p.last_needed_date.get() != 0) {
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", needed.year, needed.month, needed.day);
    std::snprintf(us, sizeof us, "%02d/%02d/%04d", needed.month, needed.day, needed.year);
  }
  info.report = std::string(report_name(kind));
  info.client = platform::cp437_to_utf8(values::clip(p.last_client.view()));
  info.needed = iso;
  info.title = std::string(report_title(kind)) + " " + info.client + " " + us;
  return info;
}

CollectedReport collect_report(program::Program& p, ReportKind kind) {
  CollectedReport collected;
  PrintRun run(p, kind, &collected);
  run.run();
  return collected;
}

void PROD_REP(program::Program& p) {
  print_report(p, ReportKind::kProductionOrder);
}

void AFF_REP(program::Program& p) {
  print_report(p, ReportKind::kAffidavit);
}

void COOP_REP(program::Program& p) {
  print_report(p, ReportKind::kCoopAffidavit);
}

}  // namespace quillard::reports
