/*
 * Checks where a window lands on the 25 by 80 screen, first by calling place_window with plain
 * numbers and then by opening a window whose row comes from a variable. Rows and columns count
 * from 1, and the row and the column are settled separately.
 */
#include "screen/placement.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

using testing::Harness;

struct PlacementCase {
  const char* what;
  int rows, cols;
  std::optional<int> row, col;
  Area area;
  WindowPlace expected;
};

TEST(PlacementTest, Examples) {
  const Area kNowhere{1, 1, 1, 1};
  // A row that does not fit puts the window above it with one row free: row 20 gives 20 - 13 - 1 =
  // 6. Row 14 would give 0, so the 13 rows are centred at (25 - 13) / 2 + 1 = 7.
  const PlacementCase cases[] = {
      {"13 rows at row 14 is centred", 13, 10, 14, 1, kNowhere, {7, 1}},
      {"13 rows at row 20 ends above it", 13, 10, 20, 1, kNowhere, {6, 1}},
      {"13 rows at row 13 fits", 13, 10, 13, 1, kNowhere, {13, 1}},
      {"31 columns at column 70 ends there", 5, 31, 1, 70, kNowhere, {1, 40}},
      {"75 columns at column 70 is centred", 5, 75, 1, 70, kNowhere, {1, 3}},
      {"a pop-up opens below and right of the area",
       5,
       35,
       std::nullopt,
       std::nullopt,
       {6, 4, 1, 18},
       {7, 22}},
      {"a pop-up near the bottom opens above the area",
       5,
       35,
       std::nullopt,
       std::nullopt,
       {23, 4, 1, 18},
       {18, 22}},
      {"only the column given: below the area's row", 3, 10, std::nullopt, 30, {10, 5, 1, 4}, {11, 30}},
      {"a full screen", 25, 80, 1, 1, kNowhere, {1, 1}},
      {"a full screen without a position", 25, 80, std::nullopt, std::nullopt, {12, 40, 1, 10}, {1, 1}},
  };
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(place_window(c.rows, c.cols, c.row, c.col, c.area), c.expected) << c.what;
  }
}

TEST(PlacementTest, OpenTakesThePositionFromAVariable) {
  Harness h;
  values::Long top;
  top.set(20);
  const ScreenDef kWindow{.rows = 13, .cols = 20, .row = bound(top), .col = 5, .colour = 0x1F};
  OpenScreen s = h.ui.open(kWindow);
  EXPECT_EQ(h.attr(6, 5), 0x1F);  // rows 6-18
  EXPECT_EQ(h.attr(18, 24), 0x1F);
  EXPECT_EQ(h.attr(19, 5), 0x07);
  EXPECT_EQ(h.attr(5, 5), 0x07);
}

}  // namespace
}  // namespace quillard::screen
