// The cursor shows only where a field is edited (a list's locator included): leaving a list, or a pick list
// over the copy form, leaves no cursor behind on the screen beneath.

#include <string>

#include "copy/copy.h"
#include "fixture.h"

namespace quillard::testing {
namespace {

class CursorTest : public CopyTest {
 protected:
  CursorTest() { pick_lists(); }
};

TEST_F(CursorTest, LeavingACopyListLeavesNoCursorBehind) {
  struct Case {
    const char* title;
    void (*procedure)(program::Program&);
    std::vector<int> keys;  // after the first picture
    int locator_col;
  };
  const Case cases[] = {
      {"client list, Ctrl-Esc", copy::COMPANYNAME, {key::kCtrlEsc}, 46},
      {"product list, Ctrl-Esc", copy::PRODUCT, {key::kCtrlEsc}, 48},
      {"client list, Esc", copy::COMPANYNAME, {key::kEsc, key::kEsc}, 46},
      // The needed-date list, and then the window left with Ctrl-Esc.
      {"needed-date list, Ctrl-Esc", copy::DATESELECT, {key::kCtrlEsc, key::kCtrlEsc}, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DataFolder other;
    Station s(other.path());
    open_files(*s.p);
    program::Program& q = *s.p;
    std::vector<platform::CursorState> cursors;
    s.console.set_snapshot_hook([&] { cursors.push_back(s.console.cursor()); });
    add_copy(q, {.client = "ACME", .product = "COLA", .needed = day(10, 25, 1991)});
    add_copy(q, {.client = "ZENITH", .product = "SODA", .needed = day(10, 25, 1991)});
    if (c.procedure == copy::DATESELECT) s.console.type("Y").key(key::kEnter).type("102591").key(key::kEnter);
    s.console.snapshot();  // in the list: the cursor on the locator
    for (int k : c.keys)
      s.console.key(k);
    q.display.hide_cursor();  // as the pull-down leaves it
    ASSERT_TRUE(s.run(c.procedure).returned);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_TRUE(cursors[0].visible);
    EXPECT_EQ(cursors[0].row, 3);
    EXPECT_EQ(cursors[0].col, c.locator_col);
    EXPECT_FALSE(s.console.cursor().visible)
        << "a cursor left at row " << s.console.cursor().row << ", column " << s.console.cursor().col;
  }
}

TEST_F(CursorTest, LeavingTheEmptyListsAddFormLeavesNoCursorBehind) {
  keys().snapshot().key(key::kCtrlEsc);  // the add form at once; left: the list ends
  p.display.hide_cursor();
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_TRUE(shots[0].cursor.visible) << "in the client field";
  EXPECT_EQ(shots[0].cursor.row, 6);
  EXPECT_EQ(shots[0].cursor.col, 16);
  EXPECT_FALSE(station.console.cursor().visible) << "a cursor left at row " << station.console.cursor().row
                                                 << ", column " << station.console.cursor().col;
}

TEST_F(CursorTest, TheCoOpAndCassetteChoicesShowNoCursor) {
  prepare(program::kAdd, 0);
  keys().type("acme").key(key::kEnter);                  // the client: the product list
  keys().key(key::kEnter);                               // COLA
  keys().keys({key::kEnter, key::kEnter, key::kEnter});  // the carts and the length
  keys().snapshot();                                     // 1: in the co-op choice
  keys().key(key::kEnter);                               // N
  keys().keys({key::kEnter, key::kEnter});               // start and stop
  keys().type("102591").key(key::kEnter);                // needed by
  keys().type("baker").key(key::kEnter).key(key::kEnter);
  keys().type("MARK").key(key::kEnter).key(key::kEnter);
  keys().keys({key::kEnter, key::kEnter, key::kEnter});  // music, master, cut
  keys().snapshot();                                     // 2: in the cassette choice
  keys().key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  ASSERT_EQ(shots.size(), 2u);
  for (const Shot& s : shots) {
    ASSERT_TRUE(is_form(s));
    EXPECT_FALSE(s.cursor.visible) << "a cursor at row " << s.cursor.row << ", column " << s.cursor.col;
  }
  EXPECT_FALSE(station.console.cursor().visible);
}

}  // namespace
}  // namespace quillard::testing
