/*
 * Settles row and column independently, each trying the requested spot, then the space before it,
 * then the centre.
 */
#include "screen/placement.h"

#include <algorithm>

namespace quillard::screen {

WindowPlace place_window(int rows, int cols, std::optional<int> row, std::optional<int> col,
                         const Area& area) {
  using platform::kScreenColumns;
  using platform::kScreenRows;
  int base_row = 0;
  int base_col = 0;
  int offset = 0;
  if (row || col) {
    // With only a column given, the area's row is used without the -1, so the window opens one row
    // below it.
    base_row = row ? *row - 1 : area.row;
    base_col = col ? *col : area.col;
  } else {
    base_row = area.row;
    base_col = area.col;
    offset = area.cols;
  }
  WindowPlace place;
  if (base_row + rows <= kScreenRows) {
    place.row = base_row + 1;
  } else if (base_row - 1 < rows) {
    place.row = (kScreenRows - rows) / 2 + 1;
  } else {
    // A pop-up of 8 rows at area row 20 would pass row 25, so it takes rows 12 to 19.
    place.row = base_row - rows;
  }
  base_col = std::clamp(base_col, 1, kScreenColumns);
  if (base_col + offset + cols - 1 <= kScreenColumns) {
    place.col = base_col + offset;
  } else if (base_col < cols) {
    place.col = (kScreenColumns - cols) / 2 + 1;
  } else {
    place.col = base_col - cols + 1;
  }
  // Centring 30 rows on 25 gives -1, raised here to 1.
  place.row = std::max(place.row, 1);
  place.col = std::max(place.col, 1);
  return place;
}

}  // namespace quillard::screen
