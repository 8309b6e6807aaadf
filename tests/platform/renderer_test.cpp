/*
 * Checks, byte for byte in many places, the escape sequences that render returns for a buffer of
 * character cells. The first render clears the terminal and sends the whole screen; a later one
 * returns the difference from the render before it. What a step expects therefore depends on the
 * steps before it, which leave the terminal's cursor and colours where the next output starts.
 * Many tests begin with Drawn, which has the first full screen behind it, and others use a bare
 * Renderer to look at that first screen itself. Rows and columns count from 1.
 */
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "platform/charset.h"
#include "platform/colour.h"
#include "platform/cp437.h"

namespace quillard::platform {
namespace {

// A renderer that has already sent a screen of light grey blanks, so that what follows is only the change.
struct Drawn {
  // The bytes of this first render are dropped on purpose. The cursor in it is hidden, so later
  // output has no move that puts it back.
  explicit Drawn(ColourDepth depth = ColourDepth::k16) : renderer(depth) { renderer.render(cells, cursor); }
  explicit Drawn(const RenderOptions& options) : renderer(options) { renderer.render(cells, cursor); }

  // The cell stays changed after the call, so calls in one test add up. A second call for the next
  // column needs no move, and one with the same attribute needs no colour sequence.
  std::string change(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    cells.at(row, col) = Cell{ch, attr};
    return renderer.render(cells, cursor);
  }

  Renderer renderer;
  CellBuffer cells;
  CursorState cursor;
};

// No colours are expected, as light grey on black is already in force from the first screen. Row
// 1, column 1 is the default of the cursor move, so its numbers are left out, and 0xCD becomes the
// three UTF-8 bytes of U+2550.
TEST(Renderer, AOneCellChangeSendsOnlyThatCell) {
  Drawn d;
  EXPECT_EQ(d.change(12, 40, 'X', attr::kLightGreyOnBlack), "\x1b[12;40HX");
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "") << "nothing changed, nothing sent";
  EXPECT_EQ(d.change(1, 1, 'Y', attr::kLightGreyOnBlack), "\x1b[HY");
  EXPECT_EQ(d.change(25, 80, 0xCD, attr::kLightGreyOnBlack), "\x1b[25;80H\xe2\x95\x90");
}

// One move serves the five cells, and each sends just the part of its colours that differs from
// its neighbour's: B changes the foreground (93), C nothing, D the background and blink (44;5),
// and E ends the blink (25).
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
  // A new Renderer for each case makes render send the full screen, with both colours named. The
  // reset, home and clear before them take 4 + 3 + 4 = 11 bytes, which is the 11 in the length
  // compared; the cells after the colours are not looked at.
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
  // The blue background carries over from the cell before, so the foreground and the blink are
  // enough here. The next cell changes both colours and has to end the blink with 25 as well.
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
    // Just the end of the output is compared, because a move or a blank comes before the
    // character: col goes up by two, leaving an untouched cell between. Code 0x00 has to come out
    // as a blank, not as a zero byte.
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
  // After Y the cursor is in column 13, and the absolute column 30 takes 5 bytes where sending the
  // blanks between would take 17. The start of the next row costs two bytes as a carriage return
  // and line feed, less than any numbered move.
  EXPECT_EQ(d.renderer.render(d.cells, d.cursor), "\x1b[10;10HX Y\x1b[30GZ\r\nW\r\nV");
}

TEST(Renderer, ShowsHidesAndShapesTheCursor) {
  Drawn d;
  // Position, shape and visibility are separate sequences, and each is sent when it changes. The
  // half block goes out as shape 1, a blinking block, and the full block as shape 2, a steady one.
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
  // Every cell is sent, even though the clear has already blanked the terminal. The count is exact
  // because the cursor is hidden: a cursor shape sequence holds a blank of its own.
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
  // This runs after the loop for the horizontal lines and starts at row 2, so 0xBA replaces 0xCD
  // in the four corners.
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
    // Row 13 is one of the field rows and column 20 lies inside the field, so the cell keeps its
    // colours. They still have to be sent, since the full redraw ended on the white and blue
    // frame. In 24-bit colour that makes 8 bytes of move, 30 of colours and 1 character, 39 in all
    // and under the limit of 48.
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

TEST(Renderer, ALocaleWithoutTheCharactersGetsItsOwnCodesOrStandIns) {
  CharMap ascii = CharMap::for_codeset("ANSI_X3.4-1968");
  RenderOptions o;
  // The options hold a pointer to the map, so the map is declared first and outlives the renderer
  // that uses it.
  o.chars = &ascii;
  Drawn d(o);
  EXPECT_EQ(d.change(2, 1, 0xC9, attr::kLightGreyOnBlack), "\x1b[2H+");
  EXPECT_EQ(d.change(2, 2, 0xCD, attr::kLightGreyOnBlack), "=");
  EXPECT_EQ(d.change(2, 3, 0x82, attr::kLightGreyOnBlack), "e");
  CharMap latin1 = CharMap::for_codeset("ISO-8859-1");
  o.chars = &latin1;
  Drawn l(o);
  EXPECT_EQ(l.change(2, 1, 0x82, attr::kLightGreyOnBlack), "\x1b[2H\xe9");
  // What is sent never holds UTF-8 in a locale that is not UTF-8.
  CellBuffer all;
  // The 256 codes fill rows 1 to 3 and the first 16 columns of row 4: code 255 lands on row 4,
  // column 16.
  for (int i = 0; i < 256; ++i)
    all.at(1 + i / 80, 1 + i % 80) = Cell{static_cast<std::uint8_t>(i), attr::kLightGreyOnBlack};
  Renderer r(RenderOptions{ColourDepth::k16, true, true, false, &ascii});
  std::string out = r.render(all, CursorState{});
  // The bytes are taken as unsigned: where char is signed, a byte of 0x80 or more would be
  // negative and pass the comparison.
  for (unsigned char b : out)
    EXPECT_LT(b, 0x80);
}

TEST(Renderer, ATerminalWithoutColoursGetsReverseAndBoldAndNoBlinkWithoutIt) {
  RenderOptions o;
  o.depth = ColourDepth::kNone;
  o.blink = false;
  Drawn d(o);
  // White on blue blinking: bold (bright), reverse (a light background), not blinking.
  std::string out = d.change(5, 5, 'A', make_attr(colour::kWhite, colour::kBlue, true));
  EXPECT_EQ(out, "\x1b[5;5H\x1b[1;7mA");
  // 22 ends the bold and 27 the reverse. There is no move, as column 6 is where A left the cursor.
  out = d.change(5, 6, 'B', attr::kLightGreyOnBlack);
  EXPECT_EQ(out, "\x1b[22;27mB");
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos);
}

