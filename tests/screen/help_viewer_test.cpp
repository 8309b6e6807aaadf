#include "screen/help_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/colour.h"
#include "platform/keys.h"
#include "system_screens_support.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

namespace key = platform::key;
using platform::ScriptEnded;
using testing::TempDir;

// Three windows at fixed places, without frames or shadows: FIRST has four placed links, SECOND a plain link,
// THIRD none.
const char* kSource = R"(
window FIRST
at 3 5
frame none
shadow off
colour white on blue
text
[[Alpha|SECOND]] [[Beta|THIRD]]
[[Gamma|RETURN]]
[[Delta|SECOND|X]]
end

window SECOND
at 10 40
frame none
shadow off
colour yellow on red
next THIRD
text
Second window
end

window THIRD
at 12 40
frame none
shadow off
colour white on red
text
Third window
end

window SHADOWED
at 15 10
colour white on blue
text
Under it
end
)";

constexpr std::uint8_t kWhiteOnBlue = 0x1F;

// The file position of the window `name` (8 characters) in a help file's bytes, from its index entry (the
// last place the name stands).
std::size_t window_position(const std::string& bytes, std::string_view name) {
  std::size_t entry = bytes.rfind(name) + name.size();
  std::uint32_t position = 0;
  for (int i = 3; i >= 0; --i)
    position = (position << 8) | static_cast<unsigned char>(bytes[entry + static_cast<std::size_t>(i)]);
  return position;
}
const Area kNoArea{};

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::compile_help(dir, kSource, dir.file("QL.HLP")), 0);
    screen.fill_pattern();
    before = screen.console.cells();
    help.set_help_file(dir.file("QL.HLP"));
  }

  // Shows `name` until the script runs out; true when help was still waiting for a key then.
  bool show_until_script_ends(std::string_view name, const Area& area = kNoArea) {
    try {
      help.show(name, area);
    } catch (const ScriptEnded&) {
      return true;
    }
    return false;
  }
  std::string text(int row, int col, int length) const { return screen.console.text(row, col, length); }
  std::uint8_t attr(int row, int col) const { return screen.console.attr(row, col); }
  // The link whose first cell is highlighted, by its text.
  bool highlighted(int row, int col) const { return attr(row, col) != kWhiteOnBlue; }

  TempDir dir;
  testing::Screen screen;
  platform::PosixFileSystem fs;
  HelpViewer help{screen.display, fs, HelpSearch{"", ""}};
  platform::CellBuffer before;
};

TEST_F(HelpViewerTest, ShowsTheWindowWithTheFirstLinkHighlighted) {
  ASSERT_TRUE(show_until_script_ends("first"));
  EXPECT_EQ(text(3, 5, 12), " Alpha Beta ");  // the window is as wide as its text and a blank either side
  EXPECT_EQ(screen.console.cells().at(3, 17), before.at(3, 17));
  EXPECT_EQ(text(4, 6, 5), "Gamma");
  EXPECT_EQ(text(5, 6, 5), "Delta");
  EXPECT_EQ(attr(3, 6), platform::reverse(kWhiteOnBlue));
  EXPECT_EQ(attr(3, 10), platform::reverse(kWhiteOnBlue));
  EXPECT_EQ(attr(3, 12), kWhiteOnBlue);
  EXPECT_EQ(screen.console.cells().at(2, 5), before.at(2, 5));  // outside the window nothing changed
  EXPECT_FALSE(screen.console.cursor().visible);
}

TEST_F(HelpViewerTest, LinksAreFollowedAndLeavingRestoresTheScreen) {
  screen.display.set_cursor(7, 9);
  const platform::CursorState cursor = screen.console.cursor();
  screen.console.key(key::kEnter).key(key::kPgDn).key(key::kEnter);  // Alpha, SECOND's plain link, THIRD: out
  help.show("FIRST", kNoArea);
  EXPECT_TRUE(screen.console.script_done());
  EXPECT_EQ(screen.console.cells(), before);
  EXPECT_EQ(screen.console.cursor(), cursor);
  EXPECT_EQ(screen.console.beeps(), 0);
}

