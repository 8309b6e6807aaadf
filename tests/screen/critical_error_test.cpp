/*
 * Drives the critical error prompt over a scripted console: keys are queued first, then a platform
 * error is put to the prompt directly, through the installed handler or by a failing printer.
 * Tests compare the chosen action, the beeps and the cells of the screen. With no key queued the
 * prompt ends in ScriptEnded and stays drawn, which is how its layout is read. The handler is
 * shared state outside the fixtures, so a test that replaces it keeps the previous one and puts it
 * back before its own locals go.
 */
#include "screen/critical_error_prompt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/colour.h"
#include "platform/critical_error.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "system_screens_support.h"

namespace quillard::screen {
namespace {

namespace key = platform::key;
using platform::CriticalAction;
using platform::CriticalError;
using platform::CriticalFault;
using platform::ProgramExit;
using platform::ScriptEnded;
using testing::TempDir;

// A string of blanks gives "": find_last_not_of returns npos, and npos + 1 wraps to 0, the length
// substr then takes. "PRN  " gives 2 + 1 = 3 characters.
std::string trimmed(const std::string& s) {
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class CriticalErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pattern goes in before the snapshot, so a cell the prompt fails to restore differs from
    // `before` instead of matching by being blank.
    screen.fill_pattern();
    before = screen.console.cells();
  }
  std::string text(int row, int col, int length) const {
    return trimmed(screen.console.text(row, col, length));
  }

