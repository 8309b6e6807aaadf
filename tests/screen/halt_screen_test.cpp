/*
 * Raises run-time errors on a scripted console and checks the halt that follows: a report window
 * over the program's screen, an entry in the dump file, a wait for a last key, then the old screen
 * back and exit code 255. The fixture installs a HaltScreen with fixed facts and open files, so
 * that report and dump are the same on any machine. Leaving the last key out of the script stops a
 * test while the window is still up, and its text can then be read. The tests at the end check the
 * functions that make up the report text, without a screen.
 */
#include "screen/halt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/colour.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/keys.h"
#include "screen/help_viewer.h"
#include "system_screens_support.h"

namespace quillard::screen {
namespace {

namespace key = platform::key;
using platform::ProgramExit;
using platform::ScriptEnded;
using testing::TempDir;

// The last pair is the sum of the three above: 1000 + 30 + 0 = 1030 used and 2000 + 40 + 1234567 =
// 1236607 free.
platform::SystemFacts fixed_facts() {
  platform::SystemFacts f;
  f.machine = "PC-AT";
  f.processor = 686;
  f.coprocessor = "8087";
  f.os_major = 6;
  f.os_minor = 1;
  f.conventional = {1000, 2000};
  f.ram_vm = {30, 40};
  f.disk_vm = {0, 1234567};
  f.all = {1030, 1236607};
  return f;
}

class HaltTest : public ::testing::Test {
 protected:
  // The pattern has to be on the screen before its cells are saved; on a blank screen a halt that
  // failed to restore something could go unnoticed. The hooks are set before install(), so the
  // first halt already finds them.
  void SetUp() override {
    screen.fill_pattern();
    before = screen.console.cells();
    HaltSettings settings;
    settings.dump_path = dir.file("QUILLARD.DMP");
    halt = std::make_unique<HaltScreen>(screen.display, fs, settings);
    halt->set_facts(fixed_facts);
    halt->set_open_files([] {
      return std::vector<DumpOpenFile>{{1, 0x05, "FILE", {'S', 'R', ' '}, "/srv/quillard/COPY.DAT"},
                                       {2, 0x06, "KEY", {' ', ' ', ' '}, "/srv/quillard/COPY.K01"}};
    });
    halt->set_error_code([this](int code) { error_code = code; });
    halt->install();
  }

