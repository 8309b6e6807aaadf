/*
 * Prints one report from command-line arguments, with no screen and no keyboard. The arguments are
 * first parsed into a request, so a usage error ends the run before any file is opened. The
 * request then fills the program fields that the Reports prompt would fill, and the report is
 * collected from the opened data files in memory. Printing starts only after collecting has
 * succeeded and found at least one copy. Failures go to the error stream, and each outcome has its
 * own exit code.
 */
#include "admin/report_command.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ostream>

#include "admin/files.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/critical_error.h"
#include "platform/headless_console.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "program/program.h"
#include "reports/collect.h"
#include "screen/editors.h"
#include "storage/storage.h"
#include "values/dates.h"

namespace quillard::admin {

namespace {

using reports::ReportKind;

// What parse makes of the arguments. An empty printer means that no output option was given, and
// the setting of the context applies.
struct ReportRequest {
  ReportKind kind = ReportKind::kProductionOrder;
  std::string client;  // code page 437, as the company field holds it
  std::int32_t needed = 0;
  // The date as it was typed, kept for the message that no copy matched.
  std::string needed_text;
  std::optional<platform::PrinterSetting> printer;
};

// The word must equal the report's own name exactly, case included: "Single" is not "single".
std::optional<ReportKind> kind_named(const std::string& word) {
  for (ReportKind kind : {ReportKind::kProductionOrder, ReportKind::kAffidavit, ReportKind::kCoopAffidavit})
    if (word == reports::report_name(kind)) return kind;
  return std::nullopt;
}

// The width of the prompt's company field (the last client).
constexpr std::size_t kCompanyWidth = 30;

// The client as the company field takes it: upper case, left-justified, cut to its 30 characters.
std::string as_company_field(const std::string& utf8) {
  // Converted before anything is cut, because code page 437 has one byte per character: the limit
  // of 30 then counts characters, and no UTF-8 sequence is split.
  std::string text = platform::utf8_to_cp437(utf8);
  for (char& c : text)
    c = screen::edit::upper(c);
  // For a blank or empty name find_first_not_of gives npos, which min turns into the length, so
  // the whole text goes. Blanks are dropped before the cut so that they take up none of the 30
  // places.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  if (text.size() > kCompanyWidth) text.resize(kCompanyWidth);
  return text;
}

// True only when the whole text is a number: "12a" stops from_chars before the end and is refused.
// Four characters at most keep the value far inside an int.
bool number(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// MM/DD/YYYY (the month and day of one or two digits; a two-digit year is taken as the date fields take it).
std::optional<std::int32_t> parse_date(const std::string& text, platform::Clock& clock) {
  const std::size_t a = text.find('/');
  // Without a first slash, b becomes npos too, so the one test below covers both. A third slash
  // stays in the year text, where number refuses it.
  const std::size_t b = a == std::string::npos ? a : text.find('/', a + 1);
  if (b == std::string::npos) return std::nullopt;
  int month = 0, day = 0, year = 0;
  const std::string_view t(text);
  const std::string_view year_text = t.substr(b + 1);
  // For "3/15/2024" a is 1 and b is 4: the month has 1 character, the day 4 - 1 - 1 = 2 and the
  // year 4.
  if (a < 1 || a > 2 || b - a - 1 < 1 || b - a - 1 > 2 || !number(t.substr(0, a), month) ||
      !number(t.substr(a + 1, b - a - 1), day) || (year_text.size() != 2 && year_text.size() != 4) ||
      !number(year_text, year))
    return std::nullopt;
  // The full year must be known before the day is checked, since the length of February depends on
  // it.
  if (year_text.size() == 2) year = values::expand_two_digit_year(year, values::two_digit_year_base(clock));
  // The month is tested first, so month_length is asked only about months 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > values::month_length(month, year)) return std::nullopt;
  const std::int32_t n = values::day_number(month, day, year);
  if (!values::valid_day_number(n)) return std::nullopt;
  return n;
}

// Stops at the first problem, with the reason in `error` and no request returned. Options may come
// in any order; a repeated --client or --needed replaces the earlier one.
std::optional<ReportRequest> parse(const std::vector<std::string>& args, platform::Clock& clock,
                                   std::string& error) {
  ReportRequest request;
  if (args.size() < 2) {
    error = "report: which report? single, affidavit or coop";
    return std::nullopt;
  }
  const std::optional<ReportKind> kind = kind_named(args[1]);
  if (!kind) {
    error = "report: \"" + args[1] + "\" is not single, affidavit or coop";
    return std::nullopt;
  }
  request.kind = *kind;
  // Flags rather than a look at the values: --client "" counts as given, though it leaves the
  // client empty.
  bool have_client = false;
  bool have_needed = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool takes_value =
        option == "--client" || option == "--needed" || option == "--output" || option == "--printer";
    // Checked once here, so that args[++i] in the branches below stays in range. The next word is
    // taken as the value even if it begins with dashes.
    if (takes_value && i + 1 >= args.size()) {
      error = "report: " + option + " needs a value";
      return std::nullopt;
    }
    if (option == "--client") {
      request.client = as_company_field(args[++i]);
      have_client = true;
    } else if (option == "--needed") {
      const std::optional<std::int32_t> day = parse_date(args[++i], clock);
      if (!day) {
        error = "report: \"" + args[i] + "\" is not a date MM/DD/YYYY";
        return std::nullopt;
      }
      request.needed = *day;
      request.needed_text = args[i];
      have_needed = true;
    } else if (option == "--output" || option == "--printer" || option == "--text") {
      // The setting itself marks that an output was chosen, so a second --output is refused as
      // well as a mix of options.
      if (request.printer) {
        error = "report: --output, --printer and --text go one at a time";
        return std::nullopt;
      }
      platform::PrinterSetting setting;
      if (option == "--output") {
        setting.kind = platform::PrinterSetting::Kind::kPdfFile;
        setting.target = args[++i];
      } else if (option == "--printer") {
        setting = platform::PrinterSetting::parse(args[++i]);
        if (!setting.problem.empty()) {
          error = "report: --printer " + args[i] + ": " + setting.problem;
          return std::nullopt;
        }
      } else {
        setting.kind = platform::PrinterSetting::Kind::kStandardOutput;
        setting.target.clear();
      }
      request.printer = setting;
    } else {
      error = "report: unknown option \"" + option + "\"";
      return std::nullopt;
    }
  }
  if (!have_client || !have_needed) {
    error = "report: --client and --needed are both needed";
    return std::nullopt;
  }
  return request;
}

// Answers Fail to every printer error while it lives: no one is there to be asked.
class FailPrinterErrors {
 public:
  // Setting the handler hands back the one before it, which the destructor puts back. Copying is
  // deleted because a copy would restore it a second time.
  FailPrinterErrors()
      : previous_(platform::set_critical_error_handler(
            [](const platform::CriticalError&) { return platform::CriticalAction::kFail; })) {}
  ~FailPrinterErrors() { platform::set_critical_error_handler(std::move(previous_)); }
  FailPrinterErrors(const FailPrinterErrors&) = delete;
  FailPrinterErrors& operator=(const FailPrinterErrors&) = delete;

