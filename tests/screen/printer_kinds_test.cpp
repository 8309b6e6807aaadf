// The printers of today: CUPS through lp, a PDF folder, UTF-8 text; and what a failure leaves in the log.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_tools.h"
#include "platform/critical_error.h"
#include "platform/error_codes.h"
#include "platform/log.h"
#include "platform/printer.h"
#include "system_screens_support.h"

namespace quillard::platform {
namespace {

using screen::testing::read_file;
using screen::testing::TempDir;
using screen::testing::write_file;

// Answers every printer error with `answer`, keeping what was asked.
class AlwaysAnswer {
 public:
  // The handler is not tied to one printer, so the constructor keeps the one it replaces and the
  // destructor puts it back. The lambda holds this, so the object must stay where it is while its
  // handler is installed.
  explicit AlwaysAnswer(CriticalAction answer) {
    previous_ = set_critical_error_handler([this, answer](const CriticalError& e) {
      asked.push_back(e);
      return answer;
    });
  }
  ~AlwaysAnswer() { set_critical_error_handler(std::move(previous_)); }
  std::vector<CriticalError> asked;

 private:
  CriticalErrorHandler previous_;
};

// Runs the test in a folder of its own (the log file is written there), with `bin` in front of PATH.
class PrinterKindsTest : public ::testing::Test {
 protected:
  // The old folder and PATH are kept first because both belong to the process and later tests need
  // them back. The fresh bin folder comes first in PATH, so a fake lp written there is found
  // before an installed one.
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directory(dir_.file("bin"));
    const char* path = std::getenv("PATH");
    old_path_ = path == nullptr ? "" : path;
    ::setenv("PATH", (dir_.file("bin") + ":" + old_path_).c_str(), 1);
    // The list of logged messages outlives a test, so it is emptied here and again in TearDown;
    // the tests below compare it as a whole.
    clear_logged_this_run();
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::current_path(old_dir_);
    clear_logged_this_run();
  }
  // A program of the test's own in bin/.
  void fake(const std::string& name, const std::string& script) {
    const std::string path = dir_.file("bin/" + name);
    write_file(path, "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
  }
  static std::string report() {
    // The bytes are code page 437: 0x82 is é, 0xC9 0xCD 0xBB draw ╔═╗, and 0xAB 0xF8 are ½°.
    std::string bytes =
        "Production Order\n\r\n"
        "Caf\x82 \xC9\xCD\xBB \xAB\xF8\n\r";
    // These 64 line feeds print nothing, and the tests expect them to start no second page: the
    // PDF has one page and the text form one form feed.
    bytes.append(64, '\n');
    return bytes;
  }
  // Prints the carriage return job and the report, as a print run does.
  int print(Printer& printer) {
    // The title goes to lp and into the log, while the other three fields go into the name of a
    // PDF file.
    printer.set_job_info(PrintJobInfo{"single", "Production Order ACME 10/25/1991", "ACME", "1991-10-25"});
    for (const std::string& job : {std::string("\r"), report()}) {
      printer.open();
      printer.write(job);
      const int r = printer.close();
      // Only the result of close counts here. The first one that is not 0 ends the run, so a
      // failed first job means the report is never sent.
      if (r != 0) return r;
    }
    return 0;
  }
  std::string log_file() { return read_file(dir_.file(std::string(kLogFileName))); }

  TempDir dir_;
  std::filesystem::path old_dir_;
  std::string old_path_;
  PosixFileSystem fs_;
};

TEST(PrinterSettingKinds, WhatEachValueNames) {
  using Kind = PrinterSetting::Kind;
  struct Case {
    const char* value;
    Kind kind;
    const char* target;
    bool problem;
    const char* name;
  };
  // Only cups as a whole word or before a colon means a queue, so cups2 and ./cups are files. A
  // bad target such as a/b sets problem but keeps its kind and target, and name() gives a tidy
  // spelling: "cups:" becomes "cups".
  const std::vector<Case> cases = {
      {"", Kind::kFile, "PRINTER.TXT", false, "PRINTER.TXT"},
      {"cups", Kind::kCups, "", false, "cups"},
      {" cups:front ", Kind::kCups, "front", false, "cups:front"},
      {"cups:front desk", Kind::kCups, "front desk", true, "cups:front desk"},
      {"cups:-o", Kind::kCups, "-o", true, "cups:-o"},
      {"cups:a/b", Kind::kCups, "a/b", true, "cups:a/b"},
      {"cups:", Kind::kCups, "", true, "cups"},
      {"cups2", Kind::kFile, "cups2", false, "cups2"},
      {"pdf:/srv/reports", Kind::kPdfFolder, "/srv/reports", false, "pdf:/srv/reports"},
      {"pdf:", Kind::kPdfFolder, "", true, "pdf:"},
      {"text:PRINTER.UTF", Kind::kText, "PRINTER.UTF", false, "text:PRINTER.UTF"},
      {"|text: lpr -P plain", Kind::kTextCommand, "lpr -P plain", false, "|text:lpr -P plain"},
      {"|lp -d front", Kind::kCommand, "lp -d front", false, "|lp -d front"},
      {"./cups", Kind::kFile, "./cups", false, "./cups"},
  };
  for (const Case& c : cases) {
    const PrinterSetting s = PrinterSetting::parse(c.value);
    EXPECT_EQ(s.kind, c.kind) << c.value;
    EXPECT_EQ(s.target, c.target) << c.value;
    EXPECT_EQ(!s.problem.empty(), c.problem) << c.value << ": " << s.problem;
    EXPECT_EQ(s.name(), c.name) << c.value;
  }
}

TEST(PdfFileName, NamesTheReportClientDateAndTimeAndNothingElse) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 11 is December. With tm_isdst at -1, mktime
  // works out daylight saving itself, and the name shows the time in the machine's own time zone.
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 24, t.tm_hour = 15, t.tm_min = 4, t.tm_sec = 5;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  EXPECT_EQ(pdf_file_name({"single", "t", "ACME MOTORS", "1991-10-25"}, when),
            "single-ACME_MOTORS-1991-10-25-20261224-150405.pdf");
  // Nothing of a client's name can lead out of the folder or hide the file.
  EXPECT_EQ(pdf_file_name({"coop", "t", "../../etc/passwd", "1991-10-25"}, when),
            "coop-etc_passwd-1991-10-25-20261224-150405.pdf");
  EXPECT_EQ(pdf_file_name({"affidavit", "t", "", ""}, when), "affidavit-none-none-20261224-150405.pdf");
}

TEST_F(PrinterKindsTest, CupsGetsOnePdfJobThroughLpWithTheQueueAsOneArgumentAndItsIdIsLogged) {
  // The fake lp adds a line to lp.runs at each run but writes lp.args afresh, one argument to a
  // line, and saves its input as lp.pdf. The queue name holds $(x), which a shell would try to
  // run; it must arrive unchanged. The single quotes around the echoed job id keep the fake's own
  // shell from expanding it.
  fake("lp", "echo run >> \"" + dir_.file("lp.runs") + "\"\nprintf '%s\\n' \"$@\" > \"" +
                 dir_.file("lp.args") + "\"\ncat > \"" + dir_.file("lp.pdf") +
                 "\"\necho 'request id is front$(x)-42 (1 file(s))'\n");
  PageSetup a4;
  a4.paper = Paper::kA4;
  Printer printer(fs_, PrinterSetting::parse("cups:front$(x)"), a4);
  ASSERT_EQ(print(printer), 0);
  // The bare -- ends the options and no file name follows it, so lp reads the PDF from its
  // standard input.
  EXPECT_EQ(read_file(dir_.file("lp.args")),
            "-d\nfront$(x)\n-t\nProduction Order ACME 10/25/1991\n-o\nmedia=A4\n--\n");
  // One job for the report: the carriage return before it is no job of its own.
  EXPECT_EQ(read_file(dir_.file("lp.runs")), "run\n");
  const std::string pdf = read_file(dir_.file("lp.pdf"));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(printer.last_delivery(), "front$(x)-42");
  EXPECT_NE(
      log_file().find("cups:front$(x): job front$(x)-42 accepted: Production Order ACME 10/25/1991 (1 page)"),
      std::string::npos)
      << log_file();
  EXPECT_TRUE(logged_this_run().empty());
  if (testing::have_poppler()) {
    write_file(dir_.file("job.pdf"), pdf);
    EXPECT_EQ(testing::pdf_pages(dir_.file("job.pdf")), 1);
    EXPECT_EQ(testing::words_of_lines(testing::pdf_page_lines(dir_.file("job.pdf"), 1)),
              (std::vector<std::string>{"Production Order", "Café ╔═╗ ½°"}));
  }
  // The default queue: no -d at all.
  Printer default_queue(fs_, PrinterSetting::parse("cups"));
  ASSERT_EQ(print(default_queue), 0);
  // lp.args now holds the second run only, and -t comes first where -d and the queue stood before.
  EXPECT_EQ(read_file(dir_.file("lp.args")).substr(0, 3), "-t\n");
}

TEST_F(PrinterKindsTest, CupsFailuresSayWhatFailedAndTheFixedPromptIsAsked) {
  struct Case {
    const char* what;
    std::string lp;  // the fake lp's script; empty: there is no lp at all
    std::string logged;
  };
  // An empty script means PATH is cut to the bin folder alone, so an installed lp cannot be found
  // either. The second script reads its input to the end, then fails with 1; the log line is built
  // from the setting's name, the exit status and what lp wrote to standard error.
  const std::vector<Case> cases = {
      {"lp missing", "", "cups:front: lp (the package cups-client) was not found"},
      {"queue refuses", "cat >/dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "cups:front: lp failed (exit status 1): lp: The printer or class does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.file("bin/lp"));
    // Without a PATH that holds lp, the fake one's folder is all there is.
    ::setenv("PATH", c.lp.empty() ? dir_.file("bin").c_str() : (dir_.file("bin") + ":" + old_path_).c_str(),
             1);
    if (!c.lp.empty()) fake("lp", c.lp);
    clear_logged_this_run();
    AlwaysAnswer fail(CriticalAction::kFail);
    Printer printer(fs_, PrinterSetting::parse("cups:front"));
    EXPECT_NE(print(printer), 0);
    // One question for the whole print: the answer Fail ends it at the first failure.
    ASSERT_EQ(fail.asked.size(), 1u);
    EXPECT_TRUE(fail.asked[0].printer);
    EXPECT_EQ(logged_this_run(), std::vector<std::string>{c.logged});
    EXPECT_NE(log_file().find(c.logged), std::string::npos);
  }
}

TEST_F(PrinterKindsTest, APdfFolderGetsOneNamedFilePerReport) {
  std::filesystem::create_directory(dir_.file("out"));
  Printer printer(fs_, PrinterSetting::parse("pdf:" + dir_.file("out")));
  ASSERT_EQ(print(printer), 0);
  ASSERT_EQ(print(printer), 0);  // the same second: a name of its own
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("out")))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before the first is looked at.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind("single-ACME-1991-10-25-", 0), 0u) << names[0];
  EXPECT_EQ(read_file(dir_.file("out/" + names[0])).substr(0, 5), "%PDF-");
  EXPECT_NE(log_file().find("wrote " + dir_.file("out/" + names[0])), std::string::npos);
}

