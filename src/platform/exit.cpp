#include "platform/exit.h"

#include <cstdio>
#include <utility>

namespace quillard::platform {

namespace {

// The halt handler is process-wide by nature: a run-time error can arise below any object that could carry it.
HaltHandler& halt_handler() {
  static HaltHandler handler;
  return handler;
}

}  // namespace

void exit_program(int code) { throw ProgramExit{code}; }

void run_time_error(int code, const std::string& place, int os_error) {
  constexpr int kRunTimeHaltExit = 255;
  if (HaltHandler handler = halt_handler()) {
    handler(code, place, os_error);
  } else {
    std::fprintf(stderr, "Program Halt: %s\nERROR CODE:%d\nDOS ERROR :%d\n", place.c_str(), code, os_error);
  }
  exit_program(kRunTimeHaltExit);
}

HaltHandler set_halt_handler(HaltHandler handler) { return std::exchange(halt_handler(), std::move(handler)); }

}  // namespace quillard::platform