  // Must stay above `prompt`, which is constructed from its display; members are built in the
  // order of declaration.
  testing::Screen screen;
  CriticalErrorPrompt prompt{screen.display};
  platform::CellBuffer before;
};

TEST_F(CriticalErrorTest, ThePrinterPromptOffersFourChoices) {
  // The exception leaves the box on the screen, since the prompt takes itself down when a choice
  // is made.
  EXPECT_THROW(prompt.ask(platform::printer_error(ENOENT)), ScriptEnded);
  EXPECT_EQ(screen.console.ch(7, 12), 0xC9);
  EXPECT_EQ(screen.console.ch(16, 66), 0xBC);
  EXPECT_EQ(text(9, 14, 50), "Error on PRN");
  EXPECT_EQ(text(10, 14, 50), "Printer off-line");
  EXPECT_EQ(text(11, 14, 16), "Action:");
  EXPECT_EQ(text(11, 30, 36), "(R)etry  - After correcting error");
  EXPECT_EQ(text(12, 30, 36), "(A)bort  - End this program!");
  EXPECT_EQ(text(13, 30, 36), "(F)ail   - Return error to program");
  EXPECT_EQ(text(14, 30, 36), "(I)gnore - Error is not important");
  // Each choice starts at column 30 with its bracket, so the letter is at 31 and the closing
  // bracket, which does not blink, at 32.
  EXPECT_TRUE(platform::blinks(screen.console.attr(11, 31)));  // the letters blink
  EXPECT_TRUE(platform::blinks(screen.console.attr(14, 31)));
  EXPECT_FALSE(platform::blinks(screen.console.attr(11, 32)));
  // Rows 6 and 17 still hold the pattern, so at this column the box takes rows 7 to 16 and nothing
  // beyond.
  EXPECT_EQ(screen.console.cells().at(6, 12), before.at(6, 12));
  EXPECT_EQ(screen.console.cells().at(17, 12), before.at(17, 12));
}

TEST_F(CriticalErrorTest, TheTextsOfTheErrors) {
  struct Case {
    CriticalError error;
    const char* where;
    const char* what;
  };
  // Sets neither `disk` nor a drive: a default CriticalError already reads as an error on disk C:.
  auto disk = [](bool writing, CriticalFault fault) {
    CriticalError e;
    e.writing = writing;
    e.fault = fault;
    return e;
  };
  // The printer flag changes the wording as well as the name: kNotReady is "Device not ready" on
  // AUX but "Printer off-line" on PRN.
  auto device = [](CriticalFault fault, bool printer) {
    CriticalError e;
    e.disk = false;
    e.printer = printer;
    e.device = printer ? "PRN" : "AUX";
    e.fault = fault;
    return e;
  };
  const Case cases[] = {
      {disk(true, CriticalFault::kWriteProtected), "Error on disk C: during write",
       "Write to write protected disk"},
      {disk(false, CriticalFault::kCrcError), "Error on disk C: during read", "CRC data error"},
      {disk(false, CriticalFault::kSectorNotFound), "Error on disk C: during read", "Sector not found"},
      {disk(true, CriticalFault::kGeneralFailure), "Error on disk C: during write", "General failure"},
      {disk(false, CriticalFault::kAllocationTable), "Error on disk C: during read", "Memory image corrupt"},
      {device(CriticalFault::kNotReady, false), "Error on AUX", "Device not ready"},
      {device(CriticalFault::kNotReady, true), "Error on PRN", "Printer off-line"},
      {device(CriticalFault::kOutOfPaper, true), "Error on PRN", "Printer out of paper"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(critical_where(c.error), c.where);
    EXPECT_EQ(critical_what(c.error), c.what);
  }
  // The second argument selects printer faults. With it true, a full disk (ENOSPC) counts as out
  // of paper and a refused access as not ready.
  EXPECT_EQ(platform::critical_fault_from_errno(EROFS, false), CriticalFault::kWriteProtected);
  EXPECT_EQ(platform::critical_fault_from_errno(ENOSPC, true), CriticalFault::kOutOfPaper);
  EXPECT_EQ(platform::critical_fault_from_errno(EACCES, true), CriticalFault::kNotReady);
  EXPECT_EQ(platform::critical_fault_from_errno(EIO, false), CriticalFault::kGeneralFailure);

  CriticalError fat;
  fat.fault = CriticalFault::kAllocationTable;
  EXPECT_THROW(prompt.ask(fat), ScriptEnded);
  // This line is drawn by the prompt itself, on row 8; critical_where still answers "Error on disk
  // C: during read" for the same fault.
  EXPECT_EQ(text(8, 14, 50), "File allocation table");
  EXPECT_EQ(text(13, 30, 36), "");  // a disk error offers Retry and Abort only
}

TEST_F(CriticalErrorTest, TheLetterOfAChoiceInEitherCase) {
  struct Case {
    bool disk;
    std::vector<int> keys;
    CriticalAction action;
    int beeps;
  };
  const Case cases[] = {
      {false, {'r'}, CriticalAction::kRetry, 0},
      {false, {'R'}, CriticalAction::kRetry, 0},
      {false, {'f'}, CriticalAction::kFail, 0},
      {false, {'I'}, CriticalAction::kIgnore, 0},
      {false, {'x', key::kEnter, '1', 'i'}, CriticalAction::kIgnore, 1},  // x beeps, Enter and 1 are ignored
      {true, {'f', 'i', 'r'}, CriticalAction::kRetry, 0},                 // F and I not offered: ignored
      {true, {'q', 'a'}, CriticalAction::kAbort, 1},
  };
  for (const Case& c : cases) {
    // A new console for each case, because beeps add up and a key left unread would answer the
    // next prompt.
    testing::Screen fresh;
    fresh.fill_pattern();
    platform::CellBuffer was = fresh.console.cells();
    CriticalErrorPrompt p(fresh.display);
    for (int k : c.keys)
      fresh.console.key(k);
    CriticalError e = c.disk ? platform::disk_error(true, EIO) : platform::printer_error(ENOSPC);
    // ask only returns kAbort, it does not end the program; that happens in the installed handler.
    // A failure prints the first key as a number, 120 for 'x'.
    EXPECT_EQ(p.ask(e), c.action) << c.keys.front();
    EXPECT_EQ(fresh.console.beeps(), c.beeps) << c.keys.front();
    // Once a choice is made, the cells under the box are back as they were.
    EXPECT_EQ(fresh.console.cells(), was);
  }
}

TEST_F(CriticalErrorTest, AbortEndsTheProgramWithCode71AndExitCodeZero) {
  int error_code = 0;
  prompt.set_on_abort([&](int code) { error_code = code; });
  prompt.install();
  screen.console.key('a');
  try {
    // The handler asks, restores the screen, reports the code to the callback and leaves by
    // ProgramExit, so this call does not return.
    platform::critical_error(platform::printer_error(EIO));
    FAIL() << "Abort came back";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(error_code, platform::kCriticalErrorAbort);
  EXPECT_EQ(screen.console.cells(), before);
}

TEST(CriticalErrorHook, WithoutAHandlerTheAnswerIsFail) {
  // An empty handler means none. The call hands back the one it replaces.
  platform::CriticalErrorHandler previous = platform::set_critical_error_handler({});
  EXPECT_EQ(platform::critical_error(platform::disk_error(true, ENOSPC)), CriticalAction::kFail);
  EXPECT_EQ(platform::critical_error(platform::printer_error(ENOSPC)), CriticalAction::kFail);
  platform::set_critical_error_handler(std::move(previous));
}

TEST(CriticalErrorHook, ADiskErrorIsNeverIgnored) {
  platform::CriticalErrorHandler previous =
      platform::set_critical_error_handler([](const CriticalError&) { return CriticalAction::kIgnore; });
  // The handler's Ignore is turned into Fail for a disk error, while the same answer for the
  // printer below passes unchanged.
  EXPECT_EQ(platform::critical_error(platform::disk_error(false, EIO)), CriticalAction::kFail);
  EXPECT_EQ(platform::critical_error(platform::printer_error(EIO)), CriticalAction::kIgnore);
  platform::set_critical_error_handler(std::move(previous));
}

TEST(CriticalErrorHook, ThePromptPutsBackTheHandlerItReplaced) {
  int calls = 0;
  platform::CriticalErrorHandler previous = platform::set_critical_error_handler([&](const CriticalError&) {
    ++calls;
    return CriticalAction::kRetry;
  });
  {
    testing::Screen screen;
    CriticalErrorPrompt prompt(screen.display);
    prompt.install();
    screen.console.key('f');
    EXPECT_EQ(platform::critical_error(platform::printer_error(EIO)), CriticalAction::kFail);
  }
  // The prompt has been destroyed with its block, which reinstated the counting handler. One call
  // in total shows that the first error went to the prompt alone.
  EXPECT_EQ(platform::critical_error(platform::printer_error(EIO)), CriticalAction::kRetry);
  EXPECT_EQ(calls, 1);
  platform::set_critical_error_handler(std::move(previous));
}

// A printer that cannot be written: the prompt says so; the user mends the printer and Retry prints.
TEST(PrinterCriticalError, RetrySucceedsOnceThePrinterCanBeWritten) {
  TempDir dir;
  testing::Screen screen;
  CriticalErrorPrompt prompt(screen.display);
  platform::PosixFileSystem fs;
  // The "spool" directory does not exist yet, so the first attempt to open the file fails.
  platform::Printer printer(fs, platform::PrinterSetting::parse(dir.file("spool/PRINTER.TXT")));

  std::string where, what;
  int asked = 0;
  platform::CriticalErrorHandler previous = platform::set_critical_error_handler([&](const CriticalError& e) {
    ++asked;
    // Queued at the moment of asking, so that each question would get its own Retry.
    screen.console.key('r');
    CriticalAction a = prompt.ask(e);
    where = critical_where(e);
    what = critical_what(e);
    // Has to happen before the handler returns, as the retry follows at once; were the file still
    // out of reach, `asked` would pass 1.
    std::filesystem::create_directory(dir.file("spool"));  // the user switches the printer on
    return a;
  });
  // Zero: after a successful retry the caller sees no error at all.
  EXPECT_EQ(printer.write("PAGE 1\n\r"), 0);
  EXPECT_EQ(printer.close(), 0);
  platform::set_critical_error_handler(std::move(previous));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(where, "Error on PRN");
  EXPECT_EQ(what, "Printer off-line");
  // The text is there once, so the failed attempt left no duplicate.
  EXPECT_EQ(testing::read_file(dir.file("spool/PRINTER.TXT")), "PAGE 1\n\r");
}

TEST(PrinterCriticalError, TheScreenOfThePromptForAFullDisk) {
  TempDir dir;
  testing::Screen screen;
  CriticalErrorPrompt prompt(screen.display);
  prompt.install();
  platform::PosixFileSystem real;
  platform::FaultyFileSystem fs(real);
  platform::Printer printer(fs, platform::PrinterSetting::parse(dir.file("PRINTER.TXT")));
  // Opened before the space is limited, so that the failure falls on the write.
  ASSERT_EQ(printer.open(), 0);
  fs.disk_space(3);
  // Ten characters do not fit in a space of 3; the exception from the unanswered prompt passes out
  // through write.
  EXPECT_THROW(printer.write("0123456789"), ScriptEnded);  // the prompt waits
  EXPECT_EQ(trimmed(screen.console.text(10, 14, 50)), "Printer out of paper");
}

}  // namespace
}  // namespace quillard::screen
