/*
 * Drawing and input helpers for boxes laid over the screen. Text goes from put_centred, which cuts
 * and places it, to put_text, which clips it at the screen edges and writes single cells.
 * SavedArea copies cells before a box is drawn and writes them back on request, while
 * read_plain_key supplies the keys. Rows and columns count from 1.
 */
#include "screen/system_box.h"

#include <algorithm>

#include "platform/cell_buffer.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"

namespace quillard::screen {

namespace {

constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr std::uint8_t kHorizontal = 0xCD, kVertical = 0xBA;

}  // namespace

void draw_system_box(Display& display, int row, int col, int rows, int cols, std::uint8_t colour,
                     std::string_view heading) {
  int bottom = row + rows - 1;
  int right = col + cols - 1;
  for (int r = row; r <= bottom; ++r) {
    for (int c = col; c <= right; ++c) {
      std::uint8_t ch = ' ';
      // The order matters: later tests override earlier ones, so corners replace the frame lines.
      if (r == row || r == bottom) ch = kHorizontal;
      if (c == col || c == right) ch = kVertical;
      if (r == row && c == col) ch = kTopLeft;
      if (r == row && c == right) ch = kTopRight;
      if (r == bottom && c == col) ch = kBottomLeft;
      if (r == bottom && c == right) ch = kBottomRight;
      display.put(r, c, ch, colour);
    }
  }
  if (!heading.empty()) {
    std::string text = " " + std::string(heading) + " ";
    // The range leaves out both corners. For the stop box, columns 17 to 64 give 48 places; a
    // 26-character heading with its two blanks takes 28 and starts at column 27.
    put_centred(display, row, col + 1, right - 1, text, colour);
  }
}

void put_text(Display& display, int row, int col, std::string_view text, std::uint8_t colour) {
  if (row < 1 || row > platform::kScreenRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Characters left of the screen are skipped but still counted, so the rest keeps its place:
    // from column -1, "abcd" shows "c" in column 1.
    if (c < 1) continue;
    if (c > platform::kScreenColumns) break;
    display.put(row, c, static_cast<std::uint8_t>(text[i]), colour);
  }
}

void put_centred(Display& display, int row, int first, int last, std::string_view text, std::uint8_t colour) {
  int width = last - first + 1;
  // A negative width would turn into a huge size_t, so it is raised to 0 and leaves no text.
  text = text.substr(0, static_cast<std::size_t>(std::max(0, width)));
  put_text(display, row, first + (width - static_cast<int>(text.size())) / 2, text, colour);
}

int read_plain_key(Display& display) {
  platform::Console& console = display.console();
  for (;;) {
    console.check_signals();
    console.take_break();
    if (std::optional<platform::KeyEvent> event = console.take_key()) {
      // The key that wakes a blanked display is used up here and never reaches the caller.
      if (console.blanked()) {
        console.set_blanked(false);
        continue;
      }
      if (event->kind == platform::KeyKind::kRefused) {
        display.beep();
        continue;
      }
      if (event->kind != platform::KeyKind::kKey || event->code == platform::key::kNone) continue;
      return event->code;
    }
    // Reached only when no key is waiting; what the caller drew is flushed before the wait, and
    // each new pass checks signals again.
    display.flush();
    console.wait_input(Display::kPassMs);
  }
}

SavedArea::SavedArea(Display& display, int row, int col, int rows, int cols)
    : display_(display), row_(row), col_(col), rows_(rows), cols_(cols) {
  // Cells are kept row by row, and restore() must walk them in the same order. The rectangle must
  // lie on the screen, as no edge is tested here.
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c)
      cells_.push_back(display.cells().at(r, c));
}

// The destructor does not do this, so the owner must call it; the copy is kept afterwards.
void SavedArea::restore() {
  std::size_t i = 0;
  for (int r = row_; r < row_ + rows_; ++r)
    for (int c = col_; c < col_ + cols_; ++c)
      display_.cells().at(r, c) = cells_[i++];
}

// The result points into the caller's characters and must not outlive them. Only spaces count as
// blanks; a text of nothing else gives an empty view.
std::string_view trim_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace quillard::screen