TEST_F(PrinterKindsTest, AFolderThatCannotBeWrittenOrAFullDiskIsLoggedAndLeavesNoHalfFile) {
  {
    AlwaysAnswer fail(CriticalAction::kFail);
    Printer printer(fs_, PrinterSetting::parse("pdf:" + dir_.file("missing")));
    EXPECT_EQ(print(printer), kFileNotFound);
    EXPECT_EQ(logged_this_run(),
              std::vector<std::string>{"pdf:" + dir_.file("missing") + ": the folder " +
                                       dir_.file("missing") + " cannot be used: no such file or folder"});
  }
  clear_logged_this_run();
  std::filesystem::create_directory(dir_.file("out"));
  FaultyFileSystem full(fs_);
  // The PDF needs more than these 1000 bytes, so the disk fills up before the file is complete.
  full.disk_space(1000);
  AlwaysAnswer fail(CriticalAction::kFail);
  Printer printer(full, PrinterSetting::parse("pdf:" + dir_.file("out")));
  EXPECT_NE(print(printer), 0);
  ASSERT_EQ(fail.asked.size(), 1u);
  EXPECT_EQ(fail.asked[0].fault, CriticalFault::kOutOfPaper);
  ASSERT_EQ(logged_this_run().size(), 1u);
  EXPECT_NE(logged_this_run()[0].find("cannot be written: no space left on the device"), std::string::npos)
      << logged_this_run()[0];
  // The started file has to be removed after the failure, so the folder is empty again.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("out")));
}

