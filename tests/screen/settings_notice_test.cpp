/*
 * Puts a list of settings problems on a scripted console and checks the text, the wrapping and
 * that one key ends the notice. A wait with no key left in the script throws ScriptEnded, so the
 * tests use it both as a failure and as a way to see the screen while the notice waits.
 */
#include "screen/settings_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless_console.h"
#include "platform/keys.h"
#include "platform/settings.h"

namespace quillard::screen {
namespace {

struct NoticeTest : ::testing::Test {
  platform::FakeClock clock;
  platform::HeadlessConsole console{clock};
  platform::Settings settings;
  // Declared last because it is built from the three members above it, and members are built in
  // order of declaration.
  Display display{console, clock, settings};
};

TEST_F(NoticeTest, ShowsEveryProblemUntilAKeyAndTakesThatKey) {
  // The lookup is passed in, so the real environment plays no part; the two values are both bad
  // and give one problem each.
  platform::Settings bad = platform::Settings::from_environment([](const char* name) -> const char* {
    std::string n = name;
    if (n == "QUILLARD_SOUNDS") return "maybe";
    if (n == "QUILLARD_COLOURS") return "0123456789ABCDEFGHIJKLMNOPQRSTUV0123456789XYZ-not-a-table";
    return nullptr;
  });
  ASSERT_EQ(bad.problems.size(), 2u);
  console.key('x').key('y');
  try {
    show_settings_problems(display, bad.problems);
  } catch (const platform::ScriptEnded&) {
    FAIL() << "the notice waits for one key only";
  }
  EXPECT_EQ(display.read_key(), 'y') << "the notice took 'x'; 'y' is the program's";
}

TEST_F(NoticeTest, LongProblemsAreWrappedWithinTheScreen) {
  std::vector<std::string> problems = {"QUILLARD_SOUNDS: \"maybe\" is not on or off; using on",
                                       "QUILLARD_COLOURS: \"" + std::string(60, 'Z') +
                                           "\" is not colour, mono or a table of 40 hexadecimal digits;"
                                           " using colour"};
  std::string shown;
  try {
    show_settings_problems(display, problems);
    FAIL() << "the notice waits for a key";
  } catch (const platform::ScriptEnded& waiting) {
    // With no key in the script the notice stops at its wait, and the exception carries the screen
    // as it was.
    shown = waiting.screen;
  }
  EXPECT_NE(shown.find("Quillard: installation settings that could not be read"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  QUILLARD_SOUNDS: \"maybe\" is not on or off; using on"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("using colour"), std::string::npos) << "the end of the long one is on its next line";
  EXPECT_NE(shown.find("Press any key to go on."), std::string::npos);
  std::size_t longest = 0;
  for (std::size_t at = 0, end; at < shown.size(); at = end + 1) {
    end = shown.find('\n', at);
    if (end == std::string::npos) end = shown.size();
    std::string line = shown.substr(at, end - at);
    std::size_t bar = line.find('|');
    // A line with nothing after its first bar is skipped, which also keeps the unsigned length
    // below from going under zero. A row of ab and two blanks between bars is 6 characters; the
    // cut leaves 4 and the trimming 2.
    if (bar == std::string::npos || line.size() < bar + 2) continue;
    line = line.substr(bar + 1, line.size() - bar - 2);  // the row between its frame bars
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    longest = std::max(longest, line.size());
  }
  EXPECT_LE(longest, 78u) << "two blank columns at the right:\n" << shown;
}

TEST_F(NoticeTest, TheScreenIsBlankAgainAfterTheKey) {
  console.key(platform::key::kEnter);
  show_settings_problems(display, {"QUILLARD_SOUNDS: \"maybe\" is not on or off; using on"});
  EXPECT_EQ(console.row_text(5).find("QUILLARD"), std::string::npos);
}

TEST_F(NoticeTest, NothingIsShownWhenEverySettingWasRead) {
  show_settings_problems(display, {});  // no key is read: the script is empty and nothing waits
  EXPECT_EQ(console.row_text(2).find("Quillard"), std::string::npos);
}

}  // namespace
}  // namespace quillard::screen