TEST_F(HelpViewerTest, EachWindowIsDrawnOverTheScreenAsItWas) {
  screen.console.key(key::kEnter);
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_EQ(text(10, 40, 15), " Second window ");
  EXPECT_EQ(screen.console.cells().at(3, 6), before.at(3, 6));  // FIRST is gone
}

TEST_F(HelpViewerTest, PgUpGoesBackToTheLinkLastFollowed) {
  // FIRST -> Alpha -> SECOND, PgUp back to FIRST; Tab to Beta -> THIRD, PgUp back: the highlight is on Beta.
  screen.console.key(key::kEnter).key(key::kPgUp).key(key::kTab).key(key::kEnter).key(key::kPgUp);
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_EQ(text(3, 6, 5), "Alpha");
  EXPECT_FALSE(highlighted(3, 6));
  EXPECT_TRUE(highlighted(3, 12));
  EXPECT_EQ(help.last_link("FIRST"), 1);
}

TEST_F(HelpViewerTest, TheLastLinkIsRememberedWhileTheProgramRuns) {
  screen.console.key(key::kDown).key(key::kEnter);  // Down from Alpha is Gamma
  help.show("FIRST", kNoArea);                      // Gamma leads to RETURN: help ends
  EXPECT_EQ(screen.console.cells(), before);
  EXPECT_EQ(help.last_link("FIRST"), 2);
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_TRUE(highlighted(4, 6));
  EXPECT_FALSE(highlighted(3, 6));
}

TEST_F(HelpViewerTest, HelpKeyGoesBackToTheFirstWindow) {
  screen.console.key(key::kF1);  // empty back list: beep
  screen.console.key(key::kEnter).key(key::kEnter).key(key::kF1);
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_EQ(screen.console.beeps(), 1);
  EXPECT_EQ(text(3, 6, 5), "Alpha");
  // The back list was emptied: PgUp now does nothing.
  screen.console.key(key::kPgUp);
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_EQ(text(3, 6, 5), "Alpha");
}

TEST_F(HelpViewerTest, MovingBetweenLinks) {
  struct Case {
    std::vector<int> keys;
    int row, col;  // the link highlighted afterwards
    int beeps;
  };
  const Case cases[] = {
      {{key::kTab}, 3, 12, 0},
      {{key::kTab, key::kTab, key::kTab, key::kTab}, 3, 6, 0},  // wraps round
      {{key::kShiftTab}, 5, 6, 0},
      {{key::kRight}, 3, 12, 0},
      {{key::kRight, key::kRight}, 3, 6, 0},  // nothing further right: the farthest link the other way
      {{key::kLeft}, 3, 12, 0},               // nothing left of Alpha: the farthest to the right
      {{key::kDown}, 4, 6, 0},
      {{key::kDown, key::kDown, key::kDown}, 3, 6, 0},  // from Delta round to the top
      {{key::kUp}, 5, 6, 0},                            // from Alpha round to the bottom
      {{key::kEnd}, 5, 6, 0},
      {{key::kEnd, key::kHome}, 3, 6, 0},
      {{'g'}, 4, 6, 0},
      {{'x'}, 5, 6, 0},  // Delta's selecting letter is X
      {{'d'}, 3, 6, 1},  // no link selects with D
      {{'B'}, 3, 12, 0},
      {{key::kIns}, 3, 6, 1},
      {{key::f(5)}, 3, 6, 1},
  };
  for (const Case& c : cases) {
    testing::Screen fresh;
    fresh.fill_pattern();
    HelpViewer viewer(fresh.display, fs, HelpSearch{"", ""});
    viewer.set_help_file(dir.file("QL.HLP"));
    for (int k : c.keys)
      fresh.console.key(k);
    try {
      viewer.show("FIRST", kNoArea);
      ADD_FAILURE() << "help ended";
    } catch (const ScriptEnded&) {
    }
    EXPECT_NE(fresh.console.attr(c.row, c.col), kWhiteOnBlue)
        << "keys " << c.keys.size() << " first " << c.keys.front();
    int highlighted_links = 0;
    for (auto [r, col] : {std::pair{3, 6}, {3, 12}, {4, 6}, {5, 6}})
      highlighted_links += fresh.console.attr(r, col) != kWhiteOnBlue;
    EXPECT_EQ(highlighted_links, 1);
    EXPECT_EQ(fresh.console.beeps(), c.beeps) << c.keys.front();
  }
}

