/*
 * Builds window and box frames as a single string, row after row with no separators, so the
 * element showing it must have the same width as the frame. Each row is an edge character, a run
 * of fill and another edge character.
 */
#include "screen/frames.h"

#include <algorithm>

#include "platform/colour.h"
#include "screen/screen_def.h"

namespace quillard::screen {

namespace {

// The tables below fill these by position, so reordering the members would silently swap corners
// and lines.
struct BoxCharacters {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical, cross_left, cross_right;
};

constexpr BoxCharacters kSingleBox{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3', '\xC3', '\xB4'};
constexpr BoxCharacters kDoubleBox{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA', '\xCC', '\xB9'};
constexpr int kLongestRun = 255;

// `count` characters `ch`, run-length coded where that is shorter.
std::string run(char ch, int count) {
  std::string out;
  // Long runs are split: 257 becomes a coded run of 255 and two plain characters. A count of zero
  // or less gives an empty string.
  while (count > 0) {
    int n = std::min(count, kLongestRun);
    out += n > 3 ? repeat(ch, n) : std::string(static_cast<std::size_t>(n), ch);
    count -= n;
  }
  return out;
}

}  // namespace

std::string frame(int rows, int cols, Line line, std::initializer_list<int> crosses,
                  bool transparent_inside) {
  const BoxCharacters& b = line == Line::kDouble ? kDoubleBox : kSingleBox;
  // With no room for two corners in each direction, the result is one row of horizontals, empty
  // when cols is zero or negative.
  if (rows < 2 || cols < 2) return run(b.horizontal, std::max(0, cols));
  const int inside = cols - 2;
  std::string out;
  out += b.top_left + run(b.horizontal, inside) + b.top_right;
  // Only rows 2 to rows - 1 are looked up, so a cross on the first or last row is ignored.
  for (int r = 2; r < rows; ++r) {
    if (std::find(crosses.begin(), crosses.end(), r) != crosses.end()) {
      out += b.cross_left + run(b.horizontal, inside) + b.cross_right;
    } else {
      out += b.vertical + run(transparent_inside ? kTransparent : ' ', inside) + b.vertical;
    }
  }
  out += b.bottom_left + run(b.horizontal, inside) + b.bottom_right;
  return out;
}

Paint shadow(const Rect& area) {
  return Paint{.row = area.row,
               .col = area.col,
               .rows = area.rows,
               .cols = area.cols,
               .colour = platform::attr::kDarkGreyOnBlack,
               .keep_characters = true};
}

}  // namespace quillard::screen
