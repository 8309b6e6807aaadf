#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "platform/colour.h"
#include "platform/cp437.h"

namespace quillard::platform {
namespace {

// A renderer that has already sent a screen of light grey blanks, so that what follows is only the change.
struct Drawn {
  explicit Drawn(ColourDepth depth = ColourDepth::k16) : renderer(depth) { renderer.render(cells, cursor); }

  std::string change(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    cells.at(row, col) = Cell{ch, attr};
    return renderer.render(cells, cursor);
  }

  Renderer renderer;
  CellBuffer cells;
  CursorState cursor;
};

TEST(Renderer, AOneCellChangeSendsOnlyThatCell) {
  Drawn d;
  EXPECT_EQ(d.change(12, 40, 'X', attr::kLightGreyOnBlack), "\x1b[12;40HX");
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "") << "nothing changed, nothing sent";
  EXPECT_EQ(d.change(1, 1, 'Y', attr::kLightGreyOnBlack), "\x1b[HY");
  EXPECT_EQ(d.change(25, 80, 0xCD, attr::kLightGreyOnBlack), "\x1b[25;80H\xe2\x95\x90");
}

TEST(Renderer, ColoursFollowOneAnotherAlongARow) {
  Drawn d;
  d.cells.at(5, 10) = Cell{'A', attr::kWhiteOnRed};
  d.cells.at(5, 11) = Cell{'B', make_attr(colour::kYellow, colour::kRed)};
  d.cells.at(5, 12) = Cell{'C', make_attr(colour::kYellow, colour::kRed)};
  d.cells.at(5, 13) = Cell{'D', make_attr(colour::kYellow, colour::kBlue, true)};
  d.cells.at(5, 14) = Cell{'E', make_attr(colour::kYellow, colour::kBlue)};
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[5;10H\x1b[97;41mA\x1b[93mBC\x1b[44;5mD\x1b[25mE");
}

TEST(Renderer, PcColoursBecomeTheRightAnsiColours) {
  // The PC numbers blue 1 and red 4; ANSI numbers red 1 and blue 4.
  struct Case {
    int fg, bg;
    const char* sgr;
  };
  const Case cases[] = {
      {colour::kBlack, colour::kBlue, "\x1b[30;44m"},
      {colour::kBlue, colour::kBlack, "\x1b[34;40m"},
      {colour::kGreen, colour::kBlack, "\x1b[32;40m"},
      {colour::kCyan, colour::kBlack, "\x1b[36;40m"},
      {colour::kRed, colour::kBlack, "\x1b[31;40m"},
      {colour::kMagenta, colour::kBlack, "\x1b[35;40m"},
      {colour::kBrown, colour::kBlack, "\x1b[33;40m"},
      {colour::kLightGrey, colour::kRed, "\x1b[37;41m"},
      {colour::kDarkGrey, colour::kBlack, "\x1b[90;40m"},
      {colour::kLightBlue, colour::kBlack, "\x1b[94;40m"},
      {colour::kLightGreen, colour::kBlack, "\x1b[92;40m"},
      {colour::kLightCyan, colour::kBlack, "\x1b[96;40m"},
      {colour::kLightRed, colour::kBlack, "\x1b[91;40m"},
      {colour::kLightMagenta, colour::kBlack, "\x1b[95;40m"},
      {colour::kYellow, colour::kBlack, "\x1b[93;40m"},
      {colour::kWhite, colour::kBlack, "\x1b[97;40m"},
      {colour::kWhite, colour::kGreen, "\x1b[97;42m"},
      {colour::kWhite, colour::kCyan, "\x1b[97;46m"},
      {colour::kWhite, colour::kMagenta, "\x1b[97;45m"},
      {colour::kWhite, colour::kBrown, "\x1b[97;43m"},
      {colour::kWhite, colour::kLightGrey, "\x1b[97;47m"},
  };
  for (const Case& c : cases) {
    Renderer renderer(ColourDepth::k16);
    CellBuffer cells;
    cells.fill(Cell{' ', make_attr(c.fg, c.bg)});
    std::string out = renderer.render(cells, CursorState{});
    EXPECT_EQ(out.substr(0, 11 + std::string(c.sgr).size()), std::string("\x1b[0m\x1b[H\x1b[2J") + c.sgr)
        << c.fg << " on " << c.bg;
  }
}

TEST(Renderer, TwentyFourBitColoursAreTheVgaPalette) {
  Drawn d(ColourDepth::k24Bit);
  EXPECT_EQ(d.change(2, 3, 'a', make_attr(colour::kBrown, colour::kBlue)),
            "\x1b[2;3H\x1b[38;2;170;85;0;48;2;0;0;170ma");
  EXPECT_EQ(d.change(2, 4, 'b', make_attr(colour::kLightRed, colour::kBlue, true)),
            "\x1b[38;2;255;85;85;5mb");
  EXPECT_EQ(d.change(2, 5, 'c', make_attr(colour::kWhite, colour::kBlack)),
            "\x1b[38;2;255;255;255;48;2;0;0;0;25mc");
}

TEST(Renderer, CodePage437IsSentAsUnicode) {
  Drawn d;
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xBA, "\u2551"}, {0xC4, "\u2500"},
      {0xB3, "\u2502"}, {0xDA, "\u250C"}, {0x10, "\u25BA"}, {0x82, "\u00E9"},
      {0xB0, "\u2591"}, {0xDB, "\u2588"}, {0xF8, "\u00B0"}, {0x00, " "},
  };
  int col = 1;
  for (auto [ch, utf8] : cases) {
    std::string out = d.change(3, col, ch, attr::kLightGreyOnBlack);
    EXPECT_EQ(out.substr(out.size() - std::string(utf8).size()), utf8) << int(ch);
    col += 2;
  }
}

TEST(Renderer, TakesTheShortestWayToTheNextChange) {
  Drawn d;
  d.cells.at(10, 10) = Cell{'X', attr::kLightGreyOnBlack};
  d.cells.at(10, 12) = Cell{'Y', attr::kLightGreyOnBlack};  // one blank between: sent again, 1 byte
  d.cells.at(10, 30) = Cell{'Z', attr::kLightGreyOnBlack};  // far on the same row: cursor forward
  d.cells.at(11, 1) = Cell{'W', attr::kLightGreyOnBlack};   // next row, first column
  d.cells.at(12, 1) = Cell{'V', attr::kLightGreyOnBlack};
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[10;10HX Y\x1b[30GZ\r\nW\r\nV");
}

TEST(Renderer, ShowsHidesAndShapesTheCursor) {
  Drawn d;
  d.cursor = CursorState{3, 4, true, CursorShape::kUnderline};
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[3;4H\x1b[3 q\x1b[?25h");
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "");
  d.cursor.shape = CursorShape::kHalfBlock;
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[1 q");
  d.cursor.shape = CursorShape::kFullBlock;
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[2 q");
  // A change elsewhere puts the cursor back where it belongs.
  EXPECT_EQ(d.change(3, 10, 'Q', attr::kLightGreyOnBlack), "\x1b[6CQ\x1b[4G");
  d.cursor.visible = false;
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[?25l");
}

TEST(Renderer, AfterInvalidateEverythingIsSentAgain) {
  Drawn d;
  d.renderer.invalidate();
  std::string out = d.renderer.render(d.cells, d.cursor);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), kScreenRows * kScreenColumns);
}

// A screen like the program's forms: a double frame, a title bar, labels and fields in several colours.
CellBuffer form_screen() {
  CellBuffer cells;
  cells.fill(Cell{' ', attr::kWhiteOnBlue});
  for (int col = 1; col <= kScreenColumns; ++col) {
    cells.at(2, col) = cells.at(25, col) = Cell{0xCD, attr::kWhiteOnBlue};
    cells.at(1, col) = Cell{' ', make_attr(colour::kLightCyan, colour::kBlack)};
  }
  for (int row = 2; row <= kScreenRows; ++row) {
    cells.at(row, 1) = cells.at(row, kScreenColumns) = Cell{0xBA, attr::kWhiteOnBlue};
  }
  std::string label = "CLIENT:";
  for (int row = 5; row <= 21; row += 2) {
    for (std::size_t i = 0; i < label.size(); ++i)
      cells.at(row, 4 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(label[i]), attr::kYellowOnBlue};
    for (int col = 16; col < 46; ++col)
      cells.at(row, col) = Cell{'x', attr::kBlackOnLightGrey};
  }
  return cells;
}

TEST(Renderer, ReportsTheBytesOfAFullRedrawAndOfOneCell) {
  for (ColourDepth depth : {ColourDepth::k16, ColourDepth::k24Bit}) {
    Renderer renderer(depth);
    CellBuffer cells = form_screen();
    std::size_t full = renderer.render(cells, CursorState{}).size();
    cells.at(13, 20) = Cell{'Q', attr::kBlackOnLightGrey};
    std::size_t one = renderer.render(cells, CursorState{}).size();
    cells.at(13, 21) = Cell{'R', attr::kWhiteOnRed};
    std::size_t one_colour = renderer.render(cells, CursorState{}).size();
    std::cout << (depth == ColourDepth::k16 ? "16 colours" : "24-bit colours") << ": full redraw " << full
              << " bytes, one cell " << one << " bytes, one cell in a new colour " << one_colour
              << " bytes\n";
    EXPECT_LT(one, 48u);  // the move, the colours and the character
    EXPECT_GT(full, static_cast<std::size_t>(kScreenRows * kScreenColumns));
  }
}

}  // namespace
}  // namespace quillard::platform