// The keys of windows without placed links on the screen, and the keys that leave and follow in any window.
// OFFSCRN is moved to row 25 in the file, so that its one placed link lies off the screen.
TEST_F(HelpViewerTest, KeysOfWindowsWithoutPlacedLinksAndTheOtherLeavingAndFollowingKeys) {
  const std::string source = std::string(kSource) + R"(
window OFFSCRN
at 20 10
frame none
shadow off
colour white on blue
text
No links here
[[Off|SECOND]]
end
)";
  ASSERT_EQ(testing::compile_help(dir, source, dir.file("OFF.HLP")), 0);
  std::string bytes = testing::read_file(dir.file("OFF.HLP"));
  bytes[window_position(bytes, "OFFSCRN ") + 8] = static_cast<char>(kFixedPositionBit | 25);
  testing::write_file(dir.file("OFF.HLP"), bytes);

  struct Shows {
    int row, col;
    const char* text;
  };
  const Shows kLeft{0, 0, ""};  // help left, the screen as it was
  const Shows kFirst{3, 6, "Alpha"}, kSecond{10, 41, "Second window"}, kThird{12, 41, "Third window"};
  const Shows kOffscreen{25, 11, "No links here"};
  struct Case {
    const char* window;
    std::vector<int> keys;
    Shows shows;
    int beeps;
  };
  const Case cases[] = {
      // A plain link: the keys among links and other keys are ignored, function keys beep.
      {"SECOND", {key::kTab, key::kShiftTab, key::kUp, key::kRight, key::kHome, 'x', key::kIns}, kSecond, 0},
      {"SECOND", {key::f(5), key::kCtrlF1}, kSecond, 2},
      {"SECOND", {key::kF1}, kSecond, 1},  // the back list is empty
      {"SECOND", {key::kPgUp}, kSecond, 0},
      {"SECOND", {key::kCtrlEnter}, kThird, 0},
      // No links: Enter and its like leave.
      {"THIRD", {key::kTab, 't', key::kEnd}, kThird, 0},
      {"THIRD", {key::kCtrlEnter}, kLeft, 0},
      {"THIRD", {key::kPgDn}, kLeft, 0},
      // Placed links, none of them on the screen: Enter stays, the other keys are ignored.
      {"OFFSCRN", {key::kEnter, key::kPgDn, key::kCtrlEnter, key::kTab, 'o', key::kDown}, kOffscreen, 0},
      {"OFFSCRN", {key::kShiftF1}, kOffscreen, 1},
      {"OFFSCRN", {key::kEsc}, kLeft, 0},
      // Placed links.
      {"FIRST", {key::kCtrlEsc}, kLeft, 0},
      {"FIRST", {key::kCtrlQ}, kLeft, 0},
      {"FIRST", {key::kCtrlEnter}, kSecond, 0},
      {"FIRST", {key::kEnter, key::kShiftF1}, kFirst, 0},
      {"FIRST", {key::kEnter, key::kPgDn, key::kF1}, kFirst, 0},
  };
  for (const Case& c : cases) {
    testing::Screen fresh;
    fresh.fill_pattern();
    const platform::CellBuffer untouched = fresh.console.cells();
    HelpViewer viewer(fresh.display, fs, HelpSearch{"", ""});
    viewer.set_help_file(dir.file("OFF.HLP"));
    for (int k : c.keys)
      fresh.console.key(k);
    bool waiting = false;
    try {
      viewer.show(c.window, kNoArea);
    } catch (const ScriptEnded&) {
      waiting = true;
    }
    const std::string what = std::string(c.window) + ", first key " + std::to_string(c.keys.front());
    if (c.shows.row == 0) {
      EXPECT_FALSE(waiting) << what;
      EXPECT_EQ(fresh.console.cells(), untouched) << what;
    } else {
      EXPECT_TRUE(waiting) << what;
      EXPECT_EQ(fresh.console.text(c.shows.row, c.shows.col,
                                   static_cast<int>(std::string_view(c.shows.text).size())),
                c.shows.text)
          << what;
    }
    EXPECT_EQ(fresh.console.beeps(), c.beeps) << what;
  }
}

