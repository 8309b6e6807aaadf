// The main menu and its pull-downs, headless, from the program's start: the main screen as laid out, the exit
// hint on Esc, q with the closing effect, and the walk between the pull-downs.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;

// The pull-down a picture shows: the title whose box has its first item on row 6; "" for none.
std::string open_pull_down(const platform::CellBuffer& pic) {
  struct Box {
    const char* title;
    int col;
    const char* first;
  };
  static const Box kBoxes[] = {{"Copy", 4, "1. Company Name...."},
                               {"Pick Lists", 18, "1. Account Exec.."},
                               {"Reports", 26, "1. Single........"},
                               {"Utilities", 34, "1. Setup.........."},
                               {"Info", 42, "1. Program Info..."}};
  for (const Box& b : kBoxes) {
    std::string first = b.first;
    if (text_at(pic, 6, b.col, static_cast<int>(first.size())) == first) return b.title;
  }
  return "";
}

// The item of the open pull-down that is highlighted (white on blue), by its row; 0 for none.
int highlighted_row(const platform::CellBuffer& pic, int col) {
  for (int row = 6; row <= 14; row += 2) {
    if (pic.at(row, col).attr == 0x1F) return row;
  }
  return 0;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_station_files(folder.path());
    app = std::make_unique<App>(folder.path());
  }
  Outcome run() { return app->run(shell::QUILLARD); }

  DataFolder folder;
  std::unique_ptr<App> app;
};

TEST_F(MenuTest, TheMainScreenIsLaidOut) {
  app->console.snapshot().key('q');
  ASSERT_TRUE(run().returned);
  const platform::CellBuffer& s = app->picture(0);
  struct Cell {
    int row, col;
    const char* text;
    std::uint8_t attr;
  };
  const Cell cells[] = {
      {2, 1, "Copy", 0x1E},  // the menu line shows the highlighted title
      {3, 4, "Copy", 0x3F},  // the highlighted title
      {3, 11, "Pick Lists", 0x1B},
      {3, 24, "Reports", 0x1B},
      {3, 34, "Utilities", 0x1B},
      {3, 46, "Info", 0x1B},
      {4, 1, "\xDA\xC4", 0x13},           // the frame
      {25, 33, "Quillard by HVN", 0x1E},  // its caption
      {25, 80, "\xD9", 0x13},
      {5, 2, "\x04>  \x04>", 0x1F},   // the pattern, row 5 white on blue
      {6, 36, "\x04>  \x04>", 0x70},  // shifted by two on the next row ... (x)
      {7, 38, "\x04>  \x04>", 0x70},
      {6, 3, "\xC9\xCD", 0x4F},  // the station box
      {8, 4, "WQLD RADIO", 0x4F},
      {9, 4, "1 RADIO PLAZA", 0x4F},
      {11, 4, "(860) 555-0100", 0x4F},
      {13, 5, "\xB0\xB0", 0x08},  // its shadow
      {16, 7, "\xDA\xC4", 0x3F},  // the version box
      {17, 16, "Version 1.1", 0x3F},
      {18, 18, "10-18-91", 0x3F},
      {19, 16, " Bytes Memory Free  ", 0x3F},
      {17, 48, "\xC9\xCD", 0x4F},  // the "Press:" box
      {18, 50, "Press:", 0x4F},
      {20, 50, "Q-Quit to DOS", 0x4F},
  };
  for (const Cell& c : cells) {
    std::string text = c.text;
    EXPECT_EQ(text_at(s, c.row, c.col, static_cast<int>(text.size())), text) << c.row << "," << c.col;
    EXPECT_EQ(s.at(c.row, c.col).attr, c.attr) << c.row << "," << c.col;
  }
  // The free memory: up to six digits with a comma, right-aligned in seven characters before the text.
  std::string memory = text_at(s, 19, 9, 7);
  EXPECT_NE(memory.back(), ' ') << memory;
  EXPECT_EQ(memory.find_first_not_of(" 0123456789,"), std::string::npos) << memory;
}

