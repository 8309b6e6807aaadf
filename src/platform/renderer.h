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
  kNone,   // no colours: a light background as reverse video, a bright foreground as bold
};

class CharMap;

// What the terminal is sent, from what its description and its answers say it can show.
struct RenderOptions {
  ColourDepth depth = ColourDepth::k16;
  bool blink = true;           // SGR blink; without it blinking cells are sent steady
  bool cursor_shapes = true;   // DECSCUSR
  bool cursor_colour = false;  // OSC 12: the cursor takes the colour of the character under it, as on the PC
  const CharMap* chars = nullptr;  // the locale's character set; null: UTF-8
};

// Turns the cell buffer into terminal output: it keeps a copy of what the terminal last received and sends
// only the cells that differ, with the shortest cursor moves and only the colour changes that differ from the
// cell before. The screen is drawn with its top left corner at the origin (the terminal's own top left corner
// unless moved, to centre it on a larger terminal); autowrap is expected to be off.
class Renderer {
 public:
  explicit Renderer(ColourDepth depth);
  explicit Renderer(const RenderOptions& options);

  // The bytes that bring the terminal from what it last received to `cells` with `cursor`. Empty when nothing
  // changed.
  std::string render(const CellBuffer& cells, const CursorState& cursor);

  // The terminal's contents are unknown (start, resize, after an outside program): the next render clears the
  // terminal and sends every cell.
  void invalidate();

  // Where the screen's row 1, column 1 is on the terminal (1-based). A change redraws everything.
  void set_origin(int top, int left);
  int top() const { return top_; }
  int left() const { return left_; }

  ColourDepth depth() const { return options_.depth; }

 private:
  struct Sgr {
    int fg = -1;  // -1: the terminal's default or unknown
    int bg = -1;
    int blink = -1;
  };

  void move_to(std::string& out, int row, int col, const CellBuffer& cells);
  Sgr wanted(std::uint8_t attr) const;
  void set_colours(std::string& out, std::uint8_t attr);
  void put_cell(std::string& out, int row, int col, const Cell& cell);

  void append_char(std::string& out, std::uint8_t ch) const;

  RenderOptions options_;
  const CharMap* chars_;
  int top_ = 1;
  int left_ = 1;
  std::optional<CellBuffer> shown_;  // what the terminal has; nullopt: unknown
  Sgr sgr_;
  int row_ = 0;  // where the terminal's cursor is; 0: unknown
  int col_ = 0;
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
  int cursor_colour_ = -1;  // the PC colour the cursor was last given (OSC 12); -1: not set
};

}  // namespace quillard::platform
