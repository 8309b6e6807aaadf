#pragma once

#include <functional>
#include <string>

namespace quillard::platform {

// The program's one way out. exit_program throws it; main (or a test) catches it and ends with its code, so that
// every way out unwinds and every file is closed with its holds and locks released.
struct ProgramExit {
  int code = 0;
};

[[noreturn]] void exit_program(int code);

// The system's own reason behind an error that a failed system call caused: its errno and the file (full
// name) it failed on. The screens show only the program's fixed texts; this is what goes to the log and what
// the admin commands print.
struct SystemCause {
  int err = 0;  // 0: no system call failed
  std::string file;
  bool logged = false;  // already in the log (the critical-error prompt logged it when it asked)
};

// A run-time error that ends the program: `code` is the error code, `place` the text that names where it happened
// (a file's full name or the operation's own text), `os_error` the operating system's error (DOS numbering),
// `cause` the system's reason when a failed system call caused it (it goes to the failure log first). The
// handler that is installed shows the halt screen and writes the dump file; without one the report goes to
// standard error. Either way the program ends with exit code 255.
using HaltHandler = std::function<void(int code, const std::string& place, int os_error)>;

[[noreturn]] void run_time_error(int code, const std::string& place, int os_error = 0,
                                 const SystemCause& cause = {});

// The cause of the run-time error whose handler is running; err 0 when it has none.
const SystemCause& halt_cause();

// Installs the handler for run_time_error and returns the one it replaces.
HaltHandler set_halt_handler(HaltHandler handler);

}  // namespace quillard::platform
