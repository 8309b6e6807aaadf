#pragma once

#include <optional>

#include "screen/display.h"

namespace quillard::screen {

// The top row and left column where a window of `rows` x `cols` opens. With a given row or column (or both)
// the window opens with its top left corner there when it fits; without either it opens as a pop-up just
// below the current area and just right of its end. A window that does not fit ends on the row above (the
// column of) the requested place, or is centred when that does not fit either.
struct WindowPlace {
  int row = 1;
  int col = 1;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};
WindowPlace place_window(int rows, int cols, std::optional<int> row, std::optional<int> col,
                         const Area& area);

}  // namespace quillard::screen