TEST_F(PrinterKindsTest, RetryAfterTheCauseIsMendedPrintsTheReport) {
  // The answer is Retry each time, so the second lp has to succeed or the print would never end.
  // The first lp writes its successor over its own file, $0, before it exits with 1; the retry
  // then starts the new script from the same path.
  AlwaysAnswer retry_then(CriticalAction::kRetry);
  Printer printer(fs_, PrinterSetting::parse("cups"));
  // The first lp fails and puts the working one in its place.
  fake("lp",
       "cat >/dev/null; printf '#!/bin/sh\\ncat > /dev/null; echo request id is q-1 \\\\(1 file\\\\)\\n' > "
       "\"$0\"; "
       "echo 'lp: scheduler not responding' >&2; exit 1\n");
  ASSERT_EQ(print(printer), 0);
  EXPECT_EQ(retry_then.asked.size(), 1u);
  EXPECT_EQ(printer.last_delivery(), "q-1");
  // The message of the failed try stays in the list although the report was printed in the end.
  ASSERT_EQ(logged_this_run().size(), 1u);
  EXPECT_NE(logged_this_run()[0].find("scheduler not responding"), std::string::npos);
}

TEST_F(PrinterKindsTest, TextKindsGetUtf8WithAFormFeedAfterEveryPage) {
  // The carriage returns and the blank lines at the end are gone, the code page 437 bytes have
  // become UTF-8, and one form feed closes the page.
  const std::string want = "Production Order\n\nCafé ╔═╗ ½°\n\f";
  Printer file(fs_, PrinterSetting::parse("text:" + dir_.file("PRINTER.UTF")));
  ASSERT_EQ(print(file), 0);
  ASSERT_EQ(print(file), 0);
  EXPECT_EQ(read_file(dir_.file("PRINTER.UTF")), want + want);
  Printer command(fs_, PrinterSetting::parse("|text:cat > '" + dir_.file("out.txt") + "'"));
  ASSERT_EQ(print(command), 0);
  EXPECT_EQ(read_file(dir_.file("out.txt")), want);
  // The dot-matrix command still gets the code page 437 bytes as they are.
  Printer raw(fs_, PrinterSetting::parse("|cat > '" + dir_.file("raw.txt") + "'"));
  ASSERT_EQ(print(raw), 0);
  // The lone carriage return of the first job is held back and sent in front of the report, so one
  // run of the command gets both.
  EXPECT_EQ(read_file(dir_.file("raw.txt")), "\r" + report());
}

