/*
 * Sends reports to real files and shell commands in a temporary folder and checks the bytes that
 * arrive and the questions asked when output fails. A file gets its bytes at each write, so its
 * errors show in open and write. A command's failure shows in close, after the report has been
 * handed over. Answers takes the place of the person at the prompt for as long as it lives.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/critical_error.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "system_screens_support.h"

namespace quillard::platform {
namespace {

using screen::testing::read_file;
using screen::testing::TempDir;
using screen::testing::write_file;

// Answers the critical-error prompt with `answers` in turn, counting the questions.
class Answers {
 public:
  explicit Answers(std::vector<CriticalAction> answers) : answers_(std::move(answers)) {
    previous_ = set_critical_error_handler([this](const CriticalError& e) {
      asked.push_back(e);
      // at throws when there are more questions than answers, so an unexpected prompt does not get
      // an answer by accident.
      CriticalAction a = answers_.at(next_++);
      // on_retry runs before the answer goes back, so the cause is mended by the time the printer
      // tries again.
      if (a == CriticalAction::kRetry && on_retry) on_retry();
      return a;
    });
  }
  ~Answers() { set_critical_error_handler(std::move(previous_)); }
  std::vector<CriticalError> asked;
  std::function<void()> on_retry;

 private:
  std::vector<CriticalAction> answers_;
  std::size_t next_ = 0;
  CriticalErrorHandler previous_;
};

TEST(PrinterSettingTest, FileOrCommand) {
  struct Case {
    const char* value;
    PrinterSetting::Kind kind;
    const char* target;
  };
  // An unset, empty or blank value falls back to PRINTER.TXT; blanks are dropped around the value
  // and again after the bar.
  const Case cases[] = {
      {nullptr, PrinterSetting::Kind::kFile, "PRINTER.TXT"},
      {"", PrinterSetting::Kind::kFile, "PRINTER.TXT"},
      {"  ", PrinterSetting::Kind::kFile, "PRINTER.TXT"},
      {"/var/spool/quillard.txt", PrinterSetting::Kind::kFile, "/var/spool/quillard.txt"},
      {"|lp", PrinterSetting::Kind::kCommand, "lp"},
      {" | lpr -P front ", PrinterSetting::Kind::kCommand, "lpr -P front"},
  };
  for (const Case& c : cases) {
    PrinterSetting s = PrinterSetting::from_environment([&](const char* name) {
      EXPECT_STREQ(name, "QUILLARD_PRINTER");
      return c.value;
    });
    EXPECT_EQ(s.kind, c.kind) << (c.value ? c.value : "unset");
    EXPECT_EQ(s.target, c.target) << (c.value ? c.value : "unset");
  }
}

TEST(PrinterTest, AFileGetsEveryReportAppendedByteForByte) {
  TempDir dir;
  PosixFileSystem fs;
  write_file(dir.file("PRINTER.TXT"), "earlier\n");
  Printer printer(fs, PrinterSetting::parse(dir.file("PRINTER.TXT")));
  ASSERT_EQ(printer.open(), 0);
  EXPECT_EQ(printer.write("\r"), 0);
  EXPECT_EQ(printer.write("line one\n\r"), 0);
  // The length 3 keeps the zero byte, which would otherwise end the string. With the 8 bytes of
  // earlier text the file is then 8 + 1 + 10 + 3 = 22 bytes long.
  EXPECT_EQ(printer.write(std::string("\x0C\x00\xFF", 3)), 0);
  EXPECT_EQ(read_file(dir.file("PRINTER.TXT")), std::string("earlier\n\rline one\n\r\x0C\x00\xFF", 22));
  EXPECT_EQ(printer.close(), 0);
  EXPECT_EQ(printer.write("next\n"), 0);  // a write without open starts a job
  EXPECT_TRUE(printer.is_open());
  EXPECT_EQ(printer.close(), 0);
  EXPECT_EQ(read_file(dir.file("PRINTER.TXT")).substr(22), "next\n");
}

TEST(PrinterTest, ACommandGetsEachReportOnItsInput) {
  TempDir dir;
  PosixFileSystem fs;
  // The command adds a line to jobs.txt at each run, so the single line at the end proves that the
  // lone carriage return started no run.
  std::string out = dir.file("out.txt");
  Printer printer(fs,
                  PrinterSetting::parse("|cat >> '" + out + "'; echo job >> '" + dir.file("jobs.txt") + "'"));
  // A lone carriage return is kept for the next job rather than printed on a page of its own.
  ASSERT_EQ(printer.open(), 0);
  ASSERT_EQ(printer.write("\r"), 0);
  ASSERT_EQ(printer.close(), 0);
  EXPECT_EQ(read_file(out), "");
  ASSERT_EQ(printer.open(), 0);
  ASSERT_EQ(printer.write("Production Order\n\r"), 0);
  ASSERT_EQ(printer.write("$ `rm -rf /` ; \"quotes\"\n\r"), 0);  // report data never reaches a command line
  ASSERT_EQ(printer.close(), 0);
  EXPECT_EQ(read_file(out), "\rProduction Order\n\r$ `rm -rf /` ; \"quotes\"\n\r");
  EXPECT_EQ(read_file(dir.file("jobs.txt")), "job\n");
}

TEST(PrinterTest, AFailingCommandAsksAndRetries) {
  TempDir dir;
  PosixFileSystem fs;
  std::string flag = dir.file("ready");
  // The "printer" fails until the flag file exists.
  Printer printer(fs,
                  PrinterSetting::parse("|test -e '" + flag + "' && cat > '" + dir.file("out.txt") + "'"));
  Answers answers({CriticalAction::kRetry});
  // The first run stops at test and never reads the report, so the printer must still hold it for
  // the second run, which finds the flag file.
  answers.on_retry = [&] { write_file(flag, ""); };
  ASSERT_EQ(printer.open(), 0);
  ASSERT_EQ(printer.write("report\n\r"), 0);
  EXPECT_EQ(printer.close(), 0);
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_TRUE(answers.asked[0].printer);
  EXPECT_EQ(answers.asked[0].fault, CriticalFault::kNotReady);
  EXPECT_EQ(read_file(dir.file("out.txt")), "report\n\r");
}

TEST(PrinterTest, FailReturnsTheErrorAndIgnoreGoesOn) {
  TempDir dir;
  PosixFileSystem fs;
  Printer printer(fs, PrinterSetting::parse(dir.file("missing/PRINTER.TXT")));
  {
    Answers answers({CriticalAction::kFail});
    EXPECT_EQ(printer.open(), kFileNotFound);
    EXPECT_EQ(answers.asked.size(), 1u);
  }
  {
    // Ignore makes open return 0 with no file behind it, so the write fails and asks a second
    // time.
    Answers answers({CriticalAction::kIgnore, CriticalAction::kIgnore});
    EXPECT_EQ(printer.open(), 0);
    EXPECT_EQ(printer.write("lost\n"), 0);  // each output that fails asks again
    EXPECT_EQ(answers.asked.size(), 2u);
  }
  Printer command(fs, PrinterSetting::parse("|exit 3"));
  Answers answers({CriticalAction::kFail});
  command.write("x");
  EXPECT_NE(command.close(), 0);
}

TEST(PrinterTest, AbortEndsTheProgram) {
  TempDir dir;
  PosixFileSystem fs;
  Printer printer(fs, PrinterSetting::parse(dir.file("missing/PRINTER.TXT")));
  Answers answers({CriticalAction::kAbort});
  // Abort leaves open by an exception, so the line after it must not be reached.
  try {
    printer.open();
    FAIL() << "Abort came back";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
}

TEST(PrinterTest, AFullDiskIsThePrinterOutOfPaperAndRetryWritesTheRest) {
  TempDir dir;
  PosixFileSystem real;
  FaultyFileSystem fs(real);
  Printer printer(fs, PrinterSetting::parse(dir.file("PRINTER.TXT")));
  ASSERT_EQ(printer.open(), 0);
  // Room for 4 of the 10 bytes. The retry must go on with what is still unwritten: starting again
  // after 0123 would leave 01230123456789.
  fs.disk_space(4);
  Answers answers({CriticalAction::kRetry});
  answers.on_retry = [&] { fs.clear(); };
  EXPECT_EQ(printer.write("0123456789"), 0);
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].fault, CriticalFault::kOutOfPaper);
  printer.close();
  EXPECT_EQ(read_file(dir.file("PRINTER.TXT")), "0123456789");
}

}  // namespace
}  // namespace quillard::platform
