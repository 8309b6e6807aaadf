// CONFIRM_PRT: the last question before a report is printed.

#include "platform/colour.h"
#include "platform/keys.h"
#include "reports/reports.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/types.h"

namespace quillard::reports {

namespace {

// The colours of the pop-up.
struct ConfirmColours {
  std::uint8_t window = platform::attr::kWhiteOnRed;
  std::uint8_t frame = platform::make_attr(platform::colour::kYellow, platform::colour::kRed);
};
constexpr ConfirmColours kColours;

}  // namespace

void CONFIRM_PRT(program::Program& p) {
  values::String<12> abort_text;
  abort_text.assign("ESC to Abort");
  // A pop-up beside the field last entered on the screen below.
  const screen::ScreenDef kConfirm{
      .rows = 5,
      .cols = 35,
      .colour = kColours.window,
      .elements = {
          screen::Text{.row = 1,
                       .col = 1,
                       .text = screen::frame(5, 35, screen::Line::kDouble),
                       .width = 35,
                       .colour = kColours.frame},
          screen::Text{.row = 2, .col = 3, .text = "Press Any Key To Start Printing"},
          screen::Text{.row = 3, .col = 17, .text = "or"},
          screen::Pause{.row = 4, .col = 12, .var = abort_text},  // field 1
      }};
  screen::OpenScreen confirm = p.ui.open(kConfirm);
  // The end keys of the prompt below (Ctrl-Enter, Ctrl-Esc) stay: they too start the print.
  p.ui.add_end_key(platform::key::kEsc);
  p.ui.field_entry();
}

}  // namespace quillard::reports