TEST_F(PrinterKindsTest, AFailingCommandsMessageIsLogged) {
  AlwaysAnswer fail(CriticalAction::kFail);
  Printer printer(fs_, PrinterSetting::parse("|cat >/dev/null; echo 'lpr: printer jammed' >&2; exit 2"));
  EXPECT_NE(print(printer), 0);
  EXPECT_EQ(
      logged_this_run(),
      std::vector<std::string>{"|cat >/dev/null; echo 'lpr: printer jammed' >&2; exit 2: the command failed "
                               "(exit status 2): lpr: printer jammed"});
}

}  // namespace
}  // namespace quillard::platform

namespace quillard::platform {
namespace {

TEST_F(PrinterKindsTest, ACommandThatLeavesAProgramRunningWithItsOutputIsNotWaitedFor) {
  // The command ends at once; the program it leaves behind holds its standard output and error open.
  const std::string pid_file = dir_.file("left.pid");
  // sleep inherits the command's standard output and error, so a printer that read them until they
  // closed would wait 1000 seconds. The shell writes the process number of the sleep, $!, to a
  // file so that the test can end it.
  Printer printer(fs_, PrinterSetting::parse("|cat > '" + dir_.file("out.txt") +
                                             "'; sleep 1000 & echo $! > '" + pid_file + "'"));
  EXPECT_EQ(print(printer), 0);
  EXPECT_EQ(read_file(dir_.file("out.txt")), "\r" + report());
  const std::string left = read_file(pid_file);
  // stoi throws on an empty string, and it stops at the newline after the digits.
  ASSERT_FALSE(left.empty());
  ::kill(std::stoi(left), SIGTERM);
}

}  // namespace
}  // namespace quillard::platform
