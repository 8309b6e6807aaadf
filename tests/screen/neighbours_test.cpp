#include "screen/neighbours.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillard::screen {
namespace {

constexpr int kNone = Neighbours::kNoNeighbour;

// The "Copy" pull-down: five items in one column on the even rows 6-14.
const std::vector<ItemPlace> kPullDown = {{6, 4, 19}, {8, 4, 19}, {10, 4, 19}, {12, 4, 19}, {14, 4, 19}};
// The menu bar: five titles on row 3.
const std::vector<ItemPlace> kMenuBar = {{3, 4, 4}, {3, 11, 10}, {3, 24, 7}, {3, 34, 9}, {3, 46, 4}};

TEST(NeighboursTest, PullDownWithoutWrap) {
  auto n = work_out_neighbours(kPullDown, false);
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[0], (Neighbours{kNone, 1, kNone, kNone}));
  EXPECT_EQ(n[2], (Neighbours{1, 3, kNone, kNone}));
  EXPECT_EQ(n[4], (Neighbours{3, kNone, kNone, kNone}));
}

TEST(NeighboursTest, PullDownWithWrapGoesRound) {
  auto n = work_out_neighbours(kPullDown, true);
  EXPECT_EQ(n[0].up, 4);
  EXPECT_EQ(n[4].down, 0);
  EXPECT_EQ(n[2].up, 1);
  // Left and right take the nearest item of all once nothing lies that way.
  EXPECT_EQ(n[2].left, 1);
  EXPECT_EQ(n[2].right, 1);
}

TEST(NeighboursTest, MenuBarRow) {
  auto n = work_out_neighbours(kMenuBar, false);
  EXPECT_EQ(n[0], (Neighbours{kNone, kNone, kNone, 1}));
  EXPECT_EQ(n[2], (Neighbours{kNone, kNone, 1, 3}));
  EXPECT_EQ(n[4], (Neighbours{kNone, kNone, 3, kNone}));
}

TEST(NeighboursTest, UpAndDownPreferOverlappingColumnsThenTheSmallerColumnDifference) {
  // Item 0 at row 5, columns 10-19. Row 3 has two overlapping items at equal column difference: the one
  // further right wins. Row 1 overlaps too but is farther. Row 8 does not overlap; it is reached by distance.
  std::vector<ItemPlace> items = {{5, 10, 10}, {3, 8, 4}, {3, 12, 4}, {1, 10, 5}, {8, 40, 3}};
  auto n = work_out_neighbours(items, false);
  EXPECT_EQ(n[0].up, 2);
  EXPECT_EQ(n[0].down, 4);
  EXPECT_EQ(n[1].right, 2);
  EXPECT_EQ(n[2].left, 1);
  EXPECT_EQ(n[3].down, 2);  // both row-3 items overlap columns 10-14; equal difference 2, the right one
}

TEST(NeighboursTest, FallbackWeighsRowsMoreThanColumns) {
  EXPECT_EQ(item_distance(1, 0), 9);  // (80 div 25)^2
  EXPECT_EQ(item_distance(-2, 3), 6 * 6 + 9);
  // From item 0, one row down and 10 columns right (distance 109) beats four rows down in the same column
  // area but not overlapping (12^2 = 144).
  std::vector<ItemPlace> items = {{5, 10, 2}, {6, 20, 2}, {9, 13, 2}};
  auto n = work_out_neighbours(items, false);
  EXPECT_EQ(n[0].down, 1);
  EXPECT_EQ(n[0].right, 1);
}

TEST(NeighboursTest, SingleItemHasNoNeighbours) {
  std::vector<ItemPlace> one = {{10, 37, 1}};
  EXPECT_EQ(work_out_neighbours(one, true)[0], Neighbours{});
  EXPECT_TRUE(work_out_neighbours({}, false).empty());
}

}  // namespace
}  // namespace quillard::screen
