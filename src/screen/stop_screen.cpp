/*
 * Draws a box over the current screen and holds the program there until the user quits or goes on.
 * Both stop() and the break handler end in run(), which saves the cells and cursor, draws, waits
 * for keys and puts everything back. The active_ flag spans that time and keeps a second break
 * from opening another box.
 */
#include "screen/stop_screen.h"

#include "platform/cell_buffer.h"
#include "platform/exit.h"
#include "platform/keys.h"
#include "screen/system_box.h"

namespace quillard::screen {

namespace {

namespace key = platform::key;

// Esc on the stop screen is a normal end of the program.
constexpr int kNormalExit = 0;

}  // namespace

std::string program_version_text() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion);
}

StopScreen::StopScreen(Display& display, std::string version_text)
    : display_(display), version_text_(std::move(version_text)) {}

void StopScreen::install() {
  // The handler holds `this`, so the object must stay in place until the handler is replaced or
  // cleared.
  display_.set_break_handler([this] { ctrl_break(); });
}

void StopScreen::stop(std::optional<std::string_view> message) {
  std::string_view text = message ? trim_blanks(*message) : std::string_view();
  if (text.empty()) {
    run(std::string(kNoReasonGiven));
    return;
  }
  // 44 characters plus two quotes make 46, so the cut in run() cannot take off the closing quote.
  run("'" + std::string(text.substr(0, kLongestMessage - 2)) + "'");
}

void StopScreen::ctrl_break() {
  if (active_) return;
  run(std::string(kCtrlBreakMessage));
}

void StopScreen::run(const std::string& text) {
  active_ = true;
  platform::Console& console = display_.console();
  // On a blanked display read_plain_key would spend the first key on restoring it.
  console.set_blanked(false);
  const platform::CursorState cursor = console.cursor();
  // The cells must be copied before the box is drawn over them.
  SavedArea saved(display_, kRow, kCol, kRows, kCols);
  draw_system_box(display_, kRow, kCol, kRows, kCols, kSystemBoxColour,
                  std::string(kStopHeading) + version_text_);
  std::string_view shown = trim_blanks(text).substr(0, kLongestMessage);
  put_centred(display_, kMessageRow, 1, platform::kScreenColumns, shown, kSystemBoxColour);
  put_centred(display_, kPromptRow, 1, platform::kScreenColumns, kStopPrompt, kSystemBoxColour);
  display_.hide_cursor();
  for (;;) {
    int k;
    try {
      k = read_plain_key(display_);
    } catch (...) {
      // If active_ stayed set, every later Ctrl-Break would be ignored.
      active_ = false;
      throw;
    }
    if (k == key::kEsc || k == key::kCtrlEsc || k == key::kCtrlQ) {
      active_ = false;
      platform::exit_program(kNormalExit);
    }
    if (k == key::kEnter || k == key::kCtrlEnter) break;
    display_.beep();
  }
  saved.restore();
  console.set_cursor(cursor);
  active_ = false;
}

}  // namespace quillard::screen
