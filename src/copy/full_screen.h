#pragma once

// The copy screens cover the whole display: the copy lists, the copy form and the text editor.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/cell_buffer.h"
#include "screen/screen_def.h"

namespace quillard::copy {

// A screen of the whole display, from row 1, column 1, in `colour`.
inline screen::ScreenDef full_screen(std::uint8_t colour, std::vector<screen::Element> elements) {
  return screen::ScreenDef{.rows = platform::kScreenRows,
                           .cols = platform::kScreenColumns,
                           .row = 1,
                           .col = 1,
                           .colour = colour,
                           .elements = std::move(elements)};
}

}  // namespace quillard::copy
