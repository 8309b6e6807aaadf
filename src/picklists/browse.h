#pragma once

// One design for the four pick-list browses: a BrowseDef says what differs between them (file, form, texts,
// window geometry, colours, page rows, help window), and browse() runs the design over it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "picklists/pick_file.h"
#include "program/program.h"
#include "screen/frames.h"
#include "screen/screen_def.h"

namespace quillard::picklists {

using screen::Rect;

struct BrowseDef {
  PickFileOf pick = nullptr;
  void (*form)(program::Program& p) = nullptr;  // adds, changes and deletes one name

  // The window: rows x columns at a screen row and column, and its colours.
  int rows = 23;
  int cols = 31;
  int row = 2;
  int col = 3;
  std::uint8_t window_colour = 0;
  std::uint8_t frame_colour = 0;
  std::uint8_t bar_colour = 0;      // the filled bars (title bar, help area)
  std::uint8_t locator_colour = 0;  // the locator text
  std::uint8_t mark_colour = 0;     // the scroll marks

  // The double-line frame from row 1, column 1, with its cross lines.
  int frame_rows = 22;
  int frame_cols = 29;
  std::array<int, 3> crosses{};
  // The filled bars: the title bar, and the help area (none where the help lines stand in the window colour).
  Rect title_bar{};
  std::optional<Rect> help_area{};

  std::string_view title{};  // on row 2
  int title_col = 1;
  int locator_col = 6;  // on row 5

  // The list: P rows from list_row, the bar (22 columns) and the name (20 columns) in each; the up mark on
  // the first list row, the down mark on the last, both in mark_col.
  int page_rows = 11;
  int list_row = 7;
  int bar_col = 5;
  int name_col = 6;
  int mark_col = 2;

  // The three help lines from help_row (columns 3, 5 and 5), in help_colour (not given: the window colour).
  int help_row = 19;
  std::array<std::string_view, 3> help_lines{};
  screen::Colour help_colour{};

  std::string_view help{};  // the help window; empty: none
};

// Runs a browse over its instance: in lookup mode when the request code is program::kLookup, otherwise in
// maintenance mode.
void browse(program::Program& p, const BrowseDef& def);

}  // namespace quillard::picklists
