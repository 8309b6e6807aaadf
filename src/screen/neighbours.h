#pragma once

#include <span>
#include <vector>

namespace quillard::screen {

// Where an item of a choice field (or a link of a help window) stands on the screen: its row, its first
// column and its width in columns.
struct ItemPlace {
  int row = 1;
  int col = 1;
  int width = 1;
};

// The four neighbours of an item: indexes into the list of places, kNoNeighbour where there is none.
struct Neighbours {
  static constexpr int kNoNeighbour = -1;
  int up = kNoNeighbour;
  int down = kNoNeighbour;
  int left = kNoNeighbour;
  int right = kNoNeighbour;

  friend bool operator==(const Neighbours&, const Neighbours&) = default;
};

// The distance that decides between items that do not share a row or columns: rows weigh 3.2 times as much
// as columns, ((drow * 80) div 25)^2 + dcol^2.
int item_distance(int drow, int dcol);

// Works out the neighbours of every item, as a choice field does when its screen opens:
//   1. left and right: the nearest item on the same row;
//   2. up and down: among the items whose columns overlap, the nearest row above or below; on that row the
//      smallest column difference, and between equal differences the item further right;
//   3. a direction still empty takes, among all items lying that way, the nearest by item_distance;
//   4. with `wrap`, up and down are also looked for the other way round (the farthest item, reached by
//      wrapping), and a left or right still empty takes the nearest item of all.
// Between items at equal distance in step 3 the one earlier in the list wins.
std::vector<Neighbours> work_out_neighbours(std::span<const ItemPlace> items, bool wrap);

}  // namespace quillard::screen
