#include "screen/neighbours.h"

#include <cstdlib>
#include <limits>

#include "platform/cell_buffer.h"

namespace quillard::screen {

namespace {

constexpr int kNone = Neighbours::kNoNeighbour;

bool columns_overlap(const ItemPlace& a, const ItemPlace& b) {
  return a.col < b.col + b.width && b.col < a.col + a.width;
}

// Step 2: among the items whose columns overlap `self` and whose row passes `lies`, the one whose row is
// best by `closer` (nearest row, or for a wrap the farthest); on that row the smallest column difference,
// ties to the item further right.
template <class Lies, class Closer>
int by_columns(std::span<const ItemPlace> items, std::size_t self, Lies lies, Closer closer) {
  const ItemPlace& me = items[self];
  int best = kNone;
  for (std::size_t j = 0; j < items.size(); ++j) {
    const ItemPlace& it = items[j];
    if (j == self || !lies(it) || !columns_overlap(me, it)) continue;
    if (best == kNone) {
      best = static_cast<int>(j);
      continue;
    }
    const ItemPlace& b = items[static_cast<std::size_t>(best)];
    if (it.row != b.row) {
      if (closer(it.row, b.row)) best = static_cast<int>(j);
      continue;
    }
    int d = std::abs(it.col - me.col);
    int db = std::abs(b.col - me.col);
    if (d < db || (d == db && it.col > b.col)) best = static_cast<int>(j);
  }
  return best;
}

// Step 3: among the items that pass `lies`, the nearest by item_distance of the rows and columns given by
// `drow` (so that a wrap can measure the rows the other way round).
template <class Lies, class Drow>
int by_distance(std::span<const ItemPlace> items, std::size_t self, Lies lies, Drow drow) {
  const ItemPlace& me = items[self];
  int best = kNone;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t j = 0; j < items.size(); ++j) {
    const ItemPlace& it = items[j];
    if (j == self || !lies(it)) continue;
    int d = item_distance(drow(it), it.col - me.col);
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int>(j);
    }
  }
  return best;
}

}  // namespace

int item_distance(int drow, int dcol) {
  int r = (std::abs(drow) * platform::kScreenColumns) / platform::kScreenRows;
  return r * r + dcol * dcol;
}

std::vector<Neighbours> work_out_neighbours(std::span<const ItemPlace> items, bool wrap) {
  std::vector<Neighbours> out(items.size());
  constexpr int kRows = platform::kScreenRows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemPlace& me = items[i];
    Neighbours& n = out[i];
    auto above = [&](const ItemPlace& it) { return it.row < me.row; };
    auto below = [&](const ItemPlace& it) { return it.row > me.row; };
    auto leftwards = [&](const ItemPlace& it) { return it.col < me.col; };
    auto rightwards = [&](const ItemPlace& it) { return it.col > me.col; };
    auto straight = [&](const ItemPlace& it) { return it.row - me.row; };
    auto nearer_above = [](int a, int b) { return a > b; };
    auto nearer_below = [](int a, int b) { return a < b; };

    // 1. Left and right on the same row.
    for (std::size_t j = 0; j < items.size(); ++j) {
      const ItemPlace& it = items[j];
      if (j == i || it.row != me.row) continue;
      if (it.col < me.col && (n.left == kNone || it.col > items[static_cast<std::size_t>(n.left)].col))
        n.left = static_cast<int>(j);
      if (it.col > me.col && (n.right == kNone || it.col < items[static_cast<std::size_t>(n.right)].col))
        n.right = static_cast<int>(j);
    }
    // 2. Up and down among the items sharing columns.
    n.up = by_columns(items, i, above, nearer_above);
    n.down = by_columns(items, i, below, nearer_below);
    // 3. The nearest item lying that way.
    if (n.up == kNone) n.up = by_distance(items, i, above, straight);
    if (n.down == kNone) n.down = by_distance(items, i, below, straight);
    if (n.left == kNone) n.left = by_distance(items, i, leftwards, straight);
    if (n.right == kNone) n.right = by_distance(items, i, rightwards, straight);
    if (!wrap) continue;
    // 4. Wrapping: up goes round to the bottom, down round to the top.
    if (n.up == kNone) {
      n.up = by_columns(items, i, below, nearer_above);
      if (n.up == kNone)
        n.up = by_distance(items, i, below, [&](const ItemPlace& it) { return kRows - (it.row - me.row); });
    }
    if (n.down == kNone) {
      n.down = by_columns(items, i, above, nearer_below);
      if (n.down == kNone)
        n.down = by_distance(items, i, above, [&](const ItemPlace& it) { return kRows - (me.row - it.row); });
    }
    auto anywhere = [](const ItemPlace&) { return true; };
    if (n.left == kNone) n.left = by_distance(items, i, anywhere, straight);
    if (n.right == kNone) n.right = by_distance(items, i, anywhere, straight);
  }
  return out;
}

}  // namespace quillard::screen
