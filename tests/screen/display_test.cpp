/*
 * Tests the display layer against a console with scripted input and a fake clock, so minutes of
 * waiting cost no real time. Drawing calls change the console's cells, and `shown` holds what a
 * flush has passed on. Reading a key is where most of the rest happens: the flush, the idle
 * procedure, screen blanking, Ctrl-Break and termination are all handled inside that wait. Keys
 * queued in one call arrive as a burst, while those of a later call are seen only after another
 * wait.
 */
#include "screen/display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "platform/exit.h"
#include "platform/headless_console.h"
#include "platform/keys.h"
#include "values/dates.h"

namespace quillard::screen {
namespace {

namespace key = platform::key;
namespace colour = platform::colour;
using platform::attr::kLightGreyOnBlack;
using platform::attr::kWhiteOnRed;

// The display refers to the console, clock and settings, so they are declared before it and
// outlive it.
class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() { make(); }

  // Builds a new display over the same console and clock. Tests that change `settings` call it
  // afterwards, so that the display starts with the new values.
  void make() { display = std::make_unique<Display>(console, clock, settings); }

  // Fills the screen with a character in one colour, so that what an operation changes shows.
  void fill(std::uint8_t ch, std::uint8_t attr) { console.cells().fill(platform::Cell{ch, attr}); }

  // How many cells of the screen hold `ch`.
  int count(std::uint8_t ch) const {
    int n = 0;
    for (int r = 1; r <= platform::kScreenRows; ++r) {
      for (int c = 1; c <= platform::kScreenColumns; ++c)
        n += console.ch(r, c) == ch;
    }
    return n;
  }

