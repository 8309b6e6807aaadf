#pragma once

// The screen engine over the headless console, for the screen tests.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/headless_console.h"
#include "platform/keys.h"
#include "platform/settings.h"
#include "screen/display.h"
#include "screen/ui.h"

namespace quillard::screen::testing {

namespace key = platform::key;

struct Harness {
  Harness() : display(console, clock, settings), ui(display) {}

  // Runs `work` until it returns or the script runs out while it waits for a key; true when it returned.
  bool run(const std::function<void()>& work) {
    try {
      work();
      return true;
    } catch (const platform::ScriptEnded&) {
      return false;
    }
  }

  // Field entry until the script is used up; the field it returned, or nullopt when it was still waiting.
  std::optional<int> entry() {
    std::optional<int> field;
    run([&] { field = ui.field_entry(); });
    return field;
  }

  std::string text(int row, int col, int length) const { return console.text(row, col, length); }
  std::uint8_t attr(int row, int col) const { return console.attr(row, col); }
  // The attribute the terminal was last sent for a cell (what the user saw while the program waited).
  std::uint8_t shown_attr(int row, int col) const { return console.shown().at(row, col).attr; }

  platform::FakeClock clock;
  platform::HeadlessConsole console{clock};
  platform::Settings settings;
  Display display;
  Ui ui;
};

// Catches the run-time error that a piece of work raises: its code, or nullopt when it raised none.
inline std::optional<int> run_time_error_of(const std::function<void()>& work) {
  std::optional<int> code;
  platform::HaltHandler previous =
      platform::set_halt_handler([&](int c, const std::string&, int) { code = c; });
  try {
    work();
  } catch (const platform::ProgramExit&) {
  }
  platform::set_halt_handler(previous);
  return code;
}

}  // namespace quillard::screen::testing
