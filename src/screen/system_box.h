#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/colour.h"

#include "screen/display.h"

namespace quillard::screen {

// The colour of the boxes of the screens the system shows on its own (help messages, stop, halt and
// critical-error screens), and of everything written in them.
inline constexpr std::uint8_t kSystemBoxColour = platform::attr::kWhiteOnRed;

// The boxes of the screens the system shows on its own: a double-line frame filled with blanks in `colour`,
// with `heading` (if any) centred in its top line between two blanks.
void draw_system_box(Display& display, int row, int col, int rows, int cols, std::uint8_t colour,
                     std::string_view heading = {});

// Writes `text` at row, col in `colour`, cut at the edge of the screen.
void put_text(Display& display, int row, int col, std::string_view text, std::uint8_t colour);

// Writes `text` centred between columns `first` and `last` of `row`.
void put_centred(Display& display, int row, int first, int last, std::string_view text, std::uint8_t colour);

// The key wait of the stop, halt and critical-error screens: no idle procedure, no display blanking, and a
// Ctrl-Break is dropped (Ctrl-Break checking is off while these screens are up). A blanked display is
// restored; characters the code page lacks sound the beep; keys without a code are ignored.
int read_plain_key(Display& display);

// The cells of a rectangle of the screen, kept to be put back when a box goes.
class SavedArea {
 public:
  SavedArea(Display& display, int row, int col, int rows, int cols);
  void restore();

 private:
  Display& display_;
  int row_, col_, rows_, cols_;
  std::vector<platform::Cell> cells_;
};

// The part of a text without leading and trailing blanks.
std::string_view trim_blanks(std::string_view text);

}  // namespace quillard::screen