  platform::FakeClock clock;
  platform::HeadlessConsole console{clock};
  platform::Settings settings;
  std::unique_ptr<Display> display;
};

// --- show ---

TEST_F(DisplayTest, ShowWritesTextKeepingTheColoursAndSetsTheCurrentArea) {
  fill('.', 0x1E);
  display->show(3, 5, "HELLO");
  // Reads one column more on either side, to show that the neighbours of the text are untouched.
  EXPECT_EQ(console.text(3, 4, 7), ".HELLO.");
  EXPECT_EQ(console.attr(3, 5), 0x1E);
  EXPECT_EQ(display->current_area(), (Area{3, 5, 1, 5}));
}

TEST_F(DisplayTest, ShowFormatsAValueThroughItsPicture) {
  // The picture fixes the width: 2:45PM is padded to 7 characters, and those 7 become the width of
  // the current area.
  display->show(1, 74, values::Value(values::time_value(14, 45)), values::kTimePicture);
  EXPECT_EQ(console.text(1, 74, 7), " 2:45PM");
  EXPECT_EQ(display->current_area(), (Area{1, 74, 1, 7}));
  display->show(5, 10, values::Value(values::day_number(3, 5, 1991)), values::kDatePicture);
  EXPECT_EQ(console.text(5, 10, 8), " 3/05/91");
}

TEST_F(DisplayTest, ShowClampsItsPositionAndStopsAtTheEndOfTheRow) {
  fill('.', kLightGreyOnBlack);
  display->show(0, 0, "A");
  display->show(30, 90, "B");
  // Columns 78 to 80 have room for three characters, so D and E fit after C while F and G are
  // dropped.
  display->show(5, 78, "CDEFG");
  display->show(-4, 40, "H");
  EXPECT_EQ(console.ch(1, 1), 'A');
  EXPECT_EQ(console.ch(25, 80), 'B');
  EXPECT_EQ(console.text(5, 77, 4), ".CDE");
  EXPECT_EQ(console.text(6, 1, 2), "..") << "nothing spills onto the next row";
  EXPECT_EQ(console.ch(1, 40), 'H');
}

TEST_F(DisplayTest, ShowWithoutAPositionWritesAtTheCurrentArea) {
  display->show(7, 12, "first");
  // The current area still begins at column 12, because show records where the text starts and not
  // where it ends; X therefore replaces the f.
  display->show({}, {}, "X");
  EXPECT_EQ(console.text(7, 12, 5), "Xirst");
  // Row and column default separately: the row, 7, comes from the current area and the column is
  // the one given.
  display->show({}, 30, "Y");
  EXPECT_EQ(console.ch(7, 30), 'Y');
}

TEST_F(DisplayTest, TheColourOverrideColoursWhatIsShownAndTheMappingTableMapsIt) {
  fill(' ', kLightGreyOnBlack);
  display->set_colours(colour::kWhite, colour::kRed);
  display->show(2, 2, "STOP");
  EXPECT_EQ(console.attr(2, 2), kWhiteOnRed);
  EXPECT_EQ(console.attr(2, 5), kWhiteOnRed);
  EXPECT_EQ(console.attr(2, 6), kLightGreyOnBlack);
  // The override stays on. White on red now goes through the table and is stored as white on
  // black.
  display->set_colour_map(platform::ColourMap::monochrome());
  display->show(3, 2, "MONO");
  EXPECT_EQ(console.attr(3, 2), platform::make_attr(colour::kWhite, colour::kBlack));
}

// --- blank, paint, scroll ---

TEST_F(DisplayTest, RectanglesTakeOmittedSizesToTheEdgeAndAreClippedToTheScreen) {
  struct Case {
    std::optional<int> row, col, rows, cols;
    int top, left, bottom, right;
  };
  // A position is clamped first, then the size is cut at the edge. {24, 79, 5, 5} keeps 2 rows and
  // 2 columns; {30, 1, 3, 3} moves to row 25 and keeps one row. A size of zero or less counts as
  // omitted and reaches the edge.
  const Case cases[] = {
      {{}, {}, {}, {}, 1, 1, 25, 80}, {3, 4, 2, 5, 3, 4, 4, 8},       {3, 4, 0, 0, 3, 4, 25, 80},
      {24, 79, 5, 5, 24, 79, 25, 80}, {0, 0, 1, 1, 1, 1, 1, 1},       {-5, 200, {}, {}, 1, 80, 25, 80},
      {30, 1, 3, 3, 25, 1, 25, 3},    {10, {}, 1, {}, 10, 1, 10, 80}, {5, 5, -3, -3, 5, 5, 25, 80},
  };
  for (const Case& c : cases) {
    fill('x', kLightGreyOnBlack);
    display->blank(c.row, c.col, c.rows, c.cols);
    for (int r = 1; r <= platform::kScreenRows; ++r) {
      for (int col = 1; col <= platform::kScreenColumns; ++col) {
        bool inside = r >= c.top && r <= c.bottom && col >= c.left && col <= c.right;
        // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them for each
        // case.
        ASSERT_EQ(console.ch(r, col), inside ? ' ' : 'x')
            << "case rect " << c.top << "," << c.left << " cell " << r << "," << col;
      }
    }
    // The current area is the clipped rectangle, not the one asked for: {24, 79, 5, 5} leaves {24,
    // 79, 2, 2}.
    EXPECT_EQ(display->current_area(), (Area{c.top, c.left, c.bottom - c.top + 1, c.right - c.left + 1}));
  }
}

TEST_F(DisplayTest, BlankKeepsColoursUnlessTheOverrideIsOn) {
  fill('x', 0x1E);
  display->blank(1, 1, 1, 10);
  EXPECT_EQ(console.attr(1, 1), 0x1E);
  display->set_colours(colour::kLightGrey, colour::kBlack);
  display->blank();
  // 25 rows of 80 columns: without arguments the whole screen is blanked.
  EXPECT_EQ(count(' '), 2000);
  EXPECT_EQ(console.attr(13, 40), kLightGreyOnBlack);
}

TEST_F(DisplayTest, PaintSetsTheScreenColourAndKeepsTheCharacters) {
  fill('x', kLightGreyOnBlack);
  display->set_screen_colour(0x1F);
  // Covers rows 2 to 3 and columns 2 to 4, so column 5 is the first one outside.
  display->paint(2, 2, 2, 3);
  EXPECT_EQ(console.attr(2, 2), 0x1F);
  EXPECT_EQ(console.attr(3, 4), 0x1F);
  EXPECT_EQ(console.attr(3, 5), kLightGreyOnBlack);
  EXPECT_EQ(count('x'), 2000);
  display->set_colours(colour::kBlack, colour::kLightGrey);
  // The override takes precedence over the screen colour, which is still 0x1F.
  display->paint(2, 2, 1, 1);
  EXPECT_EQ(console.attr(2, 2), platform::attr::kBlackOnLightGrey);
}

TEST_F(DisplayTest, ScrollMovesTheRectangleAndBlanksWhatItFrees) {
  struct Case {
    std::optional<int> count;
    const char* rows;  // rows 5-10 afterwards, one letter each, '.' for a freed row
  };
  // A positive count moves the rows up, a negative one down. Zero and an omitted count mean 1, and
  // so does a count beyond 25 either way: -26 moves up one row, not down. From 6, the height of
  // the rectangle, up to 25 nothing is left of the old rows.
  const Case cases[] = {
      {1, "BCDEF."},  {2, "CDEF.."},   {-1, ".ABCDE"}, {-2, "..ABCD"}, {0, "BCDEF."},  {{}, "BCDEF."},
      {26, "BCDEF."}, {-26, "BCDEF."}, {25, "......"}, {6, "......"},  {-7, "......"},
  };
  for (const Case& c : cases) {
    fill('-', kLightGreyOnBlack);
    for (int r = 5; r <= 10; ++r) {
      for (int col = 3; col <= 6; ++col)
        console.cells().at(r, col) = {static_cast<std::uint8_t>('A' + r - 5), 0x1E};
    }
    // Differs from the 0x1E of the lettered rows, so the colour tells a freed row from a moved
    // one.
    display->set_screen_colour(0x70);
    display->scroll(5, 3, 6, 4, c.count);
    std::string got;
    for (int r = 5; r <= 10; ++r)
      got += console.ch(r, 3) == ' ' ? '.' : static_cast<char>(console.ch(r, 3));
    // 999 stands for the omitted count in a failure message.
    EXPECT_EQ(got, c.rows) << "count " << c.count.value_or(999);
    EXPECT_EQ(console.text(5, 2, 1) + console.text(5, 7, 1), "--") << "columns outside stay";
    EXPECT_EQ(console.ch(4, 3), '-');
    EXPECT_EQ(console.ch(11, 3), '-');
    for (int r = 5; r <= 10; ++r) {
      EXPECT_EQ(console.attr(r, 3), console.ch(r, 3) == ' ' ? 0x70 : 0x1E)
          << "freed rows take the screen colour";
    }
  }
}

// --- colours, cursor ---

TEST_F(DisplayTest, SetColoursSetsAndSwitchesOffTheOverride) {
  EXPECT_FALSE(display->override_on());
  // The attribute is blink 0x80, background 1 in the next three bits (0x10) and foreground 4,
  // together 0x94.
  display->set_colours(20, 1);  // red (4) with blink (16) on blue
  EXPECT_TRUE(display->override_on());
  EXPECT_EQ(display->override_colour(), 0x94);
  // Blink belongs to the foreground and is kept with it: 0x80 + 0x20 + 4 = 0xA4. The 15 below
  // carries no 16, so it ends the blinking and gives 0x2F.
  display->set_colours({}, 2);
  EXPECT_EQ(display->override_colour(), 0xA4) << "the foreground is kept";
  display->set_colours(15);
  EXPECT_EQ(display->override_colour(), 0x2F) << "the background is kept";
  display->set_colours({}, {}, 9);
  EXPECT_EQ(display->border(), 9);
  EXPECT_EQ(display->override_colour(), 0x2F) << "a border alone leaves the colours";
  display->set_colours();
  EXPECT_FALSE(display->override_on());
  EXPECT_EQ(display->border(), 9);
}

// The override set from an attribute is the one set_colours gives for its foreground (plus 16 when it
// blinks) and background, for every attribute; the border is left.
TEST_F(DisplayTest, SetOverrideColourIsSetColoursOfTheAttributesParts) {
  display->set_colours({}, {}, 9);
  // An int counter, since a std::uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<std::uint8_t>(a);
    // For 0x94 this passes 4 + 16 = 20 and 1, the same pair as in the test above.
    display->set_colours(platform::foreground(attr) + (platform::blinks(attr) ? 16 : 0),
                         platform::background(attr));
    const std::uint8_t given = display->override_colour();
    // Switches the override off, so that the value read next must come from set_override_colour
    // and not from the call before.
    display->set_colours();
    display->set_override_colour(attr);
    EXPECT_TRUE(display->override_on());
    EXPECT_EQ(display->override_colour(), given) << a;
    EXPECT_EQ(display->override_colour(), attr) << a;
    display->set_colours();
  }
  EXPECT_EQ(display->border(), 9);
}