  // Raises a run-time error; the exit code it ends with, or -1 when the script ran out first.
  int raise(int code, const std::string& place, int os_error = 0) {
    // Both ways out of a halt are exceptions here. ProgramExit means that the halt ran to its end,
    // and ScriptEnded that it was waiting for a key when none was left, with the window still on
    // the screen.
    try {
      platform::run_time_error(code, place, os_error);
    } catch (const ProgramExit& e) {
      return e.code;
    } catch (const ScriptEnded&) {
      return -1;
    }
    // Reached only if the error returned to its caller, which no test expects.
    return -2;
  }
  // The report text is 59 columns wide and starts at column 12, inside a window that covers
  // columns 10 to 72.
  std::string row(int r) const { return screen.console.text(r, 12, 59); }
  std::string trimmed_row(int r) const {
    std::string s = row(r);
    // On a blank row the search finds nothing and gives npos; adding 1 wraps it to 0, so the
    // result is an empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  TempDir dir;
  testing::Screen screen;
  platform::PosixFileSystem fs;
  // Declared after screen and fs, so it is destroyed before the two objects it was built with.
  std::unique_ptr<HaltScreen> halt;
  platform::CellBuffer before;
  int error_code = 0;
};

// The report scrolls up from the bottom text row, 17, so its four lines end there and row 13 is
// still blank.
TEST_F(HaltTest, TheReportOnTheScreen) {
  EXPECT_EQ(raise(36, "/srv/quillard/COPY.DAT"), -1);  // waiting for the last key
  EXPECT_NE(screen.console.text(8, 10, 63).find(" Program Halt "), std::string::npos);
  EXPECT_EQ(screen.console.ch(8, 10), 0xC9);
  EXPECT_EQ(screen.console.ch(19, 72), 0xBC);
  EXPECT_EQ(trimmed_row(13), "");
  EXPECT_EQ(trimmed_row(14), "Quillard 1.1 10/21/91  9:30 AM");
  EXPECT_EQ(trimmed_row(15), "/srv/quillard/COPY.DAT");
  EXPECT_EQ(trimmed_row(16), "ERROR CODE:36 INVALID DATA FILE");
  EXPECT_EQ(trimmed_row(17), "DOS ERROR :0");
  EXPECT_EQ(screen.console.text(18, 29, 25), "Press any key to continue");
  EXPECT_EQ(screen.console.attr(14, 12), platform::attr::kWhiteOnRed);
  // The hook gets the general code for a run-time halt, not the 36 that was raised.
  EXPECT_EQ(error_code, platform::kRunTimeHalt);
}

// The one queued key answers the last prompt, so the halt runs to its end. The dump repeats the
// report lines and adds the machine facts and the open files, down to the dashes that close an
// entry.
TEST_F(HaltTest, ExitCode255TheDumpFileAndTheScreenRestored) {
  screen.console.key('x');
  EXPECT_EQ(raise(38, "/srv/quillard/COPY.K02", 5), 255);
  EXPECT_EQ(screen.console.cells(), before);
  EXPECT_EQ(testing::read_file(dir.file("QUILLARD.DMP")),
            "Quillard 1.1 10/21/91  9:30 AM\r\n"
            "/srv/quillard/COPY.K02\r\n"
            "ERROR CODE:38 INVALID KEY FILE\r\n"
            "DOS ERROR :5 ACCESS DENIED\r\n"
            "COMPUTER  :PC-AT 80686 8087\r\n"
            "OPER. SYS.:6.1\r\n"
            "CONV MEM  :   1000    2000\r\n"
            "RAM VM    :     30      40\r\n"
            "DISK VM   :      0 1234567\r\n"
            "ALL       :   1030 1236607\r\n"
            "OPEN FILES:\r\n"
            "  1: 05 FILE SR  /srv/quillard/COPY.DAT\r\n"
            "  2: 06  KEY     /srv/quillard/COPY.K01\r\n"
            "-------------------\r\n");
  // A second halt appends its entry.
  screen.console.key('x');
  // A new time tells the second entry from the first. Its error code 2 was raised with system
  // error 2, and the report then gives the DOS error as 0.
  screen.clock.set({2026, 12, 22, 15, 7, 0, 0});
  EXPECT_EQ(raise(2, "ERROR IN OPEN", 2), 255);
  std::string dump = testing::read_file(dir.file("QUILLARD.DMP"));
  EXPECT_NE(dump.find("-------------------\r\nQuillard 1.1 12/22/26  3:07 PM\r\nERROR IN OPEN\r\n"
                      "ERROR CODE:2 FILE NOT FOUND\r\nDOS ERROR :0 \r\n"),
            std::string::npos)
      << dump;
}

// Code 80 has no text of its own and shares help window 1000 with other unknown codes. F1 opens
// that window in front of the report, and the script ends while it waits.
TEST_F(HaltTest, AnUnknownCodeIsAnInternalErrorWithTheHelpWindow1000) {
  TempDir help_dir;
  ASSERT_EQ(testing::compile_help(help_dir, "window 1000\ntext\nNothing to be done.\nend\n",
                                  help_dir.file("QL.HLP")),
            0);
  HelpViewer help(screen.display, fs, HelpSearch{"", ""});
  help.set_help_file(help_dir.file("QL.HLP"));
  halt->set_help(&help);
  screen.console.key(key::kF1);
  EXPECT_EQ(raise(80, "SOMEWHERE"), -1);  // the help window waits
  EXPECT_EQ(trimmed_row(16), "ERROR CODE:80 ** INTERNAL ERROR **");
  // All 25 rows are joined, so the test does not depend on where the help window is placed.
  std::string all;
  for (int r = 1; r <= 25; ++r)
    all += screen.console.row_text(r);
  EXPECT_NE(all.find("Nothing to be done."), std::string::npos) << screen.console.dump();
}

// The help key and the Esc that leaves the help must not count as the last key. Exit code 255
// shows that the prompt was still waiting when Enter came.
TEST_F(HaltTest, TheHelpKeyAtTheLastPromptReturnsToIt) {
  TempDir help_dir;
  ASSERT_EQ(
      testing::compile_help(help_dir, "window 46\ntext\nRun the check.\nend\n", help_dir.file("QL.HLP")), 0);
  HelpViewer help(screen.display, fs, HelpSearch{"", ""});
  help.set_help_file(help_dir.file("QL.HLP"));
  halt->set_help(&help);
  screen.console.key(key::kShiftF1).key(key::kEsc).key(key::kEnter);  // help, out of help, then the last key
  EXPECT_EQ(raise(46, "/srv/quillard/COPY.K03"), 255);
  EXPECT_EQ(screen.console.cells(), before);
}

// Nine runs of 59 letters fill nine rows exactly. With the date line first, the eighth line is the
// one of g, so g stands in row 17 and f above it when the pause comes.
TEST_F(HaltTest, ALongReportPausesAfterEveryEightLines) {
  std::string place;
  for (char c = 'a'; c <= 'i'; ++c)
    place += std::string(59, c);    // nine screen lines of its own
  EXPECT_EQ(raise(60, place), -1);  // the pause after 8 lines: line 1 and 7 lines of the place
  EXPECT_EQ(trimmed_row(17), std::string(59, 'g'));
  EXPECT_EQ(trimmed_row(16), std::string(59, 'f'));
  EXPECT_EQ(screen.console.text(18, 29, 25), "Press any key to continue");
}

// This report has 1 + 9 + 2 = 12 lines, enough for a pause after the eighth. With the setting off
// it runs through to its last two lines, but the prompt at the end remains.
TEST_F(HaltTest, ThePauseCanBeSwitchedOff) {
  HaltSettings settings;
  settings.dump_path = dir.file("QUILLARD.DMP");
  settings.pause = false;
  HaltScreen quiet(screen.display, fs, settings);
  quiet.set_facts(fixed_facts);
  // Installing quiet puts it in the place of the fixture's halt for the errors raised from here
  // on.
  quiet.install();
  std::string place(59 * 9, 'p');
  EXPECT_EQ(raise(60, place), -1);  // only the last key is waited for
  EXPECT_EQ(trimmed_row(17), "DOS ERROR :0");
  EXPECT_EQ(trimmed_row(16), "ERROR CODE:60 INVALID MEMO FILE");
}

// Collecting the open files for the dump raises an error of its own. No key is queued, so the 255
// also shows that the inner halt ends the program without a prompt, and the screen is still
// restored.
TEST_F(HaltTest, AHaltDuringTheHaltIsNotReportedAgain) {
  // The return type is spelled out because the body returns nothing from which it could be
  // deduced.
  halt->set_open_files([]() -> std::vector<DumpOpenFile> { platform::run_time_error(37, "INSIDE"); });
  EXPECT_EQ(raise(36, "OUTSIDE"), 255);
  EXPECT_EQ(screen.console.cells(), before);
}

// Names are padded to eight characters. Codes such as 2 or 36 have a window under their own
// number, 1, 6 and 18 share 999, and 73, 80 and -1 go to 1000.
TEST(HaltReport, HelpWindowsOfTheCodes) {
  struct Case {
    int code;
    const char* window;
  };
  const Case cases[] = {{2, "2       "},  {3, "3       "},  {5, "5       "},   {8, "8       "},
                        {15, "15      "}, {1, "999     "},  {6, "999     "},   {18, "999     "},
                        {36, "36      "}, {72, "72      "}, {999, "999     "}, {73, "1000    "},
                        {80, "1000    "}, {-1, "1000    "}, {0, "0       "}};
  for (const Case& c : cases)
    EXPECT_EQ(halt_help_window(c.code), c.window) << c.code;
}

TEST(HaltReport, MessagesAndDosErrors) {
  EXPECT_EQ(halt_message(36), "INVALID DATA FILE");
  // A code can be known and still have no text, which differs from the internal error of an
  // unknown code such as 80.
  EXPECT_EQ(halt_message(28), "");
  EXPECT_EQ(halt_message(80), "** INTERNAL ERROR **");
  EXPECT_EQ(halt_message(999, "SUPPLIED TEXT"), "SUPPLIED TEXT");
  // The system error is left out when it would repeat the code: 2 with 2 gives 0, while 36 with 5
  // keeps the 5.
  EXPECT_EQ(reported_dos_error(2, 2), 0);
  EXPECT_EQ(reported_dos_error(36, 5), 5);
  EXPECT_EQ(dos_error_text(0), "");
  EXPECT_EQ(dos_error_text(5), "ACCESS DENIED");
  EXPECT_EQ(dos_error_text(32), "SHARING VIOLATION");
  EXPECT_EQ(dos_error_text(33), "UNKNOWN DOS ERROR");
  EXPECT_EQ(dos_error_text(19), "UNKNOWN DOS ERROR");
}

// The hour after midnight is written as 0 and noon as 12, so 0:05 gives " 0:05 AM" and 13:07 gives
// " 1:07 PM". Month and hour are padded with a blank, day and minute with a zero, and the year
// keeps two digits, 00 for 2000.
TEST(HaltReport, TheFirstLineHoldsTheDateAndTime) {
  struct Case {
    platform::DateTime when;
    const char* line;
  };
  const Case cases[] = {
      {{1991, 10, 21, 0, 5, 0, 0}, "Quillard 1.1 10/21/91  0:05 AM"},
      {{1991, 1, 2, 11, 59, 0, 0}, "Quillard 1.1  1/02/91 11:59 AM"},
      {{1999, 12, 31, 12, 0, 0, 0}, "Quillard 1.1 12/31/99 12:00 PM"},
      {{2000, 3, 4, 13, 7, 0, 0}, "Quillard 1.1  3/04/00  1:07 PM"},
      {{2026, 12, 22, 15, 30, 0, 0}, "Quillard 1.1 12/22/26  3:30 PM"},
      {{1991, 6, 1, 23, 59, 0, 0}, "Quillard 1.1  6/01/91 11:59 PM"},
  };
  for (const Case& c : cases) {
    std::string report = halt_report("Quillard", "1.1", c.when, "PLACE", 36, 0);
    EXPECT_EQ(report.substr(0, report.find("\r\n")), c.line);
  }
  EXPECT_EQ(halt_report("Quillard", "1.1", cases[0].when, "PLACE", 40, 32),
            "Quillard 1.1 10/21/91  0:05 AM\r\nPLACE\r\nERROR CODE:40 CREATES DUPLICATE KEY\r\n"
            "DOS ERROR :32 SHARING VIOLATION\r\n");
}

}  // namespace
}  // namespace quillard::screen
