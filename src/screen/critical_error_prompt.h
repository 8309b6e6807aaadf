#pragma once

#include <functional>
#include <string>

#include "platform/critical_error.h"
#include "screen/display.h"

namespace quillard::screen {

// The texts of the critical-error prompt.
namespace critical_text {
inline constexpr std::string_view kErrorOnDisk = "Error on disk ";
inline constexpr std::string_view kDuring = " during ";
inline constexpr std::string_view kRead = "read";
inline constexpr std::string_view kWrite = "write";
inline constexpr std::string_view kErrorOn = "Error on ";
inline constexpr std::string_view kWriteProtected = "Write to write protected disk";
inline constexpr std::string_view kNotReady = "Device not ready";
inline constexpr std::string_view kPrinterOffLine = "Printer off-line";
inline constexpr std::string_view kCrcError = "CRC data error";
inline constexpr std::string_view kSectorNotFound = "Sector not found";
inline constexpr std::string_view kOutOfPaper = "Printer out of paper";
inline constexpr std::string_view kGeneralFailure = "General failure";
inline constexpr std::string_view kAllocationTable = "File allocation table";
inline constexpr std::string_view kMemoryImageCorrupt = "Memory image corrupt";
inline constexpr std::string_view kAction = "Action:";
inline constexpr std::string_view kRetry = "(R)etry  - After correcting error";
inline constexpr std::string_view kAbort = "(A)bort  - End this program!";
inline constexpr std::string_view kFail = "(F)ail   - Return error to program";
inline constexpr std::string_view kIgnore = "(I)gnore - Error is not important";
}  // namespace critical_text

// The first two lines of the prompt for an error: where it happened and what it was.
std::string critical_where(const platform::CriticalError& error);
std::string_view critical_what(const platform::CriticalError& error);

// The critical-error prompt: a box of 10 rows by 55 columns at row 7, column 12 saying where the error
// happened and what it was, with the choices Retry and Abort (and for a device Fail and Ignore), each letter
// blinking. It waits for the letter of an offered choice (either case); another letter beeps, F and I are
// ignored when not offered. Installed as the handler of platform::critical_error.
class CriticalErrorPrompt {
 public:
  explicit CriticalErrorPrompt(Display& display) : display_(display) {}

  // Asks the user. Before Abort is answered, `on_abort` (when set) is told the error code 71, "CRITICAL ERROR
  // ABORT", so that the program's error code holds it; platform::critical_error then ends the program.
  platform::CriticalAction ask(const platform::CriticalError& error);

  void set_on_abort(std::function<void(int code)> on_abort) { on_abort_ = std::move(on_abort); }

  // Makes ask() the handler of platform::critical_error; the handler it replaced is put back when this goes.
  void install();
  ~CriticalErrorPrompt();
  CriticalErrorPrompt(const CriticalErrorPrompt&) = delete;
  CriticalErrorPrompt& operator=(const CriticalErrorPrompt&) = delete;

  static constexpr int kRow = 7;
  static constexpr int kCol = 12;
  static constexpr int kRows = 10;
  static constexpr int kCols = 55;
  static constexpr int kTextCol = 14;
  static constexpr int kChoiceCol = 30;
  static constexpr int kActionRow = 11;

 private:
  Display& display_;
  std::function<void(int)> on_abort_;
  bool installed_ = false;
  platform::CriticalErrorHandler previous_;
};

}  // namespace quillard::screen
