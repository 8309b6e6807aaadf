#include "screen/system_screens.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "harness.h"
#include "platform/critical_error.h"
#include "platform/exit.h"
#include "system_screens_support.h"

namespace quillard::screen {
namespace {

namespace key = platform::key;

// What the program installs at start: every way the system speaks up reaches its screen.
TEST(SystemScreensTest, EveryHookReachesItsScreen) {
  testing::TempDir dir;
  testing::Harness h;
  platform::PosixFileSystem fs;
  {
    SystemScreens system(h.display, h.ui, fs, h.settings, HelpSearch{"", ""});
    system.help.set_help_file(dir.file("NONE.HLP"));

    // The help key: no help file, so the message box.
    h.ui.set_default_help("CLIENT");
    h.console.key(key::kF1);
    EXPECT_FALSE(h.run([&] { h.ui.wait_key(); }));
    EXPECT_NE(h.text(10, 21, 38).find("No help is available"), std::string::npos);
    h.console.cells().fill(platform::Cell{});

    // Ctrl-Break at a decision: the stop screen.
    h.console.ctrl_break();
    h.console.wait_input(1);
    EXPECT_FALSE(h.run([&] { h.display.check_break(); }));
    EXPECT_EQ(h.text(13, 36, 10), "Ctrl-Break");
    h.console.cells().fill(platform::Cell{});

    // A disk error: the prompt, with Retry and Abort.
    EXPECT_FALSE(h.run([&] { platform::critical_error(platform::disk_error(true, EROFS)); }));
    EXPECT_EQ(h.text(10, 14, 29), "Write to write protected disk");
    h.console.cells().fill(platform::Cell{});

    // A run-time error: the halt screen, and exit code 255 after the last key.
    h.console.key(key::kEnter);
    int code = -1;
    try {
      platform::run_time_error(58, "field entry");
    } catch (const platform::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 255);
  }
  // Gone again: the default answers.
  EXPECT_EQ(platform::critical_error(platform::printer_error(EIO)), platform::CriticalAction::kFail);
  h.console.ctrl_break();
  h.console.wait_input(1);
  EXPECT_TRUE(h.display.check_break());  // the flag is taken, nothing is shown
  EXPECT_EQ(h.text(13, 36, 10), std::string(10, ' '));
}

}  // namespace
}  // namespace quillard::screen
