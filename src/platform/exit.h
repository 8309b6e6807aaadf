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

// A run-time error that ends the program: `code` is the error code, `place` the text that names where it happened
// (a file's full name or the operation's own text), `os_error` the operating system's error (DOS numbering).
// The handler that is installed shows the halt screen and writes the dump file; without one the report goes to
// standard error. Either way the program ends with exit code 255.
using HaltHandler = std::function<void(int code, const std::string& place, int os_error)>;

[[noreturn]] void run_time_error(int code, const std::string& place, int os_error = 0);

// Installs the handler for run_time_error and returns the one it replaces.
HaltHandler set_halt_handler(HaltHandler handler);

}  // namespace quillard::platform
