/*
 * Turns a cell buffer into escape sequences by walking it row by row and sending the cells that
 * differ from shown_. For such a cell move_to brings the terminal's cursor there, set_colours
 * sends the attributes that differ from sgr_, and the character follows. row_, col_ and sgr_
 * mirror the terminal's own state, so the bytes render returns must all reach the terminal, in
 * order. When something else has written to it, invalidate() has to come before the next render.
 */
#include "platform/renderer.h"

#include "platform/charset.h"
#include "platform/colour.h"

namespace quillard::platform {

namespace {

// The longest run of unchanged cells that is sent again instead of moving the cursor over it.
constexpr int kLongestResend = 8;

// With `omit_one` a count of 1 is left out, since these sequences take a missing parameter as 1:
// csi(1, 'C', true) gives ESC [ C, a byte less than ESC [ 1 C.
std::string csi(int n, char final, bool omit_one) {
  std::string s = "\x1b[";
  if (!(omit_one && n == 1)) s += std::to_string(n);
  s += final;
  return s;
}

// CUP to a position on the terminal.
std::string cursor_position(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Looks at the low four bits only, so a caller can pass a shifted colour with its higher digits
// still in place.
char hex_digit(int n) {
  return "0123456789abcdef"[n & 15];
}

// DECSCUSR: 3 blinking underline, 1 blinking block, 2 steady block.
const char* cursor_shape_sequence(CursorShape shape) {
  switch (shape) {
    case CursorShape::kUnderline:
      return "\x1b[3 q";
    case CursorShape::kHalfBlock:
      return "\x1b[1 q";
    case CursorShape::kFullBlock:
      return "\x1b[2 q";
  }
  // Reached only by a value outside the three cases; 0 asks for the terminal's default shape.
  return "\x1b[0 q";
}

// The selector is 38 for the foreground and 48 for the background: 38 with 0xAA5500 appends
// 38;2;170;85;0.
void append_rgb(std::string& out, int selector, std::uint32_t rgb) {
  out += std::to_string(selector);
  out += ";2;";
  out += std::to_string((rgb >> 16) & 0xFF);
  out += ';';
  out += std::to_string((rgb >> 8) & 0xFF);
  out += ';';
  out += std::to_string(rgb & 0xFF);
}

}  // namespace

Renderer::Renderer(ColourDepth depth) : Renderer(RenderOptions{depth}) {}

// The character map is kept as a pointer, so one given in the options must outlive the renderer.
Renderer::Renderer(const RenderOptions& options)
    : options_(options), chars_(options.chars != nullptr ? options.chars : &CharMap::utf8()) {}

// sgr_ can stay as it is: the empty shown_ makes the next render a full one, which resets the
// terminal's attributes and sgr_ together.
void Renderer::invalidate() {
  shown_.reset();
  row_ = col_ = 0;
  cursor_visible_.reset();
  cursor_shape_.reset();
  cursor_colour_ = -1;
}

void Renderer::set_origin(int top, int left) {
  // An unchanged origin keeps shown_, so repeating the call does not cost a full redraw.
  if (top == top_ && left == left_) return;
  top_ = top;
  left_ = left;
  invalidate();
}

void Renderer::append_char(std::string& out, std::uint8_t ch) const {
  out += (*chars_)[ch];
}

std::string Renderer::render(const CellBuffer& cells, const CursorState& cursor) {
  std::string out;
  bool full = !shown_;
  if (full) {
    // The attributes are reset before the erase because many terminals fill erased cells with the
    // current background colour.
    out += "\x1b[0m\x1b[H\x1b[2J";
    // Without colours, "all attributes off" is exactly 0, 0, 0. With colours the terminal's
    // defaults match no palette entry, so -1 makes the first cell send both its foreground and its
    // background.
    sgr_ = options_.depth == ColourDepth::kNone ? Sgr{0, 0, 0} : Sgr{-1, -1, 0};
    row_ = col_ = top_ == 1 && left_ == 1 ? 1 : 0;  // the terminal's home is the screen's only when not moved
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& cell = cells.at(row, col);
      if (!full && shown_->at(row, col) == cell) continue;
      move_to(out, row, col, cells);
      put_cell(out, row, col, cell);
    }
  }
  shown_ = cells;
  if (cursor.visible) {
    move_to(out, cursor.row, cursor.col, cells);
    if (options_.cursor_colour) {
      // The PC drew its cursor in the colour of the character under it; a terminal's own cursor colour may
      // be the background's.
      int fg = foreground(cells.at(cursor.row, cursor.col).attr);
      if (fg != cursor_colour_) {
        std::uint32_t rgb = kVgaPalette[static_cast<std::size_t>(fg)];
        out += "\x1b]12;#";
        // Six hexadecimal digits, the highest first: 0xAA5500 is sent as aa5500.
        for (int shift = 20; shift >= 0; shift -= 4)
          out += hex_digit(static_cast<int>(rgb >> shift));
        out += '\x07';
        cursor_colour_ = fg;
      }
    }
    // After invalidate() the optionals are empty and compare unequal to any value, so shape and
    // visibility are sent again.
    if (options_.cursor_shapes && cursor_shape_ != cursor.shape) out += cursor_shape_sequence(cursor.shape);
    if (cursor_visible_ != true) out += "\x1b[?25h";
    cursor_shape_ = cursor.shape;
  } else if (cursor_visible_ != false) {
    out += "\x1b[?25l";
  }
  cursor_visible_ = cursor.visible;
  return out;
}

// Starts from the absolute position and takes another way only when it is shorter in bytes. From
// column 10 to 12 in row 5, origin 1,1: ESC [5;12H is 7 bytes, ESC [12G is 5, ESC [2C is 4, and
// sending two ASCII cells again is 2, if their colours are already set.
void Renderer::move_to(std::string& out, int row, int col, const CellBuffer& cells) {
  if (row == row_ && col == col_) return;
  std::string best = cursor_position(row + top_ - 1, col + left_ - 1);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  // From an unknown position only the absolute move is right.
  if (row_ != 0) {
    if (row == row_) {
      // A carriage return goes to the terminal's first column, which is the screen's only when the
      // origin is not moved right.
      if (col == 1 && left_ == 1) consider("\r");
      consider(csi(col + left_ - 1, 'G', true));
      if (col > col_) {
        consider(csi(col - col_, 'C', true));
        // Sending the cells in between again costs their characters when they already have the colours set.
        if (col - col_ <= kLongestResend) {
          std::string resend;
          bool same = true;
          // The cells passed over are unchanged or already sent in this render, so `cells` holds
          // what the terminal shows there.
          for (int c = col_; c < col && same; ++c) {
            const Cell& cell = cells.at(row, c);
            Sgr want = wanted(cell.attr);
            same = want.fg == sgr_.fg && want.bg == sgr_.bg && want.blink == sgr_.blink;
            append_char(resend, cell.ch);
          }
          if (same) consider(resend);
        }
      } else {
        consider(csi(col_ - col, 'D', true));
      }
    } else if (col == col_) {
      consider(row > row_ ? csi(row - row_, 'B', true) : csi(row_ - row, 'A', true));
    } else if (col == 1 && row == row_ + 1 && left_ == 1) {
      consider("\r\n");
    }
  }
  out += best;
  row_ = row;
  col_ = col;
}

Renderer::Sgr Renderer::wanted(std::uint8_t attr) const {
  Sgr want{foreground(attr), background(attr), options_.blink && blinks(attr) ? 1 : 0};
  // Here fg and bg stop being colours and become switches for bold and reverse, so two colours
  // that look the same in this mode cause no output.
  if (options_.depth == ColourDepth::kNone) {  // bold for a bright foreground, reverse for a light background
    want.fg = (want.fg & kBrightBit) ? 1 : 0;
    want.bg = want.bg != 0 ? 1 : 0;
  }
  return want;
}

// Collects the differences into one SGR sequence, and sends none when there are none. In the
// colourless mode 22 and 27 turn bold and reverse off again.
void Renderer::set_colours(std::string& out, std::uint8_t attr) {
  Sgr want = wanted(attr);
  std::string params;
  auto add = [&params](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (options_.depth == ColourDepth::kNone) {
    if (want.fg != sgr_.fg) add(want.fg ? "1" : "22");
    if (want.bg != sgr_.bg) add(want.bg ? "7" : "27");
  } else if (want.fg != sgr_.fg) {
    if (options_.depth == ColourDepth::k24Bit) {
      std::string p;
      append_rgb(p, 38, kVgaPalette[static_cast<std::size_t>(want.fg)]);
      add(p);
    } else {
      add(std::to_string(((want.fg & kBrightBit) ? 90 : 30) + ansi_colour(want.fg)));
    }
  }
  if (options_.depth != ColourDepth::kNone && want.bg != sgr_.bg) {
    if (options_.depth == ColourDepth::k24Bit) {
      std::string p;
      append_rgb(p, 48, kVgaPalette[static_cast<std::size_t>(want.bg)]);
      add(p);
    } else {
      add(std::to_string(40 + ansi_colour(want.bg)));
    }
  }
  if (want.blink != sgr_.blink) add(want.blink ? "5" : "25");
  if (!params.empty()) out += "\x1b[" + params + "m";
  sgr_ = want;
}

// Prints at the terminal's cursor, so move_to must have been called for this cell first.
void Renderer::put_cell(std::string& out, int /*row*/, int col, const Cell& cell) {
  set_colours(out, cell.attr);
  append_char(out, cell.ch);
  if (col >= kScreenColumns) {
    row_ = col_ = 0;  // at the right edge terminals differ in where the cursor stays
  } else {
    // The next cell in the row then needs no move at all.
    col_ = col + 1;
  }
}

}  // namespace quillard::platform
