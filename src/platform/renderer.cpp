#include "platform/renderer.h"

#include "platform/colour.h"
#include "platform/cp437.h"

namespace quillard::platform {

namespace {

// The longest run of unchanged cells that is sent again instead of moving the cursor over it.
constexpr int kLongestResend = 8;

std::string csi(int n, char final, bool omit_one) {
  std::string s = "\x1b[";
  if (!(omit_one && n == 1)) s += std::to_string(n);
  s += final;
  return s;
}

std::string cursor_position(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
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
  return "\x1b[0 q";
}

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

void Renderer::invalidate() {
  shown_.reset();
  row_ = col_ = 0;
  cursor_visible_.reset();
  cursor_shape_.reset();
}

std::string Renderer::render(const CellBuffer& cells, const CursorState& cursor) {
  std::string out;
  bool full = !shown_;
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    sgr_ = Sgr{-1, -1, 0};
    row_ = col_ = 1;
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
    if (cursor_shape_ != cursor.shape) out += cursor_shape_sequence(cursor.shape);
    if (cursor_visible_ != true) out += "\x1b[?25h";
    cursor_shape_ = cursor.shape;
  } else if (cursor_visible_ != false) {
    out += "\x1b[?25l";
  }
  cursor_visible_ = cursor.visible;
  return out;
}

void Renderer::move_to(std::string& out, int row, int col, const CellBuffer& cells) {
  if (row == row_ && col == col_) return;
  std::string best = cursor_position(row, col);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row_ != 0) {
    if (row == row_) {
      if (col == 1) consider("\r");
      consider(csi(col, 'G', true));
      if (col > col_) {
        consider(csi(col - col_, 'C', true));
        // Sending the cells in between again costs their characters when they already have the colours set.
        if (col - col_ <= kLongestResend) {
          std::string resend;
          bool same = true;
          for (int c = col_; c < col && same; ++c) {
            const Cell& cell = cells.at(row, c);
            Sgr want{foreground(cell.attr), background(cell.attr), blinks(cell.attr) ? 1 : 0};
            same = want.fg == sgr_.fg && want.bg == sgr_.bg && want.blink == sgr_.blink;
            append_cp437_utf8(resend, cell.ch);
          }
          if (same) consider(resend);
        }
      } else {
        consider(csi(col_ - col, 'D', true));
      }
    } else if (col == col_) {
      consider(row > row_ ? csi(row - row_, 'B', true) : csi(row_ - row, 'A', true));
    } else if (col == 1 && row == row_ + 1) {
      consider("\r\n");
    }
  }
  out += best;
  row_ = row;
  col_ = col;
}

void Renderer::set_colours(std::string& out, std::uint8_t attr) {
  Sgr want{foreground(attr), background(attr), blinks(attr) ? 1 : 0};
  std::string params;
  auto add = [&params](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (want.fg != sgr_.fg) {
    if (depth_ == ColourDepth::k24Bit) {
      std::string p;
      append_rgb(p, 38, kVgaPalette[static_cast<std::size_t>(want.fg)]);
      add(p);
    } else {
      add(std::to_string(((want.fg & kBrightBit) ? 90 : 30) + ansi_colour(want.fg)));
    }
  }
  if (want.bg != sgr_.bg) {
    if (depth_ == ColourDepth::k24Bit) {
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

void Renderer::put_cell(std::string& out, int /*row*/, int col, const Cell& cell) {
  set_colours(out, cell.attr);
  append_cp437_utf8(out, cell.ch);
  if (col >= kScreenColumns) {
    row_ = col_ = 0;  // at the right edge terminals differ in where the cursor stays
  } else {
    col_ = col + 1;
  }
}

}  // namespace quillard::platform