TEST_F(HelpViewerTest, ALinkToAMissingWindowShowsTheMessageAndStays) {
  // Rename THIRD in the index, so that Beta leads nowhere.
  std::string bytes = testing::read_file(dir.file("QL.HLP"));
  std::size_t at = bytes.rfind("THIRD   ");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 8, "THIRX   ");
  testing::write_file(dir.file("QL.HLP"), bytes);

  screen.console.key(key::kTab).key(key::kEnter);
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_EQ(text(10, 22, 35), "No help for this topic can be found");
  EXPECT_EQ(screen.console.beeps(), 1);

  // After the message FIRST is still there, with Beta highlighted.
  testing::Screen fresh;
  fresh.fill_pattern();
  HelpViewer viewer(fresh.display, fs, HelpSearch{"", ""});
  viewer.set_help_file(dir.file("QL.HLP"));
  fresh.console.key(key::kTab).key(key::kEnter).key(key::kEsc);
  EXPECT_THROW(viewer.show("FIRST", kNoArea), ScriptEnded);
  EXPECT_EQ(fresh.console.text(3, 6, 10), "Alpha Beta");
  EXPECT_NE(fresh.console.attr(3, 12), kWhiteOnBlue);
  EXPECT_EQ(fresh.console.ch(9, 20), before.at(9, 20).ch);
}

// A window of the back list that cannot be shown any more: PgUp shows the message and stays; the next PgUp
// goes on past it.
TEST_F(HelpViewerTest, AGoneWindowOfTheBackListIsPassedOver) {
  struct Done {};
  std::vector<std::function<int()>> steps = {
      [] { return key::kEnter; },  // Alpha: FIRST -> SECOND
      [] { return key::kPgDn; },   // SECOND's plain link -> THIRD
      [&] {
        // The index was read when help was first needed; SECOND is damaged in the file now (height 0).
        std::string bytes = testing::read_file(dir.file("QL.HLP"));
        bytes[window_position(bytes, "SECOND  ") + 6] = 0;
        testing::write_file(dir.file("QL.HLP"), bytes);
        return key::kPgUp;  // back to SECOND, which cannot be shown
      },
      [&] {
        EXPECT_EQ(text(10, 22, 35), "No help for this topic can be found");
        return key::kEsc;
      },
      [&] {
        EXPECT_EQ(text(12, 41, 12), "Third window");
        return key::kPgUp;  // on past SECOND to FIRST
      },
      [&]() -> int {
        EXPECT_EQ(text(3, 6, 10), "Alpha Beta");
        throw Done{};
      },
  };
  std::size_t next = 0;
  EXPECT_THROW(help.show("FIRST", kNoArea, [&] { return steps.at(next++)(); }), Done);
  EXPECT_EQ(next, steps.size());
}

TEST_F(HelpViewerTest, ReturnShowsNothing) {
  help.show("RETURN", kNoArea);  // no key is read: the script is empty and nothing is thrown
  help.show("", kNoArea);
  EXPECT_EQ(screen.console.cells(), before);
}

TEST_F(HelpViewerTest, SeeThroughCellsOfTheShadow) {
  ASSERT_TRUE(show_until_script_ends("SHADOWED"));
  // The window is 4 rows by 14 columns (frame 3 by 12, shadow one row and two columns) at row 15, column 10.
  EXPECT_EQ(text(16, 12, 8), "Under it");
  // Shadow cells keep the screen's characters in dark grey on black.
  EXPECT_EQ(screen.console.ch(16, 22), before.at(16, 22).ch);
  EXPECT_EQ(attr(16, 22), 0x08);
  EXPECT_EQ(screen.console.ch(18, 15), before.at(18, 15).ch);
  EXPECT_EQ(attr(18, 15), 0x08);
  // The corners beside the shadow keep the screen's colour too.
  EXPECT_EQ(screen.console.cells().at(15, 22), before.at(15, 22));
  EXPECT_EQ(screen.console.cells().at(18, 10), before.at(18, 10));
  EXPECT_EQ(screen.console.cells().at(18, 11), before.at(18, 11));
}

