#include "screen/critical_error_prompt.h"

#include <cctype>
#include <vector>

#include "platform/colour.h"
#include "platform/error_codes.h"
#include "platform/keys.h"
#include "screen/system_box.h"

namespace quillard::screen {

namespace {

using platform::CriticalAction;
using platform::CriticalFault;
namespace text = critical_text;

constexpr int kFatRow = 8;
constexpr int kWhereRow = 9;
constexpr int kWhatRow = 10;

struct Choice {
  char letter;
  std::string_view text;
  CriticalAction action;
};

}  // namespace

std::string critical_where(const platform::CriticalError& error) {
  if (error.disk) {
    return std::string(text::kErrorOnDisk) + error.drive + ":" + std::string(text::kDuring) +
           std::string(error.writing ? text::kWrite : text::kRead);
  }
  return std::string(text::kErrorOn) + (error.device.empty() ? std::string("PRN") : error.device);
}

std::string_view critical_what(const platform::CriticalError& error) {
  switch (error.fault) {
    case CriticalFault::kWriteProtected:
      return text::kWriteProtected;
    case CriticalFault::kNotReady:
      return error.printer ? text::kPrinterOffLine : text::kNotReady;
    case CriticalFault::kCrcError:
      return text::kCrcError;
    case CriticalFault::kSectorNotFound:
      return text::kSectorNotFound;
    case CriticalFault::kOutOfPaper:
      return text::kOutOfPaper;
    case CriticalFault::kAllocationTable:
      return text::kMemoryImageCorrupt;
    case CriticalFault::kGeneralFailure:
      break;
  }
  return text::kGeneralFailure;
}

CriticalAction CriticalErrorPrompt::ask(const platform::CriticalError& error) {
  platform::Console& console = display_.console();
  console.set_blanked(false);
  const platform::CursorState cursor = console.cursor();
  SavedArea saved(display_, kRow, kCol, kRows, kCols);
  const std::uint8_t colour = platform::attr::kWhiteOnRed;
  draw_system_box(display_, kRow, kCol, kRows, kCols, colour);
  if (error.fault == CriticalFault::kAllocationTable)
    put_text(display_, kFatRow, kTextCol, text::kAllocationTable, colour);
  put_text(display_, kWhereRow, kTextCol, critical_where(error), colour);
  put_text(display_, kWhatRow, kTextCol, critical_what(error), colour);
  put_text(display_, kActionRow, kTextCol, text::kAction, colour);

  std::vector<Choice> choices = {{'R', text::kRetry, CriticalAction::kRetry},
                                 {'A', text::kAbort, CriticalAction::kAbort}};
  if (!error.disk) {
    choices.push_back({'F', text::kFail, CriticalAction::kFail});
    choices.push_back({'I', text::kIgnore, CriticalAction::kIgnore});
  }
  for (std::size_t i = 0; i < choices.size(); ++i) {
    int row = kActionRow + static_cast<int>(i);
    put_text(display_, row, kChoiceCol, choices[i].text, colour);
    // The letter between the parentheses blinks.
    display_.put(row, kChoiceCol + 1, static_cast<std::uint8_t>(choices[i].letter),
                 static_cast<std::uint8_t>(colour | platform::kBlinkBit));
  }
  display_.hide_cursor();

  const Choice* chosen = nullptr;
  while (chosen == nullptr) {
    int k = read_plain_key(display_);
    if (!platform::key::is_character(k) || k > 127 || !std::isalpha(k)) continue;
    char letter = static_cast<char>(std::toupper(k));
    for (const Choice& c : choices) {
      if (c.letter == letter) chosen = &c;
    }
    if (chosen == nullptr && letter != 'F' && letter != 'I') display_.beep();
  }
  // The chosen line after "Action:", for the moment before the box goes.
  int after = kTextCol + static_cast<int>(text::kAction.size()) + 1;
  for (int r = kActionRow; r < kActionRow + static_cast<int>(choices.size()); ++r)
    put_text(display_, r, after, std::string(static_cast<std::size_t>(kCol + kCols - 1 - after), ' '),
             colour);
  put_text(display_, kActionRow, after, chosen->text, colour);
  display_.flush();
  saved.restore();
  console.set_cursor(cursor);
  if (chosen->action == CriticalAction::kAbort && on_abort_) on_abort_(platform::kCriticalErrorAbort);
  return chosen->action;
}

void CriticalErrorPrompt::install() {
  previous_ = platform::set_critical_error_handler(
      [this](const platform::CriticalError& error) { return ask(error); });
  installed_ = true;
}

CriticalErrorPrompt::~CriticalErrorPrompt() {
  if (installed_) platform::set_critical_error_handler(std::move(previous_));
}

}  // namespace quillard::screen
