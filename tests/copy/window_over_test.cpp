// Windows opened over the copy screens keep what lies under their drop shadows and corners: the pick lists
// over the copy form, the product form over its list, the needed-date window over the screen it opens on.

#include <string>

#include "copy/copy.h"
#include "fixture.h"
#include "picklists/picklists.h"

namespace quillard::testing {
namespace {

constexpr std::uint8_t kShadow = 0x08;  // dark grey on black

// A window of `rows` x `cols` at screen row `top`, column `left` whose last row and two columns are its
// shadow: the shadow cells show the characters of `before` in dark grey on black, the two corners beside the
// shadow show `before` as it was, character and colour.
void expect_kept_under_shadow(const Shot& before, const Shot& after, int top, int left, int rows, int cols) {
  const int bottom = top + rows - 1;
  const int right = left + cols - 1;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const bool side = c >= right - 1;
      const bool corner = (side && r == top) || (r == bottom && c <= left + 1);
      const bool shadow = !corner && (side || r == bottom);
      if (!corner && !shadow) continue;
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c) + (corner ? " corner" : " shadow"));
      EXPECT_EQ(after.cells.at(r, c).ch, before.cells.at(r, c).ch);
      EXPECT_EQ(after.attr(r, c), corner ? before.attr(r, c) : kShadow);
    }
  }
}

class WindowOverTest : public CopyTest {
 protected:
  WindowOverTest() { pick_lists(); }
};

TEST_F(WindowOverTest, TheProductListKeepsTheFormUnderItsShadowAndCorners) {
  prepare(program::kAdd, 0);
  keys().type("acme").snapshot();      // 1: the form, the client typed
  keys().key(key::kEnter).snapshot();  // 2: the product list over it
  keys().key(key::kEsc).key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_TRUE(is_form(shots[0]));
  ASSERT_TRUE(shots[1].shows("Product Picklist"));
  EXPECT_EQ(shots[1].text(3, 32, 2), "Me") << "of \"Message\"";
  EXPECT_EQ(shots[1].text(24, 4, 9), "F1 = Help");
  EXPECT_EQ(shots[1].text(24, 18, 16), "F2 = Edit Ad Cop");
  EXPECT_EQ(shots[1].attr(24, 4), shots[0].attr(24, 4)) << "a corner keeps its colour";
  expect_kept_under_shadow(shots[0], shots[1], 2, 3, 23, 31);
}

TEST_F(WindowOverTest, TheSalespersonListKeepsTheFormUnderItsShadow) {
  std::uint32_t r = copy({.client = "ACME",
                          .product = "COLA",
                          .needed = day(10, 25, 1991),
                          .salesperson = "SUE",
                          .announcer = "MARK",
                          .writer = "BAKER",
                          .coop = "N"});
  prepare(program::kChange, r);
  for (int i = 0; i < 17; ++i)
    keys().key(key::kEnter);                            // to the salesperson
  keys().key(key::kCtrlHome).type("SM").snapshot();     // 1: the form
  keys().key(key::kEnter).snapshot();                   // 2: the salesperson list over it
  keys().key(key::kEsc).key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_TRUE(is_form(shots[0]));
  ASSERT_TRUE(shots[1].shows("Account Executive Picklist"));
  EXPECT_EQ(shots[1].text(22, 3, 12), "SALESPERSON:");
  expect_kept_under_shadow(shots[0], shots[1], 2, 3, 21, 33);
}

TEST_F(WindowOverTest, TheProductFormKeepsItsListUnderItsShadow) {
  keys().snapshot();                 // 1: the product list
  keys().key(key::kIns).snapshot();  // 2: the product form over it
  keys().key(key::kEsc).key(key::kEsc).key(key::kEsc);
  ASSERT_TRUE(run(picklists::PRODLIST).returned);
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_TRUE(shots[1].shows("Maintain Products"));
  EXPECT_EQ(shots[1].cells.at(16, 31).ch, 0xBA) << "the list's frame";
  expect_kept_under_shadow(shots[0], shots[1], 10, 21, 7, 42);
}

TEST_F(WindowOverTest, TheNeededDateWindowKeepsTheScreenUnderItsShadowAndCorners) {
  // A screen of text and boxes under the window.
  for (int r = 2; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      p.display.put(r, c, static_cast<std::uint8_t>(c % 2 == 0 ? '\xCD' : '0' + (r + c) % 10), 0x1B);
  p.display.show(18, 18, "10-18-91");
  Shot before{station.console.cells(), "", 0, 0};
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::DATESELECT).returned);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].text(18, 18, 8), "10-18-91");
  expect_kept_under_shadow(before, shots[0], 8, 24, 11, 37);
}

}  // namespace
}  // namespace quillard::testing