TEST_F(DisplayTest, SetCursorPlacesAClampedVisibleCursorAndHidesIt) {
  display->set_cursor(5, 6);
  EXPECT_EQ(display->cursor(), (platform::CursorState{5, 6, true, platform::CursorShape::kUnderline}));
  display->set_cursor(0, 99);
  EXPECT_EQ(display->cursor().row, 1);
  EXPECT_EQ(display->cursor().col, 80);
  display->set_cursor_shape(platform::CursorShape::kHalfBlock);
  // Without a position the cursor is hidden, but it keeps its shape for the next time it is shown.
  display->set_cursor();
  EXPECT_FALSE(display->cursor().visible);
  EXPECT_EQ(display->cursor().shape, platform::CursorShape::kHalfBlock);
}

// --- the speaker ---

TEST_F(DisplayTest, BeepSoundsTonesPausesSilentlyAndCanBeSwitchedOff) {
  std::int64_t start = clock.monotonic_ms();
  display->beep();
  // A length is in units of 10 ms: 16 gives the 160 ms that the clock moves on.
  EXPECT_EQ(console.sounds(), (std::vector<platform::Sound>{{150, 16}}));
  EXPECT_EQ(clock.monotonic_ms() - start, 160) << "the program waits while the speaker plays";
  display->beep(880, 5);
  display->beep(50, 8);  // below 100 Hz: a pause
  EXPECT_EQ(console.sounds().size(), 2u);
  EXPECT_EQ(clock.monotonic_ms() - start, 160 + 50 + 80);
  // A frequency of -1 is a switch, with 0 for off and 1 for on. The beep that follows neither
  // sounds nor waits, so only the pause of 8 units adds its 80 ms.
  display->beep(-1, 0);
  display->beep();
  display->beep(0, 8);  // pauses still wait with sounds off
  EXPECT_EQ(console.sounds().size(), 2u);
  EXPECT_EQ(clock.monotonic_ms() - start, 160 + 50 + 80 + 80);
  display->beep(-1, 1);
  display->beep();
  // The tone of 880 is not among them: beeps() counts the plain beep at the start and the one
  // after switching on again.
  EXPECT_EQ(console.beeps(), 2);
}