TEST_F(MenuTest, EscOnTheMenuBarBeepsAndShowsTheExitHintBriefly) {
  std::vector<platform::CellBuffer> hints;
  app->clock.on_sleep = [&](std::int64_t ms) {
    if (ms >= 500) hints.push_back(app->console.cells());
  };
  app->console.key(key::kEsc).snapshot().key('q');
  Outcome out = run();
  ASSERT_TRUE(out.returned) << "Esc never ends the program; q does";
  ASSERT_EQ(hints.size(), 1u) << "one pause of about a second";
  const platform::CellBuffer& hint = hints[0];
  EXPECT_EQ(text_at(hint, 12, 32, 15), "Hit 'Q' to exit");
  EXPECT_EQ(hint.at(12, 37).attr, 0xCE) << "the Q blinks, yellow on red";
  EXPECT_EQ(hint.at(12, 32).attr, 0x4F);
  EXPECT_EQ(hint.at(11, 28).ch, 0xC9);
  EXPECT_EQ(hint.at(13, 51).ch, 0xBC);
  EXPECT_EQ(hint.at(14, 53).attr, 0x08) << "the drop shadow";
  const std::vector<platform::Sound>& sounds = app->console.sounds();
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0], (platform::Sound{12500, 16}));
  // Afterwards the menu bar waits again, with the main screen as it was.
  EXPECT_EQ(row_of(app->picture(0), 12).find("Hit"), std::string::npos);
  for (int col = 40; col <= 51; ++col)
    EXPECT_EQ(app->picture(0).at(12, col).attr, 0x70) << col;
}

TEST_F(MenuTest, QQuitsWithTheClosingEffectDiscardingTypeAheadAndUpperCaseQDoesNot) {
  std::vector<platform::CellBuffer> passes;
  app->clock.on_sleep = [&](std::int64_t ms) {
    if (ms == 80) passes.push_back(app->console.cells());
  };
  app->console.key('Q').keys({'q', 'x', key::kEnter, key::kDown});
  Outcome out = run();
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_GE(app->console.beeps(), 1) << "Q is refused with the beep";
  EXPECT_EQ(app->console.peek_key(), nullptr) << "the keys typed after q are discarded";
  EXPECT_NE(std::find(app->console.sounds().begin(), app->console.sounds().end(), platform::Sound{12500, 16}),
            app->console.sounds().end());

  ASSERT_EQ(passes.size(), 25u);
  // The first pass: the top and bottom rows, three columns on the left and the last one turn black on black.
  const platform::CellBuffer& first = passes.front();
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(first.at(1, col).attr, 0x00) << col;
    EXPECT_EQ(first.at(25, col).attr, 0x00) << col;
  }
  for (int row = 1; row <= 25; ++row) {
    for (int col : {1, 2, 3, 80})
      EXPECT_EQ(first.at(row, col).attr, 0x00) << row << "," << col;
  }
  EXPECT_NE(first.at(13, 79).attr, 0x00) << "on the right the first pass has only column 80 to recolour";
  EXPECT_NE(first.at(13, 40).attr, 0x00) << "the middle is not reached yet";
  EXPECT_EQ(first.at(8, 4).ch, 'W') << "characters are kept";
  // The last: everything black on black.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(passes.back().at(row, col).attr, 0x00) << row << "," << col;
  // Then the screen is cleared.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(app->console.row_text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(app->p->COP.state.open, storage::OpenState::kClosed) << "the files are closed";
}

TEST_F(MenuTest, LeftAndRightWalkThePullDownsAndOneEscReturnsToTheBar) {
  app->console
      .keys({key::kEnter, kSnapshot})                            // 0: Copy
      .keys({key::kLeft, kSnapshot})                             // 1: Left in Copy does not leave it
      .keys({key::kRight, kSnapshot})                            // 2: Pick Lists
      .keys({key::kLeft, kSnapshot})                             // 3: back to Copy
      .keys({key::kRight, key::kRight, key::kRight, kSnapshot})  // 4: Utilities
      .keys({key::kEsc, kSnapshot})                              // 5: the bar, in one step
      .keys({'I', key::kEnter, kSnapshot})                       // 6: Info
      .keys({key::kRight, kSnapshot})                            // 7: Right wraps to Copy
      .keys({key::kEsc, kSnapshot})                              // 8: the bar again
      .key('q');
  ASSERT_TRUE(run().returned);
  ASSERT_EQ(app->pictures.size(), 9u);
  const char* want[] = {"Copy", "Copy", "Pick Lists", "Copy", "Utilities", "", "Info", "Copy", ""};
  for (std::size_t i = 0; i < 9; ++i)
    EXPECT_EQ(open_pull_down(app->picture(i)), want[i]) << "picture " << i;
  // A pull-down draws its title in white on cyan where the bar has it.
  EXPECT_EQ(text_at(app->picture(4), 3, 34, 9), "Utilities");
  EXPECT_EQ(app->picture(4).at(3, 34).attr, 0x3F);
  EXPECT_EQ(app->picture(4).at(6, 34).attr, 0x1F) << "the first item highlighted";
  EXPECT_EQ(text_at(app->picture(4), 2, 1, 18), "1. Setup..........") << "the menu line";
  EXPECT_EQ(app->picture(4).at(6, 53).attr, 0x08) << "the drop shadow";
  // Back on the bar, the main screen is whole again where the pull-downs were.
  EXPECT_EQ(text_at(app->picture(5), 8, 4, 10), "WQLD RADIO");
  EXPECT_EQ(app->picture(5).at(6, 40).attr, 0x70);
  EXPECT_EQ(app->picture(5).at(3, 34).attr, 0x1B);
  EXPECT_EQ(app->picture(5).at(3, 4).attr, 0x3F) << "the bar starts again from the title last chosen";
}

