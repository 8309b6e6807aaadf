#pragma once

// One design for the four pick-list forms: a FormDef says what differs between them (file, texts, window
// geometry, colours, the entry options of the name, help windows), and form() runs the design over it.

#include <cstdint>
#include <string_view>

#include "picklists/browse.h"
#include "picklists/pick_file.h"
#include "program/program.h"
#include "screen/screen_def.h"

namespace quillard::picklists {

struct FormDef {
  PickFileOf pick = nullptr;

  // The window: rows x columns at a screen row and column, and its colours.
  int rows = 7;
  int cols = 42;
  int row = 10;
  int col = 21;
  std::uint8_t window_colour = 0;
  std::uint8_t frame_colour = 0;

  // The double-line frame from row 1, column 1, with a cross line in row 4 (the window's last row and two
  // columns are its drop shadow).
  int frame_rows = 6;
  int frame_cols = 40;

  std::string_view title{};  // on row 2
  int title_col = 1;
  int message_col = 6;       // the message line on row 3, 30 characters
  std::string_view label{};  // on row 5
  int label_col = 1;

  // The name entry on row 5: its colour while shown and while edited (or the reverse of the shown colour),
  // its entry options and help window (empty: the screen's).
  int name_col = 17;
  screen::Colour name_colour{};
  screen::Colour name_selected{};
  bool name_selected_reverse = false;
  screen::EntryOptions name_options{};
  std::string_view name_help{};

  // The invisible entry control on row 3 (field 1), and the write control and delete confirmation on row 5
  // (fields 3 and 4).
  int start_col = 36;
  int write_col = 37;

  std::string_view help{};  // the help window of the screen; empty: none
};

// Runs a form over its instance, with the request code kAdd, kChange or kDelete.
void form(program::Program& p, const FormDef& def);

}  // namespace quillard::picklists
