// The "Copy" pull-down of the running program opens the four copy lists and the needed-date selection.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace quillard::testing {
namespace {

// Scripts a whole session of the program over a folder holding one copy, then checks the screens
// it left behind. All keys and snapshot requests are lined up before the run, so nothing is
// checked until the program has returned. The pictures are then matched to the items by position
// alone.
TEST(CopyMenu, TheCopyItemsOpenTheListsAndTheNeededDateSelection) {
  DataFolder folder;
  make_station_files(folder.path());
  {
    // The block ends this station's life before the program starts on the same folder.
    Station maker(folder.path());
    open_files(*maker.p);
    add_copy(*maker.p, {.client = "ACME",
                        .product = "COLA",
                        .needed = day(10, 25, 1991),
                        .salesperson = "SUE",
                        .announcer = "MARK"});
  }
  App app(folder.path());
  app.console.key(key::kEnter);  // the Copy pull-down
  struct Item {
    char key;
    int row, col;
    const char* title;
  };
  const Item items[] = {
      {'1', 3, 7, "BROWSE BY CLIENT"},     {'3', 3, 11, "BROWSE BY SALESPERSON"},
      {'4', 3, 11, "BROWSE BY ANNOUNCER"}, {'5', 3, 11, "BROWSE BY PRODUCT"},
      {'2', 9, 32, "Select Needed Dates"},
  };
  // Each item yields two pictures, one opened and one after Esc: item 4, the last, gives pictures
  // 8 and 9.
  for (const Item& i : items)
    app.console.keys({i.key, key::kEnter, kSnapshot}).key(key::kEsc).snapshot();
  app.console.key(key::kEsc).key('q');
  Outcome out = app.run(shell::QUILLARD);
  ASSERT_TRUE(out.returned) << out.screen;
  // Stops here on a wrong count, since the loop's indexes would otherwise pair pictures with the
  // wrong items.
  ASSERT_EQ(app.pictures.size(), 2 * std::size(items));
  for (std::size_t n = 0; n < std::size(items); ++n) {
    const Item& i = items[n];
    SCOPED_TRACE(i.title);
    const platform::CellBuffer& opened = app.picture(2 * n);
    EXPECT_EQ(text_at(opened, i.row, i.col, static_cast<int>(std::string(i.title).size())), i.title);
    if (i.key != '2') {
      EXPECT_NE(row_of(opened, 7).find("ACME"), std::string::npos) << row_of(opened, 7);
    }
    // Back in the pull-down, over the main screen.
    const platform::CellBuffer& back = app.picture(2 * n + 1);
    EXPECT_EQ(text_at(back, 6, 4, 19), "1. Company Name....");
    EXPECT_EQ(text_at(back, 3, 4, 4), "Copy");
  }
}

}  // namespace
}  // namespace quillard::testing