using HelpMessageTest = HelpViewerTest;

std::string trim_blanks_of(const std::string& s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

TEST_F(HelpMessageTest, TheThreeMessages) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* name;
    std::string_view message;
  };
  const Case cases[] = {
      {"no help file named", [&] { help.set_help_file(""); }, "FIRST", kNoHelpAvailable},
      {"file missing", [&] { help.set_help_file(dir.file("NONE.HLP")); }, "FIRST", kNoHelpAvailable},
      {"bad signature",
       [&] {
         testing::write_file(dir.file("BAD.HLP"), "MZ this is a program, not help");
         help.set_help_file(dir.file("BAD.HLP"));
       },
       "FIRST", kNoHelpAvailable},
      {"window missing", [] {}, "NOWHERE", kNoHelpForTopic},
      {"file gone after its index was read",
       [&] {
         screen.console.key(key::kEsc);
         help.show("FIRST", kNoArea);
         std::filesystem::remove(dir.file("QL.HLP"));
       },
       "FIRST", kHelpFileCannotBeFound},
  };
  for (const Case& c : cases) {
    help.set_help_file(dir.file("QL.HLP"));
    c.arrange();
    int beeps = screen.console.beeps();
    screen.console.key(key::f(3)).key('x');  // a function key beeps, another key is ignored
    try {
      help.show(c.name, kNoArea);
      ADD_FAILURE() << c.what << ": the message went without Esc";
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(trim_blanks_of(text(10, 21, 38)), c.message) << c.what;
    EXPECT_EQ(screen.console.ch(9, 20), 0xC9) << c.what;
    EXPECT_EQ(attr(10, 30), platform::attr::kWhiteOnRed) << c.what;
    EXPECT_EQ(screen.console.beeps(), beeps + 2) << c.what;  // the message's beep and F3's
    screen.console.cells() = before;
    screen.console.key(key::kEsc);
    help.show(c.name, kNoArea);
    EXPECT_EQ(screen.console.cells(), before) << c.what;
  }
}

TEST_F(HelpMessageTest, TheMessageGoesWithItsKeys) {
  for (int k : {key::kEsc, key::kCtrlEsc, key::kCtrlQ, key::kEnter, key::kCtrlEnter, key::kPgDn}) {
    screen.console.key(k);
    help.show("NOWHERE", kNoArea);
    EXPECT_EQ(screen.console.cells(), before) << k;
  }
}

TEST_F(HelpMessageTest, AMissingFileIsLookedForAgainAtTheNextHelpKey) {
  help.set_help_file(dir.file("LATER.HLP"));
  screen.console.key(key::kEsc);
  help.show("FIRST", kNoArea);  // "No help is available"
  EXPECT_EQ(screen.console.cells(), before);
  std::filesystem::copy_file(dir.file("QL.HLP"), dir.file("LATER.HLP"));
  ASSERT_TRUE(show_until_script_ends("FIRST"));
  EXPECT_EQ(text(3, 6, 5), "Alpha");
}

TEST(HelpPlacement, NextToTheAreaOrAtItsFixedPlace) {
  struct Case {
    int height, width;
    bool fixed;
    int top, left;
    Area area;
    int want_top, want_left;
  };
  const Case cases[] = {
      {10, 30, true, 3, 40, {20, 70, 1, 5}, 3, 40},   // fixed position
      {10, 30, false, 0, 0, {6, 16, 1, 30}, 7, 46},   // right of and below the field
      {10, 40, false, 0, 0, {6, 46, 1, 30}, 7, 6},    // no room right: left of it
      {10, 60, false, 0, 0, {6, 30, 1, 30}, 7, 11},   // no room either side: centred across
      {10, 30, false, 0, 0, {20, 2, 1, 10}, 10, 12},  // no room below: above
      {20, 30, false, 0, 0, {12, 2, 1, 10}, 3, 12},   // no room below or above: centred down
      {5, 20, false, 0, 0, {0, 0, 0, 0}, 2, 1},       // a missing area counts as row 1, column 1
      {5, 20, false, 0, 0, {30, 90, 1, 1}, 2, 2},     // so does one beyond the screen
  };
  for (const Case& c : cases) {
    HelpWindow w;
    w.height = c.height;
    w.width = c.width;
    w.fixed = c.fixed;
    w.top = c.top;
    w.left = c.left;
    HelpPlace p = place_help_window(w, c.area);
    EXPECT_EQ(p.top, c.want_top) << c.height << "x" << c.width << " at " << c.area.row << "," << c.area.col;
    EXPECT_EQ(p.left, c.want_left) << c.height << "x" << c.width << " at " << c.area.row << "," << c.area.col;
  }
}

