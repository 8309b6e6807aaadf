#pragma once

// Outside programs: the program's own commands ("BACK.EXE", "REST.EXE", "CLS") run through the shell with the
// terminal given back while they run, and helper programs (gzip) run without a shell with their output read.

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace quillard::platform {

// The exit status of a command as a shell reports it: its exit code (0-255), 128 + n when signal n ended it,
// kNotRun when it could not be started at all.
constexpr int kNotRun = -1;

// The shell command line that one of the program's commands runs as. The command is a blank-padded text
// ("BACK.EXE    "); the blanks are trimmed. "CLS" (in any case) clears the normal screen of the terminal, as
// the DOS command did, and does nothing when standard output is not a terminal.
std::string shell_command(std::string_view command);

// Runs one of the program's commands through /bin/sh -c in the current folder and waits for it to end, with
// the console suspended meanwhile (normal screen, cooked mode) and taken again afterwards; the next flush
// redraws the whole screen. While it runs the command gets Ctrl-C and Ctrl-\ and the program ignores them, as
// a shell does for its foreground command; Ctrl-Z stops the program with the command. The command is found
// along PATH, never in the data folder. The text is the program's own constant, never anything a user typed.
// Returns the command's exit status (see kNotRun).
int run_command(Console& console, std::string_view command);

// A helper program run without a shell (`argv[0]` found along PATH), its standard output a pipe that the
// caller reads, its standard input the descriptor given (/dev/null without one) and its standard error the
// program's own.
class ChildOutput {
 public:
  ChildOutput() = default;
  ~ChildOutput();  // a child still running is killed and waited for
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // Starts the program; false (with errno's text in `error`) when it could not be started.
  bool start(const std::vector<std::string>& argv, std::string& error, int input_fd = -1);
  // Reads up to `count` bytes of its output: the count read, 0 at the end of the output, a negative errno.
  long read(void* buffer, std::size_t count);
  // Closes the pipe, waits for the program and returns its exit status (see kNotRun).
  int finish();

 private:
  int pid_ = -1;
  int fd_ = -1;
};

}  // namespace quillard::platform
