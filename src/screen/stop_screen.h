#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen/display.h"

namespace quillard::screen {

// The program's name and version as the stop and halt screens and the dump file show them.
inline constexpr std::string_view kProgramName = "Quillard";
#ifdef QUILLARD_VERSION
inline constexpr std::string_view kProgramVersion = QUILLARD_VERSION;
#else
inline constexpr std::string_view kProgramVersion = "1.1";
#endif
// "Quillard 1.1".
std::string program_version_text();

inline constexpr std::string_view kStopHeading = "Program Stop  ";
inline constexpr std::string_view kStopPrompt = "Press Esc to quit program, Enter to continue";
inline constexpr std::string_view kNoReasonGiven = "NO REASON GIVEN";
inline constexpr std::string_view kCtrlBreakMessage = "Ctrl-Break";

// The stop screen: a message with the choice to end the program (Esc, Ctrl-Esc, Ctrl-Q: exit code 0, the
// files closed as the stack unwinds) or to go on (Enter, Ctrl-Enter: the screen is restored exactly and the
// caller goes on where it was). Installed as the display's break handler, it is what Ctrl-Break shows at the
// next decision.
class StopScreen {
 public:
  explicit StopScreen(Display& display, std::string version_text = program_version_text());

  // `stop`: the message in single quotes, or "NO REASON GIVEN" without quotes when there is none (or it is
  // blank). Returns when the user continues.
  void stop(std::optional<std::string_view> message = {});
  // Ctrl-Break found set at a decision: the stop screen with "Ctrl-Break". A Ctrl-Break while the stop screen
  // is up is dropped.
  void ctrl_break();
  // Makes ctrl_break the display's break handler.
  void install();
  bool active() const { return active_; }

  // The stop screen's box: 7 rows by 50 columns at row 10, column 16, white on red.
  static constexpr int kRow = 10;
  static constexpr int kCol = 16;
  static constexpr int kRows = 7;
  static constexpr int kCols = 50;
  static constexpr int kMessageRow = 13;
  static constexpr int kPromptRow = 15;
  static constexpr std::size_t kLongestMessage = 46;

 private:
  void run(const std::string& text);

  Display& display_;
  std::string version_text_;
  bool active_ = false;
};

}  // namespace quillard::screen