TEST_F(MenuTest, UpFromTheFirstItemClosesThePullDown) {
  app->console.keys({key::kEnter, key::kDown, key::kUp, key::kUp, kSnapshot}).key('q');
  ASSERT_TRUE(run().returned);
  EXPECT_EQ(open_pull_down(app->picture(0)), "");
}

TEST_F(MenuTest, CtrlEnterChoosesNothingAndTheHighlightStartsFromTheItemLastChosen) {
  app->console
      .keys({key::kEnter})                                 // Copy
      .keys({key::kDown, key::kDown, key::kEnter})         // 3. Salesperson: no copies, so the add form
      .keys({key::kEsc})                                   // left without adding: the list ends
      .keys({key::kDown, key::kCtrlEnter, kSnapshot})      // 0: waits again, from item 3
      .keys({key::kEsc, 'U', key::kCtrlEnter, kSnapshot})  // 1: on the bar: nothing chosen
      .keys({key::kEnter, kSnapshot})                      // 2: Enter chooses Copy again
      .key(key::kEsc)
      .key('q');
  ASSERT_TRUE(run().returned);
  ASSERT_EQ(app->pictures.size(), 3u);
  EXPECT_EQ(open_pull_down(app->picture(0)), "Copy");
  EXPECT_EQ(highlighted_row(app->picture(0), 4), 10);
  EXPECT_EQ(open_pull_down(app->picture(1)), "");
  EXPECT_EQ(app->picture(1).at(3, 4).attr, 0x3F) << "Copy, the title last chosen, is highlighted";
  EXPECT_EQ(app->picture(1).at(3, 34).attr, 0x1B);
  EXPECT_EQ(open_pull_down(app->picture(2)), "Copy");
}

TEST_F(MenuTest, AChangeOfTheSetupShowsInTheStationBoxOnceThePullDownIsLeft) {
  app->console
      .keys({'U', key::kEnter})            // Utilities
      .keys({key::kEnter})                 // 1. Setup
      .type("WXYZ")                        // over "WQLD RADIO"
      .keys({key::kCtrlEnter, kSnapshot})  // 0: written; back in the pull-down
      .keys({key::kEsc, kSnapshot})        // 1: the bar
      .key('q');
  ASSERT_TRUE(run().returned);
  ASSERT_EQ(app->pictures.size(), 2u);
  EXPECT_EQ(open_pull_down(app->picture(0)), "Utilities");
  EXPECT_EQ(app->picture(0).at(6, 34).attr, 0x1F) << "the same item highlighted";
  EXPECT_EQ(text_at(app->picture(0), 8, 4, 10), "WQLD RADIO");
  EXPECT_EQ(text_at(app->picture(1), 8, 4, 10), "WXYZ RADIO");
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

TEST_F(MenuTest, ThePickListsItemsOpenTheirLists) {
  // The writer list shows ADAMS, BAKER, CARTER in key order; Ins adds a name, which the list then shows.
  app->console
      .keys({'P', key::kEnter})             // Pick Lists
      .keys({'3', key::kEnter, kSnapshot})  // 3. Writers
      .keys({key::kIns})                    // the add form
      .type("baker, ann")                   // upper-cased by the form
      .keys({key::kEnter, kSnapshot})       // written: the list shows it with the bar on it
      .keys({key::kEsc, kSnapshot})         // back in the pull-down
      .keys({key::kEsc})                    // the bar
      .key('q');
  ASSERT_TRUE(run().returned);
  ASSERT_EQ(app->pictures.size(), 3u);
  EXPECT_EQ(text_at(app->picture(0), 3, 8, 19), "CopyWriter Picklist");
  EXPECT_EQ(text_at(app->picture(0), 8, 8, 6), "ADAMS ");
  EXPECT_EQ(text_at(app->picture(0), 9, 8, 6), "BAKER ");
  EXPECT_EQ(text_at(app->picture(1), 10, 8, 10), "BAKER, ANN");  // after BAKER: "," sorts above the blank
  EXPECT_EQ(open_pull_down(app->picture(2)), "Pick Lists");
  EXPECT_EQ(storage::RECORDS(app->p->WRI), 4u);
}

}  // namespace
}  // namespace quillard::testing
