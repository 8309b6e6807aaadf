#pragma once

// One design for the four choice lists of the report prompts (GET_CLT, GET_NEED, GET_CLT_COOP, GET_NEED_COO):
// the pick-list browse over COPY.DAT, one row per copy, without a locator and without a form. A
// ChoiceListDef says what differs between them: the order, what a row shows, which copies are listed, and the
// window.

#include <string_view>

#include "program/program.h"
#include "screen/frames.h"

namespace quillard::reports {

using screen::Rect;

struct ChoiceListDef {
  enum class Order { kClient, kNeeded };  // COP:CLIENTKEY or COP:NEEDKEY
  Order order = Order::kClient;
  // Which copies are listed; every fill step and the ends check read past the others. Null: all.
  bool (*listed)(const program::Program& p) = nullptr;

  // The window: rows x columns at a screen row and column (its last row and two columns the drop shadow);
  // the frame from row 1, column 1.
  int rows = 17;
  int cols = 38;
  int row = 6;
  int col = 23;
  int frame_rows = 16;
  int frame_cols = 36;
  std::string_view title{};  // on row 2
  int title_col = 1;

  // A row shows the client (30 characters) or the needed-by date (the date picture) at value_col; the bar
  // covers bar_width columns from bar_col.
  int bar_col = 4;
  int bar_width = 32;
  int value_col = 5;
};

// Runs a choice list: a lookup when the request code is program::kLookup (Enter chooses), otherwise a list to
// look at (Enter does nothing).
void choice_list(program::Program& p, const ChoiceListDef& def);

}  // namespace quillard::reports
