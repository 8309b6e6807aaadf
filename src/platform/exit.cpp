#include "platform/exit.h"

#include <cstdio>
#include <utility>

#include "platform/log.h"

namespace quillard::platform {

namespace {

// The halt handler is process-wide by nature: a run-time error can arise below any object that could carry it.
HaltHandler& halt_handler() {
  static HaltHandler handler;
  return handler;
}

SystemCause& current_cause() {
  static SystemCause cause;
  return cause;
}

}  // namespace

void exit_program(int code) { throw ProgramExit{code}; }

void run_time_error(int code, const std::string& place, int os_error, const SystemCause& cause) {
  constexpr int kRunTimeHaltExit = 255;
  if (cause.err != 0 && !cause.logged) log_file_failure(cause.file, cause.err);
  // The cause is there for the handler to read, and only while it runs, however it ends.
  struct Current {
    explicit Current(const SystemCause& c) { current_cause() = c; }
    ~Current() { current_cause() = {}; }
  } current(cause);
  if (HaltHandler handler = halt_handler()) {
    handler(code, place, os_error);
  } else {
    std::fprintf(stderr, "Program Halt: %s\nERROR CODE:%d\nDOS ERROR :%d\n", place.c_str(), code, os_error);
    if (cause.err != 0) std::fprintf(stderr, "%s\n", file_failure_text(cause.file, cause.err).c_str());
  }
  exit_program(kRunTimeHaltExit);
}

const SystemCause& halt_cause() { return current_cause(); }

HaltHandler set_halt_handler(HaltHandler handler) { return std::exchange(halt_handler(), std::move(handler)); }

}  // namespace quillard::platform
