// DATESELECT: the needed-date selection (all dates, or the copies needed on one date), then the needed-date
// list for it, as often as the user likes.

#include <cstdint>

#include "copy/copy.h"
#include "platform/colour.h"
#include "program/colours.h"
#include "program/form_run.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/picture.h"

namespace quillard::copy {

namespace {

// The fields of the window.
// Field 1 is the window's start, reached at the start and backwards from the answer.
[[maybe_unused]] constexpr int kAllDates = 2;  // the all-dates answer: named by the table below only
constexpr int kDate = 3;
constexpr int kShowList = 4;  // reached when the date is completed

namespace attr = platform::attr;

// The colours of the window.
struct DateSelectColours {
  std::uint8_t window = attr::kYellowOnBlue;
  std::uint8_t field = attr::kWhiteOnBlue;
  std::uint8_t edited = program::kEditedFieldColour;
};
constexpr DateSelectColours kColours;

screen::ScreenDef date_select_screen(program::Program& p) {
  using namespace screen;
  return ScreenDef{
      .rows = 11,
      .cols = 37,
      .row = 8,
      .col = 24,
      .colour = kColours.window,
      .shadow = true,
      .elements = {
          Text{.row = 1, .col = 1, .text = frame(10, 35, Line::kDouble), .width = 35},
          Text{.row = 2, .col = 9, .text = "Select Needed Dates"},
          Text{.row = 5, .col = 6, .text = "Include All Dates?"}, Text{.row = 7, .col = 12, .text = "Date:"},
          Control{.row = 7, .col = 17},  // kStart
          Entry{.row = 5,
                .col = 25,
                .var = p.all_dates,
                .picture = &values::kStringPicture<1>,
                .colour = kColours.field,
                .selected = kColours.edited,
                .options = {.required = true, .upper_case = true, .left_justify = true}},  // kAllDates
          Entry{.row = 7,
                .col = 18,
                .var = p.last_needed_date,
                .picture = &values::kDatePicture,
                .colour = kColours.field,
                .selected = kColours.field,
                .options = {.required = true, .numeric_keypad = true, .insert_mode = true}},  // kDate
          Control{.row = 7, .col = 26},                                                       // kShowList
      }};
}

// The list of the date chosen, and the window again with the cursor on the date.
class ShowList final : public program::FormSteps {
 public:
  explicit ShowList(program::Program& p) : p_(p) {}
  bool completed(int field, int /*code*/) override {
    if (field != kShowList) return false;
    p_.request_code = program::kChange;
    DATENEEDED(p_);
    p_.ui.select(kDate);
    return false;
  }

 private:
  program::Program& p_;
};

}  // namespace

void DATESELECT(program::Program& p) {
  const screen::ScreenDef kWindow = date_select_screen(p);
  screen::Ui& ui = p.ui;
  screen::OpenScreen window = ui.open(kWindow);
  p.display.hide_cursor();
  ui.display_fields();
  // A Ctrl-Enter pass stops in a blank answer or a field without a date; Esc on field 1 or Ctrl-Esc leaves.
  ShowList steps(p);
  program::run_form(p, program::FormMode{.sets_message_text = false}, steps);
}

}  // namespace quillard::copy
