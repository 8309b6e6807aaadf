// A printer that fails, seen from the terminal: the DOS program's prompt with its own texts, and the cause on
// standard error once the program has ended and given the terminal back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tmux_harness.h"

namespace quillard {
namespace {

namespace fs = std::filesystem;
using testing::lines;
using testing::shell_quote;
using testing::slurp;
using testing::Tmux;

class PrinterInTmux : public testing::ProgramFolderTest {};

TEST_F(PrinterInTmux, AFailedPrintShowsThePromptAndTheCauseOnStandardErrorAfterTheEnd) {
  const std::string& binary = binary_;
  const fs::path& dir = dir_;
  // A station and one copy, through the admin command.
  const std::string in_dir = "cd " + shell_quote(dir.string()) + " && ";
  ASSERT_EQ(
      std::system((in_dir + "printf 'STA:STATIONNAME1\\nWQLD RADIO\\n' | " + shell_quote(binary) +
                   " import STATION.DAT >/dev/null && printf 'COP:CLIENT,COP:NEEDEDBY,MEMO\\nACME,10/25/1991,"
                   "Paint it.\\n' | " +
                   shell_quote(binary) + " import COPY.DAT >/dev/null")
                      .c_str()),
      0);
  const std::string missing = (dir / "no-such-folder").string();
  {
    Tmux t("env PS1='$ ' sh");
    ASSERT_TRUE(t.wait_for("$"));
    t.type(in_dir + "PATH=" + shell_quote(testing::build_folder()) + ":$PATH QUILLARD_PRINTER=" +
           shell_quote("pdf:" + missing) + " " + shell_quote(binary) + " 2> err.txt; echo EXIT=$?");
    t.send("Enter");
    ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
    // Reports, 1. Single.
    t.send("Enter Right Right");
    ASSERT_TRUE(t.wait_for("1. Single........")) << t.screen();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for("Enter Client to Print")) << t.screen();
    // The company: ACME has no copy without a date, so the client list opens; Enter chooses ACME.
    t.type("ACME");
    t.send("Enter");
    ASSERT_TRUE(t.wait_for("Choose Client Name")) << t.screen();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for("Choose Client Name", false)) << t.screen();
    t.type("102591");
    t.send("Enter");
    ASSERT_TRUE(t.wait_for("Press Any Key To Start Printing")) << t.screen();
    t.send("Enter");
    // The folder is missing: the prompt of the DOS program, with its texts only.
    ASSERT_TRUE(t.wait_for("Printer off-line")) << t.screen();
    EXPECT_EQ(t.screen().find("no-such-folder"), std::string::npos) << t.screen();
    t.type("F");
    ASSERT_TRUE(t.wait_for("Printer off-line", false)) << t.screen();
    // Out of the prompt and the program.
    // Out of the prompt and the pull-down: Esc until the menu bar's exit hint has been shown and has gone.
    for (int i = 0; i < 5; ++i) {
      t.send("Escape");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(t.wait_for("Enter Client to Print", false)) << t.screen();
    ASSERT_TRUE(t.wait_for("Hit 'Q' to exit", false, 3000)) << t.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    t.send("q");
    ASSERT_TRUE(t.wait_for("EXIT=0", true, 10000)) << t.screen();
  }
  const std::string said = slurp(dir / "err.txt");
  EXPECT_NE(said.find("quillard: pdf:" + missing + ": the folder " + missing +
                      " cannot be used: no such file or folder\n"),
            std::string::npos)
      << said;
  EXPECT_NE(slurp(dir / "QUILLARD.LOG").find("cannot be used: no such file or folder"), std::string::npos);
}

}  // namespace
}  // namespace quillard
