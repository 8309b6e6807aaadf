#pragma once

// The window of a pick-list browse or form, as its definition places it.

#include <utility>
#include <vector>

#include "screen/screen_def.h"

namespace quillard::picklists {

// The window of `d` (a BrowseDef or a FormDef): its size and place, its colour, its drop shadow and its help
// window, with `elements` in it.
template <class Def>
screen::ScreenDef window_of(const Def& d, std::vector<screen::Element> elements) {
  return screen::ScreenDef{.rows = d.rows,
                           .cols = d.cols,
                           .row = d.row,
                           .col = d.col,
                           .colour = d.window_colour,
                           .shadow = true,
                           .help = d.help,
                           .elements = std::move(elements)};
}

}  // namespace quillard::picklists
