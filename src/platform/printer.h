#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/page_writer.h"

namespace quillard::platform {

// Where the printer device sends the reports (QUILLARD_PRINTER, docs/SETTINGS.md):
//
//   cups, cups:QUEUE   each report one PDF job through CUPS (`lp`), to the default queue or to QUEUE
//   pdf:DIR            each report a PDF file of its own in DIR
//   text:FILE          each report appended to FILE as UTF-8 text, a form feed after every page
//   |text:COMMAND      each report given to COMMAND (/bin/sh -c) as that UTF-8 text
//   FILE               each report appended to FILE as it is printed: code page 437, line feeds and carriage
//                      returns, for a dot-matrix printer (the default, PRINTER.TXT)
//   |COMMAND           each report given to COMMAND (/bin/sh -c) as those bytes
//
// The report command adds two of its own: a single PDF file, and standard output.
struct PrinterSetting {
  enum class Kind { kFile, kCommand, kText, kTextCommand, kCups, kPdfFolder, kPdfFile, kStandardOutput };
  Kind kind = Kind::kFile;
  // The file's or folder's path, the command line for /bin/sh -c, or the CUPS queue (empty: the default).
  std::string target = "PRINTER.TXT";
  // Why the value names no printer (a queue name that is not one); empty when it does. A printer with a
  // problem fails every job with it.
  std::string problem{};

  using Lookup = std::function<const char*(const char* name)>;
  // QUILLARD_PRINTER as `lookup` gives it (Settings::from_environment passes the environment); unset or
  // empty: PRINTER.TXT in the current folder.
  static PrinterSetting from_environment(const Lookup& lookup);
  // The setting a value of QUILLARD_PRINTER stands for.
  static PrinterSetting parse(std::string_view value);

  // The setting as it would be written ("cups:front", "|lp", "PRINTER.TXT"): how the log names the printer.
  std::string name() const;
  // True for the kinds whose target is a path (taken from the data folder when relative).
  bool is_path() const;
  // True for the kinds that print PDF pages.
  bool makes_pdf() const;
};

// What a print job is: the report's short name ("single", "affidavit", "coop"), its title, the client and the
// needed-by date (YYYY-MM-DD). They name the PDF file of `pdf:DIR` and the CUPS job.
struct PrintJobInfo {
  std::string report = "report";
  std::string title = "Quillard report";
  std::string client{};
  std::string needed{};
};

// The DOS printer device. A report opens a print job, writes its bytes exactly as they are to be printed
// (line ends included) and closes the job. A file (and standard output) takes every write at its end as it
// comes; every other kind collects the job and sends it when the job is closed: a command gets the job's
// bytes on its standard input with its output kept for the log (it must not write on the program's screen),
// the text kinds get the pages as UTF-8, and the PDF kinds the pages laid out by the page writer. A job that
// holds nothing but carriage returns is not sent: its bytes go in front of the next job, so that a lone
// carriage return does not print a page.
//
// When the output cannot be made, the cause goes to the failure log (platform/log.h) and the critical-error
// prompt asks the user (platform::critical_error, a device error of the printer): Retry tries again, Ignore
// goes on as if it had worked, Fail returns the error to the caller, Abort ends the program. A job that CUPS
// accepted is logged with its job id, a PDF file written with its name. Results are 0 or a DOS error number.
class Printer {
 public:
  Printer(FileSystem& fs, PrinterSetting setting, PageSetup page = {})
      : fs_(fs), setting_(std::move(setting)), page_(std::move(page)) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  const PrinterSetting& setting() const { return setting_; }
  const PageSetup& page_setup() const { return page_; }

  // What the jobs from now on are (the PDF file's name, the CUPS job's title).
  void set_job_info(PrintJobInfo info) { info_ = std::move(info); }

  // Starts a print job (for a file: opens it, created when missing).
  int open();
  // Prints `bytes`; opens a job first when none is open.
  int write(std::string_view bytes);
  // Ends the job (for the collecting kinds: sends it).
  int close();
  bool is_open() const { return open_; }

  // Where the last job went: the CUPS job id ("front-12") or the PDF file written; empty for the others.
  const std::string& last_delivery() const { return last_delivery_; }

 private:
  int open_file();
  int append(std::string_view bytes);
  int send_job();
  int deliver(const std::string& job, std::string& reason);
  int deliver_to_cups(const std::string& job, std::string& reason);
  int deliver_to_folder(const std::string& job, std::string& reason);
  int deliver_to_pdf_file(const std::string& job, std::string& reason);
  int write_whole(const std::string& path, const std::string& bytes, std::string& reason);
  bool render(const std::string& job, std::string& pdf, std::string& reason) const;
  void close_file();
  bool collects() const;

  FileSystem& fs_;
  PrinterSetting setting_;
  PageSetup page_;
  PrintJobInfo info_;
  bool open_ = false;
  int fd_ = -1;          // the open file, -1 when none (or when its opening was ignored)
  std::string job_;      // a collected job, sent when it is closed
  std::string carried_;  // carriage returns held back for the next job
  std::string last_delivery_;
};

// What a program run with its input from a string did.
struct PipedRun {
  int error = 0;       // 0, or the errno of what went wrong (ENOENT: the program was not found)
  int status = -1;     // its exit status when it ran (128 + n when signal n ended it)
  std::string output;  // its standard output, and its standard error, each cut at 64 KiB
  std::string errors;
};

// Runs `argv` (argv[0] found along PATH; no shell) in the current folder with `input` on its standard input,
// its standard output and error read into the result.
PipedRun run_piped(const std::vector<std::string>& argv, std::string_view input);

// The file name a PDF of `info` gets in a folder, printed at `when` (local time): <report>-<client>-<needed>-
// <YYYYMMDD-HHMMSS>.pdf, the client in letters, digits and underscores only, so that nothing in it can name
// another folder.
std::string pdf_file_name(const PrintJobInfo& info, std::time_t when);

}  // namespace quillard::platform
