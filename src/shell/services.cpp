// SHOW_STATUS, FX_IMPLODE and G_RUNPROC: the shell's services.

#include <algorithm>

#include "platform/colour.h"
#include "platform/process.h"
#include "screen/screen_def.h"
#include "shell/shell.h"
#include "values/dates.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::shell {

namespace {

constexpr int kStatusRow = 1;
constexpr int kDateCol = 1;
constexpr int kTimeCol = 74;

// FX_IMPLODE: 25 passes, each closing in one row from the top and bottom and three columns from each side,
// with a silent pause of 8 hundredths of a second between them.
constexpr int kImplodePasses = 25;
constexpr int kImplodeColumnsAPass = 3;
constexpr int kImplodePauseHundredths = 8;
constexpr int kSilent = 0;

// G_RUNPROC's blank screen, light grey on black.
const screen::ScreenDef kRunScreen{.rows = platform::kScreenRows,
                                   .cols = platform::kScreenColumns,
                                   .row = 1,
                                   .col = 1,
                                   .colour = platform::attr::kLightGreyOnBlack};

}  // namespace

void SHOW_STATUS(program::Program& p) {
  screen::Display& d = p.display;
  d.show(kStatusRow, kDateCol, values::Value(values::today(p.clock)), values::kLongDatePicture);
  d.show(kStatusRow, kTimeCol, values::Value(values::clock_time(p.clock)), values::kTimePicture);
}

void FX_IMPLODE(program::Program& p, int foreground, int background, int border) {
  screen::Display& d = p.display;
  d.set_colours(foreground, background, border);
  int top = 1;
  int bottom = platform::kScreenRows;
  int left = 1;
  int right = platform::kScreenColumns;
  for (int pass = 0; pass < kImplodePasses; ++pass) {
    d.paint(top, 1, 1, platform::kScreenColumns);
    d.paint(bottom, 1, 1, platform::kScreenColumns);
    // Columns beyond the screen are clipped; a column before it (the right edge has passed the left) is not
    // there to recolour.
    if (left >= 1 && left <= platform::kScreenColumns)
      d.paint(1, left, platform::kScreenRows,
              std::min(kImplodeColumnsAPass, platform::kScreenColumns - left + 1));
    if (right >= 1 && right <= platform::kScreenColumns)
      d.paint(1, right, platform::kScreenRows,
              std::min(kImplodeColumnsAPass, platform::kScreenColumns - right + 1));
    top += 1;
    bottom -= 1;
    left += kImplodeColumnsAPass;
    right -= kImplodeColumnsAPass;
    d.beep(kSilent, kImplodePauseHundredths);
  }
}

void G_RUNPROC(program::Program& p, std::string_view command) {
  values::String<12> text;
  text.assign(command);
  const platform::CursorState cursor = p.console.cursor();
  screen::OpenScreen blank = p.ui.open(kRunScreen);
  p.display.set_cursor(platform::kScreenRows, 1);
  close_files(p);
  // What the command did is not looked at: the files are opened again whatever it did.
  platform::run_command(p.console, text.view());
  G_OPENFILES(p);
  blank.close();
  p.console.set_cursor(cursor);
}

}  // namespace quillard::shell
