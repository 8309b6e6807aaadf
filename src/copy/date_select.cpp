// DATESELECT: the needed-date selection (all dates, or the copies needed on one date), then the needed-date
// list for it, as often as the user likes.

#include <cstdint>

#include "copy/copy.h"
#include "platform/keys.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/picture.h"

namespace quillard::copy {

namespace {

namespace key = platform::key;

// The fields of the window.
constexpr int kStart = 1;  // reached at the start, and backwards from the answer
[[maybe_unused]] constexpr int kAllDates = 2;  // the all-dates answer: named by the table below only
constexpr int kDate = 3;
constexpr int kShowList = 4;  // reached when the date is completed

constexpr std::uint8_t kWindowColour = 0x1E;  // yellow on blue
constexpr std::uint8_t kFieldColour = 0x1F;   // white on blue
constexpr std::uint8_t kEditedColour = 0x71;  // blue on light grey

screen::ScreenDef date_select_screen(program::Program& p) {
  using namespace screen;
  return ScreenDef{
      .rows = 11,
      .cols = 37,
      .row = 8,
      .col = 24,
      .colour = kWindowColour,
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
                .colour = kFieldColour,
                .selected = kEditedColour,
                .options = {.required = true, .upper_case = true, .left_justify = true}},  // kAllDates
          Entry{.row = 7,
                .col = 18,
                .var = p.last_needed_date,
                .picture = &values::kDatePicture,
                .colour = kFieldColour,
                .selected = kFieldColour,
                .options = {.required = true, .numeric_keypad = true, .insert_mode = true}},  // kDate
          Control{.row = 7, .col = 26},                                                       // kShowList
      }};
}

}  // namespace

void DATESELECT(program::Program& p) {
  const screen::ScreenDef kWindow = date_select_screen(p);
  screen::Ui& ui = p.ui;
  screen::OpenScreen window = ui.open(kWindow);
  p.display.hide_cursor();
  ui.display_fields();
  for (;;) {
    ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
    const int field = ui.field_entry();
    const int code = ui.last_key();
    if (code == key::kCtrlEsc) return;
    if (code == key::kCtrlEnter) {
      ui.pass_through_from_current();  // a blank answer or no date stops the pass in that field
      continue;
    }
    if (field == kStart) {
      if (code == key::kEsc) return;
    } else if (field == kShowList) {
      p.request_code = program::kChange;
      DATENEEDED(p);
      ui.select(kDate);  // the window again, with the cursor on the date
    }
  }
}

}  // namespace quillard::copy
