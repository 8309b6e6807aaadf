#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillard::platform {

// The failure log, QUILLARD.LOG in the data folder (the current folder): the system's own reason for a failure
// that a screen reports only with the program's fixed texts (a full disk, a refused print job, a folder that
// cannot be written). One line per failure, appended in one write so that stations sharing the folder never mix
// their lines:
//
//     2026-12-24 15:40:01 pid 1234 COPY.MEM: no space left on the device
//
// Every line logged by this process is also kept, so that the program can repeat them on standard error once the
// terminal is given back. Like the run-time error hook, the log is process-wide: a failure can arise below any
// object that could carry it.

// The system's reason for an errno, in lower case ("no space left on the device", "permission denied").
std::string describe_errno(int err);

// Appends "<date> <time> pid <pid> <subject>: <reason>" to QUILLARD.LOG (a log that cannot be written is passed
// over: logging never fails an operation) and keeps the line for logged_this_run(). `folder` is the data
// folder whose log it goes to; empty: the current folder.
void log_failure(std::string_view subject, std::string_view reason, std::string_view folder = {});

// The failure of a system call on a file: the file's name without its folder, and describe_errno(err), in the
// log of the folder the file is in ("COPY.MEM: no space left on the device").
void log_file_failure(std::string_view path, int err);

// "COPY.MEM: no space left on the device": the line log_file_failure writes, without date and process.
std::string file_failure_text(std::string_view path, int err);

// The same for a line that reports no failure (a print job a spooler took, with its job id); it is not kept
// for logged_this_run.
void log_event(std::string_view subject, std::string_view text, std::string_view folder = {});

// The failures logged by this process so far, oldest first, without their date and process.
std::vector<std::string> logged_this_run();

// Forgets the lines kept for logged_this_run (tests).
void clear_logged_this_run();

// The log file's name.
inline constexpr std::string_view kLogFileName = "QUILLARD.LOG";

}  // namespace quillard::platform
