/*
 * Shows the stop screen over a patterned screen and checks its text, the keys it takes and what is
 * left afterwards. Enter puts the old screen back and stop returns, while Esc ends the program by
 * throwing ProgramExit. When the script of keys runs out the wait throws ScriptEnded, which leaves
 * the box up for the test to read. After install, Ctrl-Break brings up the same screen from
 * check_break and read_key.
 */
#include "screen/stop_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/colour.h"
#include "platform/exit.h"
#include "platform/keys.h"
#include "system_screens_support.h"

namespace quillard::screen {
namespace {

namespace key = platform::key;
using platform::ProgramExit;
using platform::ScriptEnded;

class StopScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.fill_pattern();
    screen.display.set_cursor(12, 34);
    // The cells and the cursor are kept so that the tests can tell whether the stop screen put
    // back exactly what it covered.
    before = screen.console.cells();
    cursor = screen.console.cursor();
  }
  // The stop screen for `message` until the script runs out.
  void shown(std::optional<std::string_view> message) { EXPECT_THROW(stop.stop(message), ScriptEnded); }
  std::string row(int r, int col, int length) const { return screen.console.text(r, col, length); }

  testing::Screen screen;
  StopScreen stop{screen.display};
  platform::CellBuffer before;
  platform::CursorState cursor;
};

TEST_F(StopScreenTest, TheBoxWithTheProgramsVersionAndTheMessage) {
  shown("FILE IS ALREADY LOCKED");
  EXPECT_EQ(program_version_text(), "Quillard 1.1");
  // The title is 28 characters on a box 50 wide, so it starts at (50 - 28) / 2 = 11, counted from
  // 0 within the row.
  EXPECT_EQ(row(10, 16, 50).find(" Program Stop  Quillard 1.1 "), 11u) << row(10, 16, 50);
  EXPECT_EQ(screen.console.ch(10, 16), 0xC9);
  EXPECT_EQ(screen.console.ch(16, 65), 0xBC);
  // The message with its quotes takes 24 of the 48 columns inside the frame: 17 + (48 - 24) / 2 =
  // 29.
  EXPECT_EQ(row(13, 29, 24), "'FILE IS ALREADY LOCKED'");  // centred
  EXPECT_EQ(row(13, 17, 12), std::string(12, ' '));
  EXPECT_EQ(row(15, 19, 44), std::string(kStopPrompt));
  EXPECT_EQ(screen.console.attr(13, 40), platform::attr::kWhiteOnRed);
  EXPECT_EQ(screen.console.cells().at(9, 16), before.at(9, 16));
  EXPECT_EQ(screen.console.cells().at(17, 16), before.at(17, 16));
  EXPECT_FALSE(screen.console.cursor().visible);
}

TEST_F(StopScreenTest, MessagesAreTrimmedQuotedAndCut) {
  struct Case {
    bool given;
    std::string message;
    std::string shown;
  };
  // The last case is cut to 44 characters, 46 with the quotes, which fits the 48 columns inside.
  // The text for no reason has no quotes.
  const Case cases[] = {
      {false, "", "NO REASON GIVEN"},
      {true, "    ", "NO REASON GIVEN"},
      {true, "  COPY: FILE ALREADY OPEN  ", "'COPY: FILE ALREADY OPEN'"},
      {true, std::string(60, 'x'), "'" + std::string(44, 'x') + "'"},
  };
  for (const Case& c : cases) {
    testing::Screen fresh;
    StopScreen s(fresh.display);
    std::optional<std::string_view> message;
    if (c.given) message = c.message;
    EXPECT_THROW(s.stop(message), ScriptEnded);
    std::string text = fresh.console.text(13, 17, 48);
    std::size_t first = text.find_first_not_of(' ');
    EXPECT_EQ(text.substr(first, text.find_last_not_of(' ') - first + 1), c.shown);
  }
}

TEST_F(StopScreenTest, EnterRestoresTheScreenExactly) {
  // The second round compares with the same saved cells, so it also shows that the first left
  // nothing behind.
  for (int k : {key::kEnter, key::kCtrlEnter}) {
    screen.console.key('x').key(key::kUp).key(k);  // other keys beep
    int beeps = screen.console.beeps();
    stop.stop("SOMETHING");
    EXPECT_EQ(screen.console.cells(), before);
    EXPECT_EQ(screen.console.cursor(), cursor);
    EXPECT_EQ(screen.console.beeps(), beeps + 2);
    EXPECT_FALSE(stop.active());
  }
}

TEST_F(StopScreenTest, EscEndsTheProgramWithExitCodeZero) {
  for (int k : {key::kEsc, key::kCtrlEsc, key::kCtrlQ}) {
    screen.console.key(k);
    try {
      stop.stop("ERROR IN PUT");
      ADD_FAILURE() << "the stop screen returned";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
    }
    // The exception must not leave the stop screen marked as active.
    EXPECT_FALSE(stop.active());
  }
}

TEST_F(StopScreenTest, CtrlBreakShowsItAtTheNextDecision) {
  stop.install();
  // A long piece of work: decisions check the break; nothing happens until Ctrl-Break is pressed.
  EXPECT_FALSE(screen.display.check_break());
  screen.console.ctrl_break();
  screen.console.wait_input(1);  // it arrives while the work goes on
  EXPECT_THROW(screen.display.check_break(), ScriptEnded);
  EXPECT_EQ(row(13, 35, 12), " Ctrl-Break ");  // without quotes
}

TEST_F(StopScreenTest, CtrlBreakWhileWaitingForAKeyAndContinuing) {
  stop.install();
  // Ctrl-Break while the program waits for a key: the stop screen, Enter, and the wait goes on to read 'a'.
  screen.console.ctrl_break();
  screen.console.key(key::kEnter);
  screen.console.key('a');
  EXPECT_EQ(screen.display.read_key(), 'a');
  EXPECT_EQ(screen.console.cells(), before);
}

TEST_F(StopScreenTest, CtrlBreakOnTheStopScreenIsDropped) {
  stop.install();
  screen.console.ctrl_break();
  // A second break that was kept would open another stop screen, and b would beep there instead of
  // reaching read_key.
  screen.console.ctrl_break();  // pressed again while the stop screen is up
  screen.console.key(key::kEnter);
  screen.console.key('b');
  EXPECT_EQ(screen.display.read_key(), 'b');
  EXPECT_EQ(screen.console.cells(), before);
  EXPECT_EQ(screen.console.beeps(), 0);
}

}  // namespace
}  // namespace quillard::screen
