#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

namespace quillard::platform {

// The PC text screen: 25 rows of 80 cells, each a character of code page 437 and a colour attribute byte
// (bits 0-3 foreground, bits 4-6 background, bit 7 blink). Rows and columns are 1-based, as everywhere in the
// program: rows 1-25, columns 1-80.
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// The program's video memory. Whatever is drawn here reaches the terminal at the next flush of the console.
class CellBuffer {
 public:
  CellBuffer() = default;

  static bool on_screen(int row, int col) {
    return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenColumns;
  }

  // The cell at row, col; both must be on the screen.
  Cell& at(int row, int col) { return cells_[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }

  // Sets every cell to `cell`.
  void fill(Cell cell) { cells_.fill(cell); }

  friend bool operator==(const CellBuffer&, const CellBuffer&) = default;

 private:
  static std::size_t index(int row, int col) {
    if (!on_screen(row, col)) std::abort();  // a caller that does not clamp is a fault, never a stray write
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1));
  }

  std::array<Cell, kScreenRows * kScreenColumns> cells_{};
};

}  // namespace quillard::platform
