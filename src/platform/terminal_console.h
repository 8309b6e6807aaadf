#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/renderer.h"
#include "platform/settings.h"

namespace quillard::platform {

// The console on a real terminal. While it exists the terminal is in raw mode on its alternate screen, with
// the application keypad and modified-key reports switched on; everything is undone in reverse order when it
// is destroyed, around outside programs (suspend/resume), on SIGTERM and SIGHUP (which end the program
// through exit_program), on SIGTSTP (and taken again on SIGCONT) and on the fatal signals. Input still
// pending at the end is drained so that nothing leaks into the shell. Only one can exist at a time.
class TerminalConsole final : public Console {
 public:
  struct Options {
    ColourDepth depth = ColourDepth::k16;
    int esc_wait_ms = 30;
    DecoderOptions keys;
  };

  // Opens the controlling terminal (/dev/tty). Null, with the reason in `error`, when there is none.
  static std::unique_ptr<TerminalConsole> open(const Settings& settings, std::string& error);

  // Takes the terminal on `in_fd` (read, made non-blocking) and `out_fd` (written); the console owns neither.
  TerminalConsole(int in_fd, int out_fd, Options options);
  ~TerminalConsole() override;

  void flush() override;
  bool wait_input(std::int64_t timeout_ms) override;
  void check_signals() override;
  void tone(int hz, int hundredths) override;
  void suspend() override;
  void resume() override;

  // The terminal's size as last seen, and whether it is too small for the 80x25 screen (then a message asks
  // for a larger one, and keys are dropped, until it is resized).
  int terminal_rows() const { return rows_; }
  int terminal_columns() const { return columns_; }
  bool too_small() const { return too_small_; }

  // Bytes written to the terminal so far, and by the last flush.
  std::size_t bytes_sent() const { return bytes_sent_; }
  std::size_t last_flush_bytes() const { return last_flush_bytes_; }

 private:
  void drain_terminal() override;
  void read_size();
  bool read_available();  // false at end of input
  void write_all(const std::string& bytes);
  void show_too_small();
  [[noreturn]] void hang_up();

  int in_fd_;
  int out_fd_;
  bool owns_fds_ = false;
  int in_flags_ = -1;
  CellBuffer blank_;  // what a blanked display shows
  Options options_;
  Renderer renderer_;
  int rows_ = 0;
  int columns_ = 0;
  bool too_small_ = false;
  bool message_shown_ = false;
  bool suspended_ = false;
  std::size_t bytes_sent_ = 0;
  std::size_t last_flush_bytes_ = 0;
};

}  // namespace quillard::platform
