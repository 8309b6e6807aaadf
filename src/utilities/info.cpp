// INFO: the program information screen.

#include "utilities/info.h"

#include "platform/colour.h"
#include "platform/keys.h"
#include "program/form_run.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::utilities {

namespace {

namespace key = platform::key;
using screen::Paint;
using screen::Text;

// The fields: two invisible entry controls, then the choice of the one item.
constexpr int kFirst = 1;
// Field numbers follow the order of the Control and Choice elements in info_screen; Text and Paint
// are not counted. Moving or adding a field there means renumbering here.
constexpr int kSecond = 2;
constexpr int kContinue = 3;
// An item's number within the choice, compared with selected_choice(), not a field number.
constexpr int kContinueItem = 1;

constexpr char kBlock = '\xDB';

// The frame of full blocks, 23 rows by 71 columns, as one text: a full line, the sides, a full line.
std::string block_frame() {
  // One side row is 1 + 69 + 1 = 71 characters, the same length as a full line. The text has no
  // line breaks, so each row must fill the width of 71 that info_screen gives it, or the rows
  // after it shift.
  std::string side =
      std::string(1, kBlock) + screen::repeat(screen::kTransparent, 69) + std::string(1, kBlock);
  std::string out = screen::repeat(kBlock, 71);
  // 21 side rows and the two full lines make the 23 rows.
  for (int r = 0; r < 21; ++r)
    out += side;
  return out + screen::repeat(kBlock, 71);
}

namespace attr = platform::attr;
namespace colour = platform::colour;
using platform::make_attr;

// The colours of the screen.
struct InfoColours {
  std::uint8_t window = make_attr(colour::kYellow, colour::kBlack);
  std::uint8_t frame = make_attr(colour::kLightCyan, colour::kBlack);  // the frame of full blocks
  std::uint8_t panel = attr::kWhiteOnBlue;                             // inside the frame
  std::uint8_t bands = attr::kYellowOnBlue;                            // rows 12 and 19, and the item
  std::uint8_t box = make_attr(colour::kYellow, colour::kRed);         // the questions
};
constexpr InfoColours kColours;

// Builds the screen with its choice bound to the caller's string, which therefore has to outlive
// the definition. The frame text takes columns 1 to 71 of rows 1 to 23, so the panel paint starts
// at 2,2 and covers 21 rows by 69 columns, exactly the inside. The bands and the box are listed
// after the panel because they lie over part of it: the box takes rows 13 to 18, between the bands
// on rows 12 and 19. A text uses the colour of the area it stands on, so moving one to another row
// may mean changing its colour too.
screen::ScreenDef info_screen(values::String<32>& choice) {
  return screen::ScreenDef{
      .rows = 24,
      .cols = 73,
      .row = 2,
      .col = 6,
      .colour = kColours.window,
      .shadow = true,
      .elements = {
          Text{.row = 1, .col = 1, .text = block_frame(), .width = 71, .colour = kColours.frame},
          Paint{.row = 2, .col = 2, .rows = 21, .cols = 69, .colour = kColours.panel},
          Paint{.row = 12, .col = 2, .rows = 1, .cols = 69, .colour = kColours.bands},
          Paint{.row = 19, .col = 2, .rows = 1, .cols = 69, .colour = kColours.bands},
          Paint{.row = 13, .col = 5, .rows = 6, .cols = 63, .colour = kColours.box},
          Text{.row = 3, .col = 26, .text = "Version 1.1  10-21-91", .colour = kColours.panel},
          Text{.row = 5, .col = 29, .text = "Q U I L L A R D", .colour = kColours.panel},
          Text{.row = 7,
               .col = 13,
               .text = "Copy tracking for the commercial production department",
               .colour = kColours.panel},
          Text{.row = 8,
               .col = 19,
               .text = "of an AM and an FM station under one roof.",
               .colour = kColours.panel},
          Text{.row = 10,
               .col = 11,
               .text = "Copies, pick lists, production orders, affidavits, backups:",
               .colour = kColours.panel},
          Text{.row = 11,
               .col = 18,
               .text = "shared by every station on the same data.",
               .colour = kColours.panel},
          Text{.row = 12, .col = 26, .text = "Quillard by HVN", .colour = kColours.bands},
          Text{.row = 14, .col = 24, .text = "Questions and suggestions:", .colour = kColours.box},
          Text{.row = 16,
               .col = 16,
               .text = "see the README and the manual page quillard(1),",
               .colour = kColours.box},
          Text{.row = 17,
               .col = 17,
               .text = "or ask whoever looks after your data folder.",
               .colour = kColours.box},
          Text{.row = 19, .col = 23, .text = "Thank you for using Quillard.", .colour = kColours.bands},
          screen::Control{.row = 18, .col = 44},  // kFirst
          screen::Control{.row = 18, .col = 44},  // kSecond
          screen::Choice{.row = 18, .col = 44, .var = choice},
          screen::Item{.row = 22, .col = 24, .text = "PRESS ESC KEY TO CONTINUE", .colour = kColours.bands},
      }};
}

// Esc in the second control leads back to the first (and so out); the screen ends when its one item is
// chosen.
class InfoSteps final : public program::FormSteps {
 public:
  explicit InfoSteps(program::Program& p) : p_(p) {}
  // Called with the number of the field just completed and the key code that ended it; true ends
  // the form. Completing field 1 changes nothing and returns false, so the form goes on.
  bool completed(int field, int code) override {
    // Both ways out of the second control are set here: with Esc the next field is 1, with any
    // other key it is 3, the choice.
    if (field == kSecond) p_.ui.select(code == key::kEsc ? kFirst : kContinue);
    // The field is tested first, so the selected item counts only when the choice itself was
    // completed.
    return field == kContinue && p_.ui.selected_choice() == kContinueItem;
  }

 private:
  program::Program& p_;
};

}  // namespace

void INFO(program::Program& p) {
  // Declared ahead of the screen that refers to it. Locals are destroyed in reverse order, so the
  // steps and the window go first, then the definition, and this string last.
  values::String<32> choice;
  const screen::ScreenDef kScreen = info_screen(choice);
  screen::OpenScreen window = p.ui.open(kScreen);
  p.display.hide_cursor();
  InfoSteps steps(p);
  // The screen declares no message field, so the form is told not to set a message text.
  program::run_form(p, program::FormMode{.sets_message_text = false}, steps);
}

}  // namespace quillard::utilities