TEST_F(DisplayTest, SoundsStartOffWhenTheSettingSaysSo) {
  settings.sounds = false;
  make();
  display->beep();
  EXPECT_TRUE(console.sounds().empty());
}

// --- reading a key ---

TEST_F(DisplayTest, ReadKeySkipsKeysWithoutACodeAndRefusesWhatTheCodePageLacks) {
  // The unknown escape sequence is skipped without a sound. The euro sign, three bytes in UTF-8,
  // has no place in the code page and beeps. The accented e after the a does have one, and arrives
  // as 130.
  console.bytes("\x1b[99z").bytes("\xe2\x82\xac").key('a').bytes("\xc3\xa9\x1b[13;5u");
  EXPECT_EQ(display->read_key(), 'a');
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(display->read_key(), 130);
  EXPECT_EQ(display->read_key(), key::kCtrlEnter);
}

TEST_F(DisplayTest, TheIdleProcedureRunsOnEveryPassWithoutAKeyAndKeepsTheCurrentArea) {
  int calls = 0;
  display->set_idle(
      [&] {
        ++calls;
        display->show(1, 74, "10:35AM");
      },
      0);
  // The idle procedure's show would move this area to row 1; the wait has to put it back, or a
  // later show without a position would land there.
  display->set_current_area(Area{12, 20, 1, 30});
  console.pause(1000).keys({'a', 'b'});
  EXPECT_EQ(display->read_key(), 'a');
  // One call at once and one after each pass of the 1000 ms pause. The b comes in the same burst
  // as the a, so reading it adds none.
  EXPECT_EQ(calls, static_cast<int>(1000 / Display::kPassMs) + 1);
  EXPECT_EQ(display->read_key(), 'b');
  EXPECT_EQ(calls, 5) << "not called while a key is waiting";
  EXPECT_EQ(display->current_area(), (Area{12, 20, 1, 30}));
  EXPECT_EQ(console.text(1, 74, 7), "10:35AM");
  EXPECT_EQ(console.shown().at(1, 74).ch, '1') << "what the idle procedure drew was flushed";
}

