#pragma once

#include <initializer_list>
#include <string>

#include "screen/screen_def.h"

namespace quillard::screen {

// The line drawing characters of code page 437 for the frames of windows and boxes.
enum class Line { kSingle, kDouble };

// A frame of `rows` x `cols` as one run-length coded text for a Text element of width `cols`: corners and
// lines on the outside, cross lines (a horizontal line joined to both sides) on the rows given (1-based,
// inside the frame), and an inside that is transparent (the cells keep what lies under them) or blank.
//
//   Text{.row = 1, .col = 1, .text = frame(22, 29, Line::kDouble, {3, 6, 18}), .width = 29,
//        .colour = kColours.frame}
std::string frame(int rows, int cols, Line line, std::initializer_list<int> crosses = {},
                  bool transparent_inside = true);

// A rectangle inside a window: first row and column, rows and columns.
struct Rect {
  int row = 1;
  int col = 1;
  int rows = 1;
  int cols = 1;
};

// Part of a window's drop shadow: the rectangle recoloured dark grey on black, its characters kept.
Paint shadow(const Rect& area);

}  // namespace quillard::screen