 private:
  platform::CriticalErrorHandler previous_;
};

// The failures logged since `from`, each on a line of its own.
void say_failures(std::ostream& err, std::size_t from) {
  const std::vector<std::string> failures = platform::logged_this_run();
  for (std::size_t i = from; i < failures.size(); ++i)
    err << "quillard: " << failures[i] << '\n';
}

}  // namespace

std::string report_usage() {
  return "usage: quillard report single|affidavit|coop --client NAME --needed MM/DD/YYYY\n"
         "                      [--output FILE.pdf | --printer SETTING | --text]\n"
         "  prints the production order (single), the affidavit or the co-op affidavit of the client's "
         "copies\n"
         "  needed by that date, as the Reports menu does: to FILE.pdf, to the printer SETTING (as\n"
         "  QUILLARD_PRINTER names one), as the printer's own bytes on standard output (--text), or to\n"
         "  QUILLARD_PRINTER.\n"
         "  Exit codes: 0 printed, 1 no copy of the client with that date (nothing printed), 2 usage,\n"
         "  3 the files could not be read or the report could not be printed, 255 halted on a damaged "
         "file.\n";
}

namespace {

// COPY.DAT and STATION.DAT, opened as a station opens them; false, said why, when one cannot be read. A halt
// on the way is raised again, for the caller's without_halting.
bool open_report_files(program::Program& p, std::ostream& err) {
  for (storage::File* file : {static_cast<storage::File*>(&p.COP), static_cast<storage::File*>(&p.STA)}) {
    std::optional<admin::Halt> open_halt;
    const int opened = admin::open_as_station(*file, false, false, open_halt);
    // open_as_station hands a halt back instead of raising it, so it is raised here, before the
    // return code is looked at.
    if (open_halt) platform::run_time_error(open_halt->code, open_halt->place, open_halt->os_error);
    // A file that could only be opened read-only counts as opened.
    if (opened != 0 && opened != platform::kFileOpenedReadOnly) {
      err << "quillard: " << file->decl().name << ": " << platform::error_text(opened) << " (" << opened
          << ")\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int run_report_command(const std::vector<std::string>& args, ReportCommandContext& context,
                       std::ostream& out) {
  // Only `report --help` alone is answered here, on `out` with success. With further arguments,
  // --help is parsed as a report name and refused.
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    out << report_usage();
    return kExitDone;
  }
  std::string error;
  const std::optional<ReportRequest> request = parse(args, context.clock, error);
  if (!request) {
    context.err << "quillard: " << error << '\n' << report_usage();
    return kExitUsage;
  }
  // Counted before the program is built, so that say_failures leaves out what was logged earlier.
  const std::size_t logged_before = platform::logged_this_run().size();

  // The print run is the program's own, on a console without a terminal: there is no screen and no key.
  platform::FakeClock keys_clock;
  platform::HeadlessConsole console(keys_clock);
  platform::Settings settings;
  program::ProgramOptions options;
  options.directory = context.folder;
  options.printer = request->printer.value_or(context.printer);
  options.page = context.page;
  // parse has already refused a bad --printer, so a problem found here is reported as one of
  // QUILLARD_PRINTER.
  if (!options.printer.problem.empty()) {
    context.err << "quillard: QUILLARD_PRINTER: " << options.printer.problem << '\n';
    return kExitUsage;
  }
  program::Program p(console, context.clock, context.fs, settings, std::move(options));
  // Declared after the program, so it goes first: the earlier handler is back before the program
  // is destroyed. Until then it covers collecting and printing alike.
  FailPrinterErrors no_prompt;

  // The lambda returns nothing, so a failed opening gets out through this variable; a halt comes
  // back as the result of without_halting.
  int code = kExitDone;
  reports::CollectedReport report;
  std::optional<admin::Halt> halt = admin::without_halting([&] {
    if (!open_report_files(p, context.err)) {
      code = kExitFailed;
      return;
    }
    // The station record, as the main menu reads it; a folder without one prints blanks there.
    storage::GET(p.STA, 1);
    if (p.error_code() != 0) p.STA.clear();
    // These two fields stand in for the prompt's answers and must be set before the report is
    // collected.
    p.last_client.assign(request->client);
    p.last_needed_date.set(request->needed);
    report = reports::collect_report(p, request->kind);
  });
  if (halt) {
    context.err << "quillard: " << admin::halt_text(*halt, "COPY.DAT") << '\n';
    return kExitHalt;
  }
  // open_report_files has already said why.
  if (code != kExitDone) return code;
  // Nothing has been sent to the printer yet, so leaving here prints nothing at all.
  if (report.copies == 0) {
    context.err << "quillard: no copy of \"" << platform::cp437_to_utf8(request->client) << "\" is needed by "
                << request->needed_text << "; nothing printed\n";
    return kExitNotDone;
  }
  p.printer.set_job_info(reports::job_info(request->kind, p));
  // The lead goes before the job, and if it fails the job is not tried.
  int result = reports::print_alone(p.printer, report.lead);
  if (result == 0) result = reports::print_alone(p.printer, report.job);
  if (result != 0) {
    say_failures(context.err, logged_before);
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace quillard::admin
