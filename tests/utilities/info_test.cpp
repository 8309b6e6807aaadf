// The program information screen, from the Info pull-down.

#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;

TEST(Info, EscEnterCtrlEscAndCtrlEnterEachCloseItAndRestoreTheMenu) {
  struct Case {
    const char* name;
    int key;
  };
  const Case cases[] = {{"Esc", key::kEsc},
                        {"Enter", key::kEnter},
                        {"Ctrl-Esc", key::kCtrlEsc},
                        {"Ctrl-Enter", key::kCtrlEnter}};
  for (const Case& c : cases) {
    // A new folder and App for each key, so nothing one case leaves behind can affect the next.
    DataFolder folder;
    make_station_files(folder.path());
    App app(folder.path());
    // Each F1 in the script accounts for one picture, numbered from 0. If c.key failed to close
    // the information screen, picture 2 would still show it and differ from picture 0.
    app.console.keys({'I', key::kEnter, key::kF1})  // 0: the Info pull-down
        .keys({key::kEnter, key::kF1})               // 1: the information screen
        .keys({c.key, key::kF1})                     // 2: the pull-down again
        .key(key::kEsc)
        .key('q');
    Outcome out = app.run(shell::QUILLARD);
    ASSERT_TRUE(out.returned) << c.name << "\n" << out.screen;
    // Must hold before picture(2) is read; being an ASSERT, a wrong count ends the test with the
    // remaining keys untried.
    ASSERT_EQ(app.pictures.size(), 3u) << c.name;
    EXPECT_EQ(text_of(app.picture(1), 4, 31, 11), "Version 1.1") << c.name;
    for (int row = 2; row <= 25; ++row)
      EXPECT_EQ(row_of(app.picture(2), row), row_of(app.picture(0), row)) << c.name << ", row " << row;
    EXPECT_EQ(app.picture(2).at(6, 42).attr, 0x1F) << c.name << ": the item still highlighted";
  }
}

TEST(Info, ShowsTheVersionInItsFrame) {
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path());
  // The first Esc closes the information screen and the second the pull-down, so that q reaches
  // the menu and run returns.
  app.console.keys({'I', key::kEnter, key::kEnter, key::kF1}).key(key::kEsc).key(key::kEsc).key('q');
  ASSERT_TRUE(app.run(shell::QUILLARD).returned);
  const platform::CellBuffer& s = app.picture(0);
  // Window row r, column c is screen row r + 1, column c + 5.
  EXPECT_EQ(text_of(s, 4, 31, 21), "Version 1.1  10-21-91");
  EXPECT_EQ(s.at(4, 31).attr, 0x1F);
  EXPECT_EQ(s.at(2, 6).ch, 0xDB);
  EXPECT_EQ(s.at(2, 6).attr, 0x0B);
  EXPECT_EQ(s.at(24, 76).ch, 0xDB);
  EXPECT_EQ(s.at(13, 7).attr, 0x1E) << "row 12 of the window";
  EXPECT_EQ(s.at(15, 10).attr, 0x4E) << "the contact box";
  // Column 77 is window column 72, one past the frame's right edge checked above at column 76; row
  // 25 below is likewise one under its last row, 24.
  EXPECT_EQ(s.at(5, 77).attr, 0x08) << "the shadow";
  EXPECT_EQ(s.at(25, 8).attr, 0x08);
  EXPECT_EQ(text_of(s, 23, 29, 25), "PRESS ESC KEY TO CONTINUE");
}

}  // namespace
}  // namespace quillard::testing