// The help file the build makes: the client field's window opens beside the field on the copy screen, and its
// links lead on.
TEST(CompiledHelpViewer, ClientFieldWindowAndItsLinks) {
  testing::Screen screen;
  platform::PosixFileSystem fs;
  HelpViewer help(screen.display, fs, HelpSearch{testing::binary_dir(), ""});
  help.set_help_file("QL.HLP");  // found along PATH, as `make run` finds it
  const Area client_field{6, 16, 1, 30};
  try {
    help.show("client", client_field);
    FAIL() << "help did not wait";
  } catch (const ScriptEnded&) {
  }
  std::string screen_text;
  for (int r = 1; r <= 25; ++r)
    screen_text += screen.console.row_text(r) + "\n";
  EXPECT_NE(screen_text.find("CLIENT is the company the commercial is for"), std::string::npos)
      << screen_text;
  EXPECT_NE(screen_text.find("The copy form"), std::string::npos);
  // Enter follows the first link, to the copy form's window.
  screen.console.key(key::kEnter);
  try {
    help.show("CLIENT", client_field);
  } catch (const ScriptEnded&) {
  }
  screen_text.clear();
  for (int r = 1; r <= 25; ++r)
    screen_text += screen.console.row_text(r) + "\n";
  EXPECT_NE(screen_text.find("The copy screen holds one commercial"), std::string::npos)
      << screen.console.dump();
}

// The help key in a field: the engine's help hook shows the field's window beside the field, Esc leaves it
// and the field goes on as before.
TEST(HelpThroughTheEngine, TheHelpKeyInAField) {
  testing::Harness h;
  platform::PosixFileSystem fs;
  HelpViewer help(h.display, fs, HelpSearch{testing::binary_dir(), ""});
  help.set_help_file("QL.HLP");
  help.install(h.ui);
  values::String<30> client;
  const ScreenDef form{.rows = 25,
                       .cols = 80,
                       .row = 1,
                       .col = 1,
                       .colour = 0x1E,
                       .elements = {Entry{.row = 6,
                                          .col = 16,
                                          .var = client,
                                          .picture = &values::kStringPicture<30>,
                                          .colour = 0x1F,
                                          .selected = 0x71,
                                          .help = "client"}}};
  OpenScreen s = h.ui.open(form);
  h.console.type("AC").key(key::kF1);
  EXPECT_FALSE(h.entry());  // help waits
  std::string all;
  for (int r = 1; r <= 25; ++r)
    all += h.console.row_text(r);
  EXPECT_NE(all.find("CLIENT is the company"), std::string::npos) << h.console.dump();

  testing::Harness again;
  HelpViewer help2(again.display, fs, HelpSearch{testing::binary_dir(), ""});
  help2.set_help_file("QL.HLP");
  help2.install(again.ui);
  OpenScreen s2 = again.ui.open(form);
  platform::CellBuffer before = again.console.cells();
  again.console.type("AC").key(key::kF1).key(key::kEsc).type("ME").key(key::kEnter);
  EXPECT_EQ(again.entry(), 1);
  EXPECT_EQ(client.clipped(), "ACME");
  EXPECT_EQ(again.text(6, 16, 4), "ACME");
  for (int r = 7; r <= 25; ++r)  // the help window is gone
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(again.console.cells().at(r, c), before.at(r, c)) << r << "," << c;
}

}  // namespace
}  // namespace quillard::screen
