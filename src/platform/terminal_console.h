#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/renderer.h"
#include "platform/settings.h"
#include "platform/terminal_modes.h"
#include "platform/terminal_reader.h"

namespace quillard::platform {

// The console on a real terminal. At start it asks the terminal which of the modes the program changes it has
// and uses (terminal_queries); while the console exists the terminal is in raw mode on its alternate screen,
// with the application keypad and modified-key reports switched on where the terminal has them; everything
// is given back as the terminal had it when the console is destroyed, around outside programs
// (suspend/resume), on SIGTERM and SIGHUP (which end the program through exit_program), on SIGTSTP (and taken
// again on SIGCONT) and on the fatal signals. The terminal is read whenever input is waiting, and keys are
// decoded by when their bytes arrived (TerminalReader, KeyDecoder). A terminal smaller than 80x25 is asked to
// grow where it answers such requests; a larger one shows the screen centred. Input still pending at the end
// is drained so that nothing leaks into the shell. Only one can exist at a time.
class TerminalConsole final : public Console {
 public:
  struct Options {
    RenderOptions render;
    int esc_wait_ms = 30;
    DecoderOptions keys;
    CharMap chars = CharMap::utf8();
    // What terminfo says; with answers_queries the terminal is asked for its modes (and may be asked to
    // resize), waiting at most answer_wait_ms for the answers.
    TerminalCaps caps;
    int answer_wait_ms = 500;
  };

  // Opens the controlling terminal (/dev/tty), with what the locale, terminfo and the settings say. Null,
  // with the reason in `error`, when there is none or it cannot show the program.
  static std::unique_ptr<TerminalConsole> open(const Settings& settings, std::string& error);
  // The options for the terminal TERM names, in the locale's character set, with the settings.
  static Options options_for(const Settings& settings, const TerminalCaps& caps);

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

  // How colours are sent (kNone: the terminal has none).
  ColourDepth colour_depth() const { return options_.render.depth; }

  // What the terminal answered at start, and what the console sends to take it and give it back.
  const TerminalReport& report() const { return report_; }
  const TerminalSetup& setup() const { return setup_; }

  // Bytes written to the terminal so far, and by the last flush.
  std::size_t bytes_sent() const { return bytes_sent_; }
  std::size_t last_flush_bytes() const { return last_flush_bytes_; }

 private:
  void drain_terminal() override;
  void ask_terminal();
  void ask_to_resize();
  void read_size();
  void collect();  // takes what the reader has read into the key decoder
  void write_all(const std::string& bytes);
  void show_too_small();
  [[noreturn]] void hang_up();

  int in_fd_;
  int out_fd_;
  bool owns_fds_ = false;
  int in_flags_ = -1;
  CellBuffer blank_;  // what a blanked display shows
  Options options_;
  TerminalReport report_;
  TerminalSetup setup_;
  Renderer renderer_;
  TerminalReader reader_;
  int rows_ = 0;
  int columns_ = 0;
  bool too_small_ = false;
  bool message_shown_ = false;
  bool suspended_ = false;
  std::size_t bytes_sent_ = 0;
  std::size_t last_flush_bytes_ = 0;
};

}  // namespace quillard::platform
