/*
 * Asks the user what to do about a disk or device error, in a box drawn over the current screen,
 * and returns the chosen action to the platform layer. Once installed, the prompt is called as the
 * critical error handler: it saves the screen and cursor, draws the error and the choices that
 * suit it, waits for a letter, and puts everything back before it answers. The list of choices
 * drives both the drawing and the key check, so a letter is accepted only when its line is on the
 * screen.
 */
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

// The prompt's colours.
struct CriticalPromptColours {
  std::uint8_t box = kSystemBoxColour;  // the box and its texts
  // Each choice's letter, blinking.
  std::uint8_t letter = static_cast<std::uint8_t>(kSystemBoxColour | platform::kBlinkBit);
};
constexpr CriticalPromptColours kColours;

// Row 8 is written only for an allocation table fault; rows 9 and 10 are written for every error.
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
  // A device error without a name is shown as PRN.
  return std::string(text::kErrorOn) + (error.device.empty() ? std::string("PRN") : error.device);
}

std::string_view critical_what(const platform::CriticalError& error) {
  switch (error.fault) {
    case CriticalFault::kWriteProtected:
      return text::kWriteProtected;
    case CriticalFault::kNotReady:
      // Only this fault is worded differently for a printer; the others read the same for any
      // device.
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
      // Leaves the switch for the general text below, which also covers a value outside the listed
      // faults.
      break;
  }
  return text::kGeneralFailure;
}

namespace {

using Prompt = CriticalErrorPrompt;

// The choices offered: retry and abort, and for a device fail and ignore as well.
std::vector<Choice> offered_choices(const platform::CriticalError& error) {
  // The order here is the order on the screen: retry stands on the action row, abort one row
  // below, and for a device fail and ignore follow on the next two.
  std::vector<Choice> choices = {{'R', text::kRetry, CriticalAction::kRetry},
                                 {'A', text::kAbort, CriticalAction::kAbort}};
  if (!error.disk) {
    choices.push_back({'F', text::kFail, CriticalAction::kFail});
    choices.push_back({'I', text::kIgnore, CriticalAction::kIgnore});
  }
  return choices;
}

void draw_prompt(Display& display, const platform::CriticalError& error, const std::vector<Choice>& choices) {
  draw_system_box(display, Prompt::kRow, Prompt::kCol, Prompt::kRows, Prompt::kCols, kColours.box);
  if (error.fault == CriticalFault::kAllocationTable)
    put_text(display, kFatRow, Prompt::kTextCol, text::kAllocationTable, kColours.box);
  put_text(display, kWhereRow, Prompt::kTextCol, critical_where(error), kColours.box);
  put_text(display, kWhatRow, Prompt::kTextCol, critical_what(error), kColours.box);
  put_text(display, Prompt::kActionRow, Prompt::kTextCol, text::kAction, kColours.box);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    int row = Prompt::kActionRow + static_cast<int>(i);
    // The whole text goes first, because it would otherwise paint over the letter's blinking cell.
    put_text(display, row, Prompt::kChoiceCol, choices[i].text, kColours.box);
    // The letter between the parentheses blinks.
    display.put(row, Prompt::kChoiceCol + 1, static_cast<std::uint8_t>(choices[i].letter), kColours.letter);
  }
}

// Waits for the letter of an offered choice; another letter beeps, except F and I when not offered.
const Choice& wait_for_choice(Display& display, const std::vector<Choice>& choices) {
  for (;;) {
    int k = read_plain_key(display);
    // Codes above 127 are dropped before isalpha sees them, so only plain letters go further;
    // other keys are passed over without a beep.
    if (!platform::key::is_character(k) || k > 127 || !std::isalpha(k)) continue;
    char letter = static_cast<char>(std::toupper(k));
    for (const Choice& c : choices) {
      if (c.letter == letter) return c;
    }
    if (letter != 'F' && letter != 'I') display.beep();
  }
}

// The chosen line after "Action:", for the moment before the box goes.
void show_chosen(Display& display, const Choice& chosen, std::size_t offered) {
  int after = Prompt::kTextCol + static_cast<int>(text::kAction.size()) + 1;
  // Blanks run from after the label up to the column before the box's last one. For a box at
  // column 10, 40 wide, with the label ending so that this starts at 20, that is 29 blanks,
  // columns 20 to 48. Every offered row is cleared, since the chosen text then goes on the first
  // row whichever row it came from.
  for (int r = Prompt::kActionRow; r < Prompt::kActionRow + static_cast<int>(offered); ++r)
    put_text(display, r, after,
             std::string(static_cast<std::size_t>(Prompt::kCol + Prompt::kCols - 1 - after), ' '),
             kColours.box);
  put_text(display, Prompt::kActionRow, after, chosen.text, kColours.box);
  display.flush();
}

}  // namespace

CriticalAction CriticalErrorPrompt::ask(const platform::CriticalError& error) {
  platform::Console& console = display_.console();
  console.set_blanked(false);
  // Read before the prompt hides the cursor, so that the caller's own cursor state is the one put
  // back.
  const platform::CursorState cursor = console.cursor();
  SavedArea saved(display_, kRow, kCol, kRows, kCols);
  const std::vector<Choice> choices = offered_choices(error);
  draw_prompt(display_, error, choices);
  display_.hide_cursor();
  const Choice& chosen = wait_for_choice(display_, choices);
  show_chosen(display_, chosen, choices.size());
  saved.restore();
  console.set_cursor(cursor);
  // Runs after the screen and cursor are restored, so the callback finds them as they were before
  // the prompt. Without a callback, abort is simply returned like the other actions.
  if (chosen.action == CriticalAction::kAbort && on_abort_) on_abort_(platform::kCriticalErrorAbort);
  return chosen.action;
}

void CriticalErrorPrompt::install() {
  // The handler holds this object's address, so the prompt must stay in place while installed. The
  // handler it replaces is kept for the destructor.
  previous_ = platform::set_critical_error_handler(
      [this](const platform::CriticalError& error) { return ask(error); });
  installed_ = true;
}

CriticalErrorPrompt::~CriticalErrorPrompt() {
  // A prompt that was never installed must leave the current handler alone, as its own previous_
  // was never filled in. Installed prompts have to end in reverse order for the right handler to
  // return.
  if (installed_) platform::set_critical_error_handler(std::move(previous_));
}

}  // namespace quillard::screen
