// The real program in a real terminal: `quillard` started from a shell inside tmux (extended keys on, 80x25)
// in an empty folder, set up, walked through, used for a backup, and quit with q. Skipped where tmux is not
// installed.

#include <unistd.h>

#include <gtest/gtest.h>

#include "tmux_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillard {
namespace {

using namespace testing;

class ProgramInTmux : public ProgramFolderTest {};

TEST_F(ProgramInTmux, SetUpWalkedBackedUpAndQuitWithTheTerminalAsItWas) {
  const std::string& binary = binary_;
  const fs::path& dir = dir_;
  const bool have_tar = std::system("command -v tar >/dev/null 2>&1 && command -v gzip >/dev/null 2>&1") == 0;

  {
    Tmux t("env PS1='$ ' sh");
    ASSERT_TRUE(t.wait_for("$"));
    const std::string modes_before = t.modes();
    t.type("cd " + shell_quote(dir.string()) + " && stty -g > .before; PATH=" + shell_quote(build_folder()) +
           ":$PATH QUILLARD_TERM_COLOURS=16 " + shell_quote(binary) + "; echo EXIT=$?; stty -g > .after");
    t.send("Enter");

    // A new installation: the setup form first.
    ASSERT_TRUE(t.wait_for("Record will be Added")) << t.screen();
    const std::string modes = t.modes();
    EXPECT_EQ(modes.substr(0, 1) + modes.substr(3), "1 1 0 0")
        << modes << ": alternate screen, application keypad, no autowrap";
    t.fill_station_form();
    ASSERT_TRUE(t.wait_for("Record will be Added", false)) << t.screen();
    ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
    std::vector<std::string> rows = lines(t.screen());
    ASSERT_GE(rows.size(), 20u);
    EXPECT_NE(rows[7].find("WQLD RADIO"), std::string::npos) << "the station box, row 8:\n" << t.screen();
    EXPECT_NE(rows[10].find("(860) 555-0100"), std::string::npos) << t.screen();
    EXPECT_NE(rows[18].find("Bytes Memory Free"), std::string::npos) << t.screen();
    EXPECT_NE(rows[24].find("Quillard by HVN"), std::string::npos) << t.screen();

    // The pull-downs, walked with Right from Copy round to Copy again.
    t.send("Enter");
    const char* firsts[] = {"1. Company Name....", "1. Account Exec..",  "1. Single........",
                            "1. Setup..........",  "1. Program Info...", "1. Company Name...."};
    for (std::size_t i = 0; i < std::size(firsts); ++i) {
      ASSERT_TRUE(t.wait_for(firsts[i])) << firsts[i] << "\n" << t.screen();
      if (i + 1 < std::size(firsts)) t.send("Right");
    }
    t.send("Escape");
    ASSERT_TRUE(t.wait_for("Company Name", false)) << t.screen();

    // A backup: the program gives the terminal to BACK.EXE and takes it back.
    if (have_tar) {
      t.type("U");
      t.send("Enter Down Enter");
      ASSERT_TRUE(t.wait_for("Press Enter to return to Quillard", true, 15000)) << t.screen();
      EXPECT_EQ(t.modes().substr(0, 1), "0") << "the normal screen while the command runs";
      t.send("Enter");
      ASSERT_TRUE(t.wait_for("2. Backup Data....")) << t.screen();
      ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
      t.send("Escape");
      ASSERT_TRUE(t.wait_for("2. Backup Data....", false)) << t.screen();
    }

    // q: the closing effect, the screen cleared, the shell back.
    t.send("q");
    ASSERT_TRUE(t.wait_for("EXIT=0", true, 10000)) << t.screen();
    for (int waited = 0; waited < 5000 && !fs::exists(dir / ".after"); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(t.modes(), modes_before);
    EXPECT_EQ(slurp(dir / ".after"), slurp(dir / ".before")) << "stty settings restored";
    std::string screen = t.screen();
    EXPECT_EQ(screen.find("WQLD RADIO"), std::string::npos) << screen;
    rows = lines(screen);
    std::size_t exit_row = 0;
    while (exit_row < rows.size() && rows[exit_row].rfind("EXIT=", 0) != 0)
      ++exit_row;
    ASSERT_LT(exit_row + 1, rows.size()) << screen;
    EXPECT_EQ(rows[exit_row + 1], "$") << "nothing typed during the program leaked into the shell";
    EXPECT_EQ(exit_row, 0u) << "CLS cleared the screen before the program ended:\n" << screen;
  }
  EXPECT_TRUE(fs::exists(dir / "STATION.DAT"));
  EXPECT_TRUE(fs::exists(dir / "COPY.MEM"));
  if (have_tar) {
    EXPECT_TRUE(fs::exists(dir / "BACKUP"));
  }
}

}  // namespace
}  // namespace quillard
