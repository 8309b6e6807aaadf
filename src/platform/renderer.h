#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/cell_buffer.h"
#include "platform/console.h"

namespace quillard::platform {

enum class ColourDepth {
  k16,     // the 16 ANSI colours (bright foregrounds as 90-97)
  k24Bit,  // the VGA palette as 24-bit colours
};

// Turns the cell buffer into terminal output: it keeps a copy of what the terminal last received and sends
// only the cells that differ, with the shortest cursor moves and only the colour changes that differ from the
// cell before. The screen is drawn at the terminal's top left corner; autowrap is expected to be off.
class Renderer {
 public:
  explicit Renderer(ColourDepth depth) : depth_(depth) {}

  // The bytes that bring the terminal from what it last received to `cells` with `cursor`. Empty when nothing
  // changed.
  std::string render(const CellBuffer& cells, const CursorState& cursor);

  // The terminal's contents are unknown (start, resize, after an outside program): the next render clears the
  // terminal and sends every cell.
  void invalidate();

  ColourDepth depth() const { return depth_; }

 private:
  struct Sgr {
    int fg = -1;  // -1: the terminal's default or unknown
    int bg = -1;
    int blink = -1;
  };

  void move_to(std::string& out, int row, int col, const CellBuffer& cells);
  void set_colours(std::string& out, std::uint8_t attr);
  void put_cell(std::string& out, int row, int col, const Cell& cell);

  ColourDepth depth_;
  std::optional<CellBuffer> shown_;  // what the terminal has; nullopt: unknown
  Sgr sgr_;
  int row_ = 0;  // where the terminal's cursor is; 0: unknown
  int col_ = 0;
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
};

// The escape sequences the terminal backend sends when it takes and gives back the terminal.
namespace term {
// Alternate screen, autowrap off, cursor hidden, application keypad, modified-key reports (xterm
// modifyOtherKeys and the kitty protocol's disambiguation).
constexpr const char* kEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b=\x1b[>4;2m\x1b[>1u";
// The same undone in reverse order, with the cursor shape and colours reset.
constexpr const char* kLeave = "\x1b[<u\x1b[>4;0m\x1b>\x1b[0 q\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
}  // namespace term

}  // namespace quillard::platform