TEST(Renderer, BlinkIsSentOnlyWhereTheTerminalHasIt) {
  RenderOptions o;
  o.blink = false;
  Drawn d(o);
  EXPECT_EQ(d.change(1, 1, 'Q', make_attr(colour::kYellow, colour::kRed, true)), "\x1b[H\x1b[93;41mQ");
}

TEST(Renderer, TheScreenSitsInTheMiddleOfALargerTerminal) {
  Renderer r(ColourDepth::k16);
  // The origin is the terminal position of row 1, column 1, so 2 is added to rows and 10 to
  // columns: row 25, column 80 becomes 27;90. A carriage return would go to the terminal's own
  // first column, outside the screen.
  r.set_origin(3, 11);
  CellBuffer cells;
  cells.fill(Cell{' ', attr::kLightGreyOnBlack});
  cells.at(1, 1) = Cell{'A', attr::kLightGreyOnBlack};
  cells.at(2, 1) = Cell{'B', attr::kLightGreyOnBlack};
  std::string full = r.render(cells, CursorState{});
  EXPECT_EQ(full.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(full.find("\x1b[3;11H"), std::string::npos)
      << "row 1, column 1 is the terminal's row 3, column 11";
  EXPECT_EQ(full.find("\r"), std::string::npos)
      << "no carriage return: the screen does not start at column 1";
  cells.at(25, 80) = Cell{'Z', attr::kLightGreyOnBlack};
  EXPECT_EQ(r.render(cells, CursorState{}), "\x1b[27;90HZ");
  cells.at(25, 1) = Cell{'Y', attr::kLightGreyOnBlack};
  EXPECT_EQ(r.render(cells, CursorState{}), "\x1b[27;11HY");
  cells.at(25, 40) = Cell{'X', attr::kLightGreyOnBlack};
  EXPECT_EQ(r.render(cells, CursorState{}), "\x1b[50GX") << "an absolute column is the terminal's";
}

TEST(Renderer, TheCursorTakesTheColourOfTheCharacterUnderIt) {
  RenderOptions o;
  o.cursor_colour = true;
  Drawn d(o);
  d.cells.at(3, 4) = Cell{'x', make_attr(colour::kYellow, colour::kBlue)};
  d.cells.at(3, 5) = Cell{'y', make_attr(colour::kYellow, colour::kCyan)};
  d.cells.at(3, 6) = Cell{'z', make_attr(colour::kBlack, colour::kCyan)};
  // The cells are drawn while the cursor is still hidden, so the outputs below come from the
  // cursor alone. The cell at column 5 has another background but the same yellow foreground, and
  // the foreground is what sets the cursor's colour.
  d.renderer.render(d.cells, d.cursor);
  d.cursor = CursorState{3, 4, true, CursorShape::kUnderline};
  std::string out = d.renderer.render(d.cells, d.cursor);
  EXPECT_NE(out.find("\x1b]12;#ffff55\x07"), std::string::npos) << "bright yellow, as the PC drew it";
  d.cursor.col = 5;
  out = d.renderer.render(d.cells, d.cursor);
  EXPECT_EQ(out.find("\x1b]12;"), std::string::npos) << "the same colour is not sent again";
  d.cursor.col = 6;
  out = d.renderer.render(d.cells, d.cursor);
  EXPECT_NE(out.find("\x1b]12;#000000\x07"), std::string::npos);
  // Without the terminal's support nothing of it is sent, nor cursor shapes where it has none.
  RenderOptions plain;
  plain.cursor_shapes = false;
  Drawn p(plain);
  p.cursor = CursorState{3, 4, true, CursorShape::kHalfBlock};
  EXPECT_EQ(p.renderer.render(p.cells, p.cursor), "\x1b[3;4H\x1b[?25h");
}

}  // namespace
}  // namespace quillard::platform
