/*
 * Checks how windows go onto the screen and come off it again. A test builds a Harness, usually
 * lays a known background, describes a window with a ScreenDef and opens it through h.ui, then
 * reads characters and colours back by screen position. Screen positions count from row 1, column
 * 1, while the positions of elements count from the window's own first cell. The OpenScreen handle
 * decides how long a window stays: closing it or letting it go out of scope brings back what lay
 * beneath, so a test holds the handle while it looks.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

using testing::Harness;
namespace key = platform::key;

// Fills the whole screen with a pattern in one colour, so that what a window saves and restores shows.
void fill(Harness& h, char ch, std::uint8_t attr) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      h.display.put(r, c, static_cast<std::uint8_t>(ch), attr);
}

TEST(WindowTest, AWindowIsBlankedInItsColourAndRestoredWhenClosed) {
  Harness h;
  fill(h, '.', 0x07);
  const ScreenDef kWindow{.rows = 3, .cols = 5, .row = 10, .col = 20, .colour = 0x4F};
  {
    OpenScreen s = h.ui.open(kWindow);
    // The window covers columns 20 to 24, so seven characters from column 19 take in one untouched
    // dot on either side.
    EXPECT_EQ(h.text(10, 19, 7), ".     .");
    EXPECT_EQ(h.attr(12, 24), 0x4F);
    // Rows 10 to 12 belong to the window; row 13 is the first one below it.
    EXPECT_EQ(h.text(13, 20, 1), ".");
    EXPECT_EQ(h.display.screen_colour(), 0x4F);
  }
  EXPECT_EQ(h.text(10, 19, 7), ".......");
  EXPECT_EQ(h.attr(12, 24), 0x07);
  EXPECT_FALSE(h.ui.has_screen());
}

// A window with a drop shadow blanks only its own cells: the cells under its shadow keep their characters
// (dark grey on black), the two corners beside the shadow keep character and colour, and closing it gives
// everything back.
TEST(WindowTest, AWindowKeepsWhatLiesUnderItsShadowAndCorners) {
  Harness h;
  // Neighbouring cells get different letters, so a cell restored from the wrong place would show,
  // which a uniform fill would hide.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      h.display.put(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), 0x1E);
  // The shadow is counted in the size: of the 4 x 8 cells the coloured box takes 3 x 6, and the
  // last row and last two columns are left for shadow and corners.
  const ScreenDef kWindow{.rows = 4, .cols = 8, .row = 10, .col = 20, .colour = 0x4F, .shadow = true};
  // Window cells: ' ' blanked in 0x4F, 's' shadow (0x08, character kept), 'c' corner (as it was).
  const char* const kExpected[] = {
      "      cc",
      "      ss",
      "      ss",
      "ccssssss",
  };
  // A copy, not a reference: the console's cells change as soon as the window opens.
  const platform::CellBuffer before = h.console.cells();
  {
    OpenScreen s = h.ui.open(kWindow);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int row = 10 + r;
        const int col = 20 + c;
        const platform::Cell was = before.at(row, col);
        const platform::Cell now = h.console.cells().at(row, col);
        switch (kExpected[r][c]) {
          case ' ':
            EXPECT_EQ(now.ch, ' ') << row << "," << col;
            EXPECT_EQ(now.attr, 0x4F) << row << "," << col;
            break;
          case 's':
            EXPECT_EQ(now.ch, was.ch) << row << "," << col;
            EXPECT_EQ(now.attr, 0x08) << row << "," << col;
            break;
          default:
            EXPECT_EQ(now.ch, was.ch) << row << "," << col;
            EXPECT_EQ(now.attr, was.attr) << row << "," << col;
            break;
        }
      }
    }
  }
  // Goes one cell beyond the window on all four sides, so that a restore that spills over its edge
  // is caught as well.
  for (int r = 9; r <= 14; ++r)
    for (int c = 19; c <= 28; ++c) {
      EXPECT_EQ(h.console.cells().at(r, c).ch, before.at(r, c).ch);
      EXPECT_EQ(h.console.cells().at(r, c).attr, before.at(r, c).attr);
    }
}

// A window drawn over the screen with its shadow recolours only the shadow and leaves its corners too.
TEST(WindowTest, AWindowDrawnOverKeepsItsCornersToo) {
  Harness h;
  fill(h, '.', 0x1E);
  // The window spans rows 5 to 7 and columns 5 to 10. Its box is rows 5 and 6, columns 5 to 8; the
  // corners are columns 9 and 10 of row 5 and columns 5 and 6 of row 7.
  const ScreenDef kWindow{
      .rows = 3, .cols = 6, .row = 5, .col = 5, .colour = 0x4F, .draw_over = true, .shadow = true};
  OpenScreen s = h.ui.open(kWindow);
  EXPECT_EQ(h.attr(5, 5), 0x4F);
  EXPECT_EQ(h.attr(5, 9), 0x1E) << "corner";
  EXPECT_EQ(h.attr(7, 5), 0x1E) << "corner";
  EXPECT_EQ(h.attr(6, 10), 0x08);
  EXPECT_EQ(h.attr(7, 7), 0x08);
  // With draw_over the box is recoloured but not blanked, so the dots remain across box and corner
  // alike.
  EXPECT_EQ(h.text(5, 5, 6), "......");
}

// A cursor shown while a window is open does not stay behind when it closes: the cursor is as it was when the
// window opened.
TEST(WindowTest, ClosingAWindowPutsTheCursorBackAsItWas) {
  Harness h;
  h.display.set_cursor(5, 7);
  const platform::CursorState shown = h.console.cursor();
  const ScreenDef kOuter{.rows = 10, .cols = 40, .row = 2, .col = 2, .colour = 0x1F};
  const ScreenDef kInner{.rows = 3, .cols = 10, .row = 4, .col = 4, .colour = 0x4F};
  {
    OpenScreen outer = h.ui.open(kOuter);
    h.display.hide_cursor();
    {
      OpenScreen inner = h.ui.open(kInner);
      h.display.set_cursor(3, 46);
    }
    // The cursor was already hidden when the inner window opened, so closing that one hides it
    // again; only closing the outer one brings back the cursor at 5,7.
    EXPECT_FALSE(h.console.cursor().visible);
  }
  EXPECT_EQ(h.console.cursor(), shown);
}

TEST(WindowTest, ScreensCloseInStackOrder) {
  Harness h;
  fill(h, '.', 0x07);
  const ScreenDef kLower{.rows = 5, .cols = 10, .row = 5, .col = 5, .colour = 0x1F, .border = 1};
  const ScreenDef kUpper{.rows = 5, .cols = 10, .row = 7, .col = 8, .colour = 0x4F, .border = 4};
  OpenScreen lower = h.ui.open(kLower);
  OpenScreen upper = h.ui.open(kUpper);
  EXPECT_EQ(h.display.border(), 4);
  // Closing by definition acts on the current screen only, and that is kUpper here.
  h.ui.close(kLower);  // not the current screen: nothing happens
  EXPECT_EQ(h.ui.open_screens(), 2u);
  // Closing through the handle is refused in the same way while another screen lies above, and the
  // handle stays open.
  lower.close();
  EXPECT_EQ(h.ui.open_screens(), 2u);
  upper.close();
  EXPECT_EQ(h.ui.open_screens(), 1u);
  EXPECT_EQ(h.display.screen_colour(), 0x1F);
  EXPECT_EQ(h.display.border(), 1);
  EXPECT_EQ(h.attr(7, 8), 0x1F);
  // Column 14 is the lower window's last column and column 15 is background. The upper window
  // covered both, so its closing has to give back a blank and a dot.
  EXPECT_EQ(h.text(9, 14, 2), " .");
  EXPECT_FALSE(upper.is_open());
  EXPECT_TRUE(lower.is_open());
}

TEST(WindowTest, AProcedureThatReturnsClosesItsScreensEvenUnderOthers) {
  Harness h;
  fill(h, '.', 0x07);
  const ScreenDef kOuter{.rows = 5, .cols = 10, .row = 5, .col = 5, .colour = 0x1F};
  const ScreenDef kInner{.rows = 2, .cols = 4, .row = 6, .col = 6, .colour = 0x4F};
  // Declared outside the block so that this handle outlives the outer one and can be asked
  // afterwards whether its screen is still open.
  OpenScreen inner;
  {
    OpenScreen outer = h.ui.open(kOuter);
    inner = h.ui.open(kInner);
  }  // the outer handle goes: the inner screen above it is closed first
  EXPECT_FALSE(h.ui.has_screen());
  EXPECT_FALSE(inner.is_open());
  EXPECT_EQ(h.text(5, 5, 10), "..........");
  EXPECT_EQ(h.attr(6, 6), 0x07);
}

TEST(WindowTest, WindowColourRules) {
  Harness h;
  fill(h, 'x', 0x07);
  // Covers rows 1 to 10. The cases on row 2 therefore open over colour 0x12, those on row 12 over
  // the bare fill of 'x' in 0x07.
  const ScreenDef kBase{.rows = 10, .cols = 40, .row = 1, .col = 1, .colour = 0x12};
  OpenScreen base = h.ui.open(kBase);
  struct Case {
    const char* what;
    ScreenDef def;
    char ch;
    std::uint8_t attr;
  };
  // The styles work on the attribute byte: blink sets the top bit (0x34 becomes 0xB4), bright sets
  // bit 3 of the foreground (0x3C), and reverse swaps the two halves (0x43).
  const Case cases[] = {
      {"own colour", {.rows = 1, .cols = 2, .row = 2, .col = 2, .colour = 0x34}, ' ', 0x34},
      {"inherits the previous screen's",
       {.rows = 1, .cols = 2, .row = 2, .col = 2, .colour = Colour()},
       ' ',
       0x12},
      {"blink",
       {.rows = 1, .cols = 2, .row = 2, .col = 2, .colour = 0x34, .style = {.blink = true}},
       ' ',
       0xB4},
      {"bright",
       {.rows = 1, .cols = 2, .row = 2, .col = 2, .colour = 0x34, .style = {.bright = true}},
       ' ',
       0x3C},
      {"reverse",
       {.rows = 1, .cols = 2, .row = 2, .col = 2, .colour = 0x34, .style = {.reverse = true}},
       ' ',
       0x43},
      {"draws over: characters kept, window colour",
       {.rows = 1, .cols = 2, .row = 12, .col = 2, .colour = 0x34, .draw_over = true},
       'x',
       0x34},
      {"draws over and inherits: colours kept too",
       {.rows = 1, .cols = 2, .row = 12, .col = 2, .colour = Colour(), .draw_over = true},
       'x',
       0x07},
  };
  for (const Case& c : cases) {
    // The handle ends with the loop's pass, so the next case opens over the base window again and
    // not over the previous case.
    OpenScreen s = h.ui.open(c.def);
    EXPECT_EQ(static_cast<char>(h.console.ch(c.def.row.constant, 2)), c.ch) << c.what;
    EXPECT_EQ(h.attr(c.def.row.constant, 3), c.attr) << c.what;
  }
}

TEST(WindowTest, ElementsTakeTheColourBeneathUnlessTheyHaveTheirOwn) {
  Harness h;
  fill(h, 'x', 0x07);
  const ScreenDef kWindow{.rows = 5,
                          .cols = 20,
                          .row = 1,
                          .col = 1,
                          .colour = 0x1E,
                          .elements = {
                              Text{.row = 1, .col = 1, .text = "own", .colour = 0x4F},
                              Text{.row = 2, .col = 1, .text = "beneath"},
                              Text{.row = 3, .col = 1, .text = "bright", .style = {.bright = true}},
                              Paint{.row = 4, .col = 1, .rows = 1, .cols = 3, .colour = 0x70},
                          }};
  OpenScreen s = h.ui.open(kWindow);
  EXPECT_EQ(h.attr(1, 1), 0x4F);
  EXPECT_EQ(h.attr(2, 1), 0x1E);
  EXPECT_EQ(h.attr(3, 1), 0x1E);  // already bright
  // The painted area is columns 1 to 3 of row 4; column 4, checked next, is the first cell outside
  // it and keeps the window's colour.
  EXPECT_EQ(h.attr(4, 2), 0x70);
  EXPECT_EQ(h.attr(4, 4), 0x1E);
  // Over a window that draws over and inherits, the colour beneath is what the screen had.
  const ScreenDef kOver{.rows = 1,
                        .cols = 10,
                        .row = 10,
                        .col = 1,
                        .colour = Colour(),
                        .draw_over = true,
                        .elements = {Text{.row = 1, .col = 1, .text = "see", .style = {.reverse = true}}}};
  OpenScreen over = h.ui.open(kOver);
  EXPECT_EQ(h.text(10, 1, 4), "seex");
  // The row still has the fill's 0x07, as the first window ends at row 5, and reversing that gives
  // 0x70.
  EXPECT_EQ(h.attr(10, 1), 0x70);
}

TEST(WindowTest, TextsAreRunLengthCodedWithATransparentCharacter) {
  Harness h;
  fill(h, '.', 0x07);
  // repeat() yields the coded form of a run, and expand_text() turns it back into plain
  // characters.
  EXPECT_EQ(expand_text("a" + repeat('-', 5) + "b"), "a-----b");
  // A 3 x 5 frame written as one text of width 5, its inside transparent.
  std::string frame =
      "+" + repeat('-', 3) + "+" + "|" + repeat(kTransparent, 3) + "|" + "+" + repeat('-', 3) + "+";
  // The width of 5 breaks the 15 characters into three rows. The window starts at 2,2, so the
  // inside of the frame is row 3, columns 3 to 5, and the paint covers only columns 3 and 4 of it.
  const ScreenDef kFrame{
      .rows = 3,
      .cols = 5,
      .row = 2,
      .col = 2,
      .colour = 0x1E,
      .draw_over = true,
      .elements = {Text{.row = 1, .col = 1, .text = frame, .width = 5},
                   Paint{.row = 2, .col = 2, .rows = 1, .cols = 2, .colour = 0x08, .keep_characters = true}}};
  OpenScreen s = h.ui.open(kFrame);
  EXPECT_EQ(h.text(2, 2, 5), "+---+");
  EXPECT_EQ(h.text(3, 2, 5), "|...|");
  EXPECT_EQ(h.text(4, 2, 5), "+---+");
  EXPECT_EQ(h.attr(3, 3), 0x08);  // the shadow keeps the characters
  EXPECT_EQ(h.attr(3, 5), 0x1E);
}

TEST(WindowTest, TheColourOverrideColoursEverythingDrawnAfterIt) {
  Harness h;
  // Has to come before the window is opened, since only later drawing is affected. White on black
  // is 0x0F, which wins over both the window's 0x1E and the text's own 0x4F.
  h.display.set_colours(platform::colour::kWhite, platform::colour::kBlack);
  const ScreenDef kWindow{.rows = 2,
                          .cols = 10,
                          .row = 1,
                          .col = 1,
                          .colour = 0x1E,
                          .elements = {Text{.row = 1, .col = 1, .text = "abc", .colour = 0x4F}}};
  OpenScreen s = h.ui.open(kWindow);
  EXPECT_EQ(h.attr(1, 1), 0x0F);
  EXPECT_EQ(h.attr(2, 5), 0x0F);
}

TEST(WindowTest, RepeatGroupsPlaceTheirMembersDownThenAcross) {
  Harness h;
  values::Short index;
  values::String<4> name;
  // members = 2 makes the group out of the two elements that follow it, so "end" is drawn once.
  // Copies run down first: copy k is moved by 2 * ((k - 1) % 3) rows and 10 * ((k - 1) / 3)
  // columns, which puts copy 6 of the field at row 2 + 4, column 3 + 10.
  const ScreenDef kList{
      .rows = 10,
      .cols = 40,
      .row = 1,
      .col = 1,
      .colour = 0x07,
      .elements = {
          Repeat{.down = 3, .across = 2, .row_step = 2, .col_step = 10, .index = index, .members = 2},
          Text{.row = 2, .col = 1, .text = ">"},
          DisplayField{.row = 2, .col = 3, .var = name, .picture = &values::kStringPicture<4>, .id = 7},
          Text{.row = 9, .col = 1, .text = "end"},
      }};
  OpenScreen s = h.ui.open(kList);
  EXPECT_EQ(h.text(2, 1, 1), ">");
  EXPECT_EQ(h.text(6, 1, 1), ">");
  EXPECT_EQ(h.text(2, 11, 1), ">");
  EXPECT_EQ(h.text(6, 11, 1), ">");
  // A fourth copy downwards would land here.
  EXPECT_EQ(h.text(8, 1, 1), " ");
  for (int k = 1; k <= 6; ++k) {
    // The index variable tells display_element() which copy to draw, so it must be set before the
    // call. One variable serves the six copies in turn, and those drawn earlier keep their text.
    values::assign(index, values::Value(k));
    values::assign(name, values::Value("N" + std::to_string(k)));
    h.ui.display_element(7);
  }
  EXPECT_EQ(h.text(2, 3, 2), "N1");
  EXPECT_EQ(h.text(4, 3, 2), "N2");
  EXPECT_EQ(h.text(6, 3, 2), "N3");
  EXPECT_EQ(h.text(2, 13, 2), "N4");
  EXPECT_EQ(h.text(6, 13, 2), "N6");
  EXPECT_EQ(h.text(9, 1, 3), "end");
}

TEST(WindowTest, StringFieldsHoldTheirOwnValue) {
  Harness h;
  constexpr int kMessage = 1;
  const ScreenDef kForm{
      .rows = 3,
      .cols = 40,
      .row = 1,
      .col = 1,
      .colour = 0x5B,
      .elements = {StringField{.row = 2, .col = 6, .width = 30, .style = {.bright = true}, .id = kMessage}}};
  OpenScreen s = h.ui.open(kForm);
  h.ui.set_string(kMessage, "    Record will be Added");
  // The 24 characters are padded with blanks to the field's width of 30, and the leading blanks
  // are kept. The stored value read back below is padded too.
  EXPECT_EQ(h.text(2, 6, 30), "    Record will be Added      ");
  // The foreground of 0x5B already has the bright bit, so the style changes nothing.
  EXPECT_EQ(h.attr(2, 6), 0x5B);
  EXPECT_EQ(h.ui.string_value(kMessage), "    Record will be Added      ");
}

}  // namespace
}  // namespace quillard::screen