TEST_F(DisplayTest, TheIdleProcedureWaitsForItsInterval) {
  int calls = 0;
  display->set_idle([&] { ++calls; }, 182);  // ten seconds
  // The next call would be due at 40 seconds, after the key has come.
  console.pause(35'000).key('x');
  EXPECT_EQ(display->read_key(), 'x');
  EXPECT_EQ(calls, 4);  // at 0, 10, 20 and 30 seconds
}

TEST_F(DisplayTest, AKeyWaitInsideTheIdleProcedureIsARunTimeError) {
  int halted = 0;
  platform::HaltHandler previous =
      platform::set_halt_handler([&](int code, const std::string&, int) { halted = code; });
  display->set_idle([&] { display->read_key(); }, 0);
  // This key does not spare the program: it is not waiting yet when the wait begins, so the idle
  // procedure runs first.
  console.key('a');
  try {
    display->read_key();
    ADD_FAILURE() << "the program should have ended";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(halted, 62);
  // The idle state is cleared even though the procedure was left by an exception.
  EXPECT_FALSE(display->in_idle());
  platform::set_halt_handler(previous);
}

TEST_F(DisplayTest, TheDisplayBlanksAfterTheBlankingIntervalAndTheKeyThatRestoresItIsDropped) {
  settings.blank_minutes = 1;
  make();
  bool seen_blank = false;
  // The display is restored before read_key returns, so the blanking can be seen only from inside
  // the wait.
  display->set_idle([&] { seen_blank = seen_blank || console.blanked(); }, 0);
  display->show(10, 10, "COPY");
  // 59 seconds stay under the minute, so a is an ordinary key. The 61 seconds after it do not: b
  // only wakes the display and c is the key returned.
  console.pause(59'000).key('a').pause(61'000).key('b').key('c');
  EXPECT_EQ(display->read_key(), 'a');
  EXPECT_FALSE(seen_blank) << "a key came before the interval was up";
  EXPECT_EQ(display->read_key(), 'c');
  EXPECT_TRUE(seen_blank);
  EXPECT_FALSE(console.blanked());
  EXPECT_EQ(console.text(10, 10, 4), "COPY") << "blanking leaves the screen's contents";
}

TEST_F(DisplayTest, WhileBlankedTheTerminalShowsNothing) {
  settings.blank_minutes = 1;
  make();
  display->show(10, 10, "COPY");
  console.pause(61'000);
  // No key follows, so the wait ends with the display still blanked.
  EXPECT_THROW(display->read_key(), platform::ScriptEnded);
  EXPECT_TRUE(console.blanked());
  EXPECT_EQ(console.shown().at(10, 10), (platform::Cell{' ', 0x00}));
}

TEST_F(DisplayTest, ABlankingIntervalOfZeroNeverBlanks) {
  settings.blank_minutes = 0;
  make();
  // 70 minutes in milliseconds.
  console.pause(70 * 60'000).key('a');
  EXPECT_EQ(display->read_key(), 'a');
  EXPECT_FALSE(console.blanked());
}

TEST_F(DisplayTest, CtrlBreakRunsTheBreakHandlerAndTheWaitGoesOn) {
  int breaks = 0;
  display->set_break_handler([&] { ++breaks; });
  console.ctrl_break().key('a');
  EXPECT_EQ(display->read_key(), 'a');
  EXPECT_EQ(breaks, 1);
}

TEST_F(DisplayTest, ACtrlBreakDuringTheBreakHandlerIsIgnored) {
  int breaks = 0;
  display->set_break_handler([&] {
    ++breaks;
    // Unlike the idle procedure, the break handler may wait for a key. This inner wait meets the
    // second Ctrl-Break of the script and passes over it.
    EXPECT_EQ(display->read_key(), key::kEnter);  // the stop screen waits for its key
  });
  console.ctrl_break().ctrl_break().key(key::kEnter).key('z');
  EXPECT_EQ(display->read_key(), 'z');
  EXPECT_EQ(breaks, 1);
}

TEST_F(DisplayTest, CtrlBreakRestoresABlankedDisplay) {
  settings.blank_minutes = 1;
  make();
  // Starts as true, so the test also fails if the handler does not run.
  bool blanked_in_handler = true;
  display->set_break_handler([&] { blanked_in_handler = console.blanked(); });
  console.pause(61'000).ctrl_break().key('a');
  EXPECT_EQ(display->read_key(), 'a') << "the break brought the display back; the key is not dropped";
  EXPECT_FALSE(blanked_in_handler);
}

TEST_F(DisplayTest, CtrlBreakTypedAfterAKeyIsFoundAtTheNextDecision) {
  int breaks = 0;
  display->set_break_handler([&] { ++breaks; });
  // Both bytes arrive in one burst, yet read_key returns the Enter without acting on the break
  // behind it.
  console.bytes("\r\x03");  // Enter, then Ctrl-C while the work it started runs
  EXPECT_EQ(display->read_key(), key::kEnter);
  EXPECT_EQ(breaks, 0);
  // Runs the handler and uses the break up, which is why the second call finds none.
  EXPECT_TRUE(display->check_break());
  EXPECT_EQ(breaks, 1);
  EXPECT_FALSE(display->check_break());
}

TEST_F(DisplayTest, PeekSeesTheRestOfABurstButNotTheNextOne) {
  console.keys({'a', 'b'}).key('c');
  // Peeking does not wait, so a burst that has not arrived gives 0. A key it does see stays in the
  // queue for read_key.
  EXPECT_EQ(display->peek_key(), 0) << "nothing typed yet";
  EXPECT_EQ(display->read_key(), 'a');
  EXPECT_EQ(display->peek_key(), 'b');
  EXPECT_EQ(display->peek_key(), 'b');
  EXPECT_EQ(display->read_key(), 'b');
  EXPECT_EQ(display->peek_key(), 0);
  EXPECT_EQ(display->read_key(), 'c');
}

TEST_F(DisplayTest, DiscardKeysDropsWhatIsWaiting) {
  console.keys({'a', 'b', 'c'}).key('d');
  EXPECT_EQ(display->read_key(), 'a');
  // Drops b and c, the rest of the burst; d belongs to the next one and survives.
  display->discard_keys();
  EXPECT_EQ(display->read_key(), 'd');
}

TEST_F(DisplayTest, WhenTheScriptRunsOutTheWaitEndsTheTestWithTheScreen) {
  display->show(3, 3, "LAST SCREEN");
  int calls = 0;
  display->set_idle([&] { ++calls; }, 0);
  // Keeps the wait going for a second after the script has run out; otherwise there would be
  // little time for the idle procedure to run.
  console.set_end_grace_ms(1000);
  try {
    display->read_key();
    ADD_FAILURE() << "ScriptEnded expected";
  } catch (const platform::ScriptEnded& e) {
    EXPECT_NE(e.screen.find("LAST SCREEN"), std::string::npos);
  }
  EXPECT_EQ(calls, 5) << "the idle procedure ran through the grace time";
}

TEST_F(DisplayTest, SigtermEndsTheProgramThroughTheExitPath) {
  console.terminate(SIGTERM);
  try {
    display->read_key();
    ADD_FAILURE() << "ProgramExit expected";
  } catch (const platform::ProgramExit& e) {
    // 128 plus the signal number, the shell's convention for a program ended by a signal.
    EXPECT_EQ(e.code, 128 + SIGTERM);
  }
}

TEST_F(DisplayTest, TheKeyWaitFlushesOnceBeforeItWaits) {
  console.keys({'a', 'b', 'c'});
  display->show(1, 1, "x");
  EXPECT_EQ(display->read_key(), 'a');
  EXPECT_EQ(console.flushes(), 1);
  // Changes the cells only. As b and c are already waiting, no flush happens and the terminal goes
  // on showing x.
  display->show(1, 1, "y");
  EXPECT_EQ(display->read_key(), 'b');
  EXPECT_EQ(display->read_key(), 'c');
  EXPECT_EQ(console.flushes(), 1) << "typed-ahead keys are read without drawing in between";
  EXPECT_EQ(console.shown().at(1, 1).ch, 'x');
  // The queue is empty now, so this read has to wait, and it flushes the y before it does.
  EXPECT_THROW(display->read_key(), platform::ScriptEnded);
  EXPECT_EQ(console.flushes(), 2);
  EXPECT_EQ(console.shown().at(1, 1).ch, 'y');
}

}  // namespace
}  // namespace quillard::screen
