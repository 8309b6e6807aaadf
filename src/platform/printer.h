#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace quillard::platform {

// Where the printer device sends the reports: a file, to which every report is appended, or a command that
// gets each report on its standard input (`|lp`, `|lpr -P front`).
struct PrinterSetting {
  enum class Kind { kFile, kCommand };
  Kind kind = Kind::kFile;
  std::string target = "PRINTER.TXT";  // the file's path, or the command line for /bin/sh -c

  // QUILLARD_PRINTER: a path (appended to), or `|command`; unset or empty: PRINTER.TXT in the current folder.
  using Lookup = std::function<const char*(const char* name)>;
  static PrinterSetting from_environment(const Lookup& lookup = {});
  // The setting a value of QUILLARD_PRINTER stands for.
  static PrinterSetting parse(std::string_view value);
};

// The DOS printer device. A report opens a print job, writes its bytes exactly as they are to be printed
// (line ends included) and closes the job. A file takes every write at its end as it comes; a command is run
// once per job when the job is closed, with the job's bytes on its standard input and its output thrown away
// (it must not write on the program's screen). A job that holds nothing but carriage returns is not sent to a
// command: its bytes go in front of the next job, so that a lone carriage return does not print a page.
//
// When the output cannot be made, the critical-error prompt asks the user (platform::critical_error, a device
// error of the printer): Retry tries again, Ignore goes on as if it had worked, Fail returns the error to the
// caller, Abort ends the program. Results are 0 or a DOS error number.
class Printer {
 public:
  Printer(FileSystem& fs, PrinterSetting setting) : fs_(fs), setting_(std::move(setting)) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  const PrinterSetting& setting() const { return setting_; }

  // Starts a print job (for a file: opens it, created when missing).
  int open();
  // Prints `bytes`; opens a job first when none is open.
  int write(std::string_view bytes);
  // Ends the job (for a command: runs it with the job's bytes).
  int close();
  bool is_open() const { return open_; }

 private:
  int open_file();
  int append(std::string_view bytes);
  int run_command();
  void close_file();

  FileSystem& fs_;
  PrinterSetting setting_;
  bool open_ = false;
  int fd_ = -1;          // the open file, -1 when none (or when its opening was ignored)
  std::string job_;      // a command's job, sent when it is closed
  std::string carried_;  // carriage returns held back for the next job of a command
};

// Runs `command` through /bin/sh -c in the current folder with `input` on its standard input and its standard
// output and error thrown away. 0 when it ran and exited with status 0, else a negative errno (-EIO for a
// command that failed).
int run_with_input(const std::string& command, std::string_view input);

}  // namespace quillard::platform
