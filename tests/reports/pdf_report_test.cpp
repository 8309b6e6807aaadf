// The reports as the printers of today get them: the same pages as PDF (pdf:DIR, and the report command's
// --output), on Letter and A4, every line's text in its page; and the report command, which chooses the
// copies with the print run of the screens.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "admin/report_command.h"
#include "fixture.h"
#include "pdf_tools.h"
#include "platform/cp437.h"
#include "platform/log.h"
#include "platform/page_writer.h"
#include "reports/collect.h"
#include "reports/reports.h"

namespace quillard::testing {
namespace {

using platform::Paper;
using reports::ReportKind;

// The words of each line of a laid-out page, as UTF-8.
std::vector<std::string> page_words(const platform::PrintedPage& page) {
  // Page lines come in code page 437, while pdftotext gives UTF-8, so each line is converted
  // before words_of_lines. Both sides of the comparison pass through words_of_lines.
  std::vector<std::string> lines;
  for (const std::string& l : page.lines)
    lines.push_back(platform::cp437_to_utf8(l));
  return words_of_lines(lines);
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().string());
  // directory_iterator gives entries in no particular order; sorting makes the result the same
  // from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// One report under test: the screen procedure that prints it, and the kind by which the report
// command and collect_report know it.
struct ReportCase {
  void (*procedure)(program::Program&);
  ReportKind kind;
  // Copies the report takes from one add_cafe. The copy for 3/19 is never among them, and the
  // co-op report takes only those with COOP "Y", i = 0, 2 ... 12, which makes 7 of 14.
  int copies;
};
const ReportCase kReports[] = {{reports::PROD_REP, ReportKind::kProductionOrder, 14},
                               {reports::AFF_REP, ReportKind::kAffidavit, 14},
                               {reports::COOP_REP, ReportKind::kCoopAffidavit, 7}};

// Copies of "CAFÉ ÉLAN" for one date, with accents, ½, ° and box characters in their memos: enough for
// several pages of each report.
void add_cafe(ReportStation& st) {
  for (int i = 0; i < 14; ++i) {
    st.add({.client = "CAF\x90 \x90LAN",
            .needed = day(3, 12, 2024),
            .coop = i % 2 == 0 ? "Y" : "N",
            .cassette = i % 3 == 0 ? "Y" : "N",
            .memo = memo_of(
                {{1, "Cr\x88me br\x96l\x82\x65 \xAB price, served at 70\xF8 copy " + std::to_string(i)},
                 {2, "\xC9\xCD\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xBF"},
                 {3, "\xBA MEN\x9A \xBA \xB3 \xA4 \xB3"},
                 {4, "\xC8\xCD\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xD9"},
                 {7,
                  "Na\x8B"
                  "ve pi\xA4"
                  "ata \x81"
                  "ber " +
                      std::to_string(i * 7)}}),
            .product = "PASTRY",
            .length = 30 + i,
            .am_cart = 100 + i,
            .fm_cart = i,
            .writer = "ADAMS",
            .announcer = "BO\x99"});
  }
  // The same client on another date, which a report for 3/12 must leave out. COOP keeps its
  // default "N", so a co-op report for 3/19 finds nothing; ExitCodesSayWhetherAnythingMatched
  // relies on that.
  st.add({.client = "CAF\x90 \x90LAN", .needed = day(3, 19, 2024), .memo = memo_of({{1, "Another week."}})});
  // Leaves the station ready to print: callers need only queue one Enter and run the procedure.
  st.choose("CAF\x90 \x90LAN", day(3, 12, 2024));
}

class PdfReportTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so a machine without the tools or a usable font
  // reports the tests as skipped, not failed.
  void SetUp() override {
    if (!have_poppler()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    std::string error;
    if (platform::find_print_font(platform::PageSetup{}, error).empty()) GTEST_SKIP() << error;
    std::filesystem::create_directory(folder.file("pdf"));
  }
  DataFolder folder;
};

// Prints each report twice from the same data files, once as printer bytes and once as PDF, and
// takes the laid-out bytes as the expected pages. The data files stay in the folder from case to
// case, so add_cafe adds to the copies of earlier cases; page counts are therefore compared
// between the two stations and not written as numbers.
TEST_F(PdfReportTest, EachReportIsOnePdfPagePerPrinterPageWithEveryLineOnLetterAndA4) {
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    for (const ReportCase& r : kReports) {
      SCOPED_TRACE(std::string(reports::report_name(r.kind)) + " on " + platform::paper_name(paper));
      // Emptied for each case, because the test expects exactly one file and opens made[0].
      std::filesystem::remove_all(folder.file("pdf"));
      std::filesystem::create_directory(folder.file("pdf"));
      std::filesystem::remove(folder.file(kPrinterFile));
      // One station prints on the dot-matrix file, one on the PDF folder.
      ReportStation dot(folder.path());
      dot.set_up_station();
      add_cafe(dot);
      // Keys are queued before the run. If the procedure wanted more of them than the script
      // holds, run would report script_ended and leave returned false.
      dot.console.key(key::kEnter);
      ASSERT_TRUE(dot.run(r.procedure).returned);
      const std::vector<platform::PrintedPage> pages = platform::lay_out_pages(dot.printed());
      // Fewer pages would leave the page breaks of the PDF hardly tested.
      ASSERT_GE(pages.size(), 3u);

      platform::PageSetup setup;
      setup.paper = paper;
      ReportStation pdf(folder.path(), platform::PrinterSetting::parse("pdf:" + folder.file("pdf")), kToday,
                        setup);
      // Reads the station record that the first station added. Calling set_up_station here would
      // add a further record to the shared file.
      storage::GET(pdf.p->STA, 1);
      // The chosen client and date belong to each Program, so the choice made in add_cafe for the
      // other station does not reach this one.
      pdf.choose("CAF\x90 \x90LAN", day(3, 12, 2024));
      pdf.console.key(key::kEnter);
      ASSERT_TRUE(pdf.run(r.procedure).returned);
      const std::vector<std::string> made = files_in(folder.file("pdf"));
      ASSERT_EQ(made.size(), 1u);
      // rfind with position 0 tests for a prefix; what follows the date is left open. The three
      // characters É, blank, É between CAF and LAN become a single underscore.
      EXPECT_EQ(std::filesystem::path(made[0]).filename().string().rfind(
                    std::string(reports::report_name(r.kind)) + "-CAF_LAN-2024-03-12-", 0),
                0u)
          << made[0];
      // Must hold before the loop below asks the PDF for each page by number.
      ASSERT_EQ(pdf_pages(made[0]), static_cast<int>(pages.size()));
      EXPECT_EQ(pdf_info(made[0], "Title"),
                std::string(reports::report_title(r.kind)) + " CAFÉ ÉLAN 03/12/2024");
      // Sizes are in points, 72 to the inch: Letter is 8.5 x 72 = 612 by 11 x 72 = 792, and A4 is
      // 210 x 297 mm.
      EXPECT_EQ(pdf_info(made[0], "Page size"),
                paper == Paper::kA4 ? "595.276 x 841.89 pts (A4)" : "612 x 792 pts (letter)");
      // pages counts from 0 and the PDF from 1, hence n + 1.
      for (std::size_t n = 0; n < pages.size(); ++n)
        EXPECT_EQ(words_of_lines(pdf_page_lines(made[0], static_cast<int>(n) + 1)), page_words(pages[n]))
            << "page " << n + 1;
      // The accents and the box characters are there as themselves.
      const std::string first = run_tool({"pdftotext", "-f", "1", "-l", "1", made[0], "-"});
      EXPECT_NE(first.find("CAFÉ ÉLAN"), std::string::npos);
      if (r.kind != ReportKind::kProductionOrder) {
        EXPECT_NE(first.find("Notarized"), std::string::npos);
      }
    }
  }
}

TEST(CollectedReport, IsWhatThePrintingProcedurePrintsWithTheSameCopies) {
  for (const ReportCase& r : kReports) {
    SCOPED_TRACE(std::string(reports::report_name(r.kind)));
    // A fresh folder for each report, since the copies are compared with fixed counts here and
    // must not pile up.
    DataFolder folder;
    ReportStation st(folder.path());
    st.set_up_station();
    add_cafe(st);
    st.console.key(key::kEnter);
    ASSERT_TRUE(st.run(r.procedure).returned);
    // Gets no client or date as arguments; it works on the same Program, after the procedure has
    // run with the choice made by add_cafe.
    const reports::CollectedReport collected = reports::collect_report(*st.p, r.kind);
    EXPECT_EQ(collected.lead + collected.job, st.printed());
    EXPECT_EQ(collected.copies, r.copies);
  }
}

// --- The report command ---

class ReportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st.set_up_station();
    add_cafe(st);
    std::filesystem::create_directory(folder.file("pdf"));
    platform::clear_logged_this_run();
  }
  // Puts the command's name first, as run_report_command expects, and empties err, so a test sees
  // only the messages of its latest run.
  int run(std::vector<std::string> args, platform::PrinterSetting printer = {}) {
    args.insert(args.begin(), "report");
    err.str("");
    admin::ReportCommandContext context{st.real, st.clock, folder.path(), printer, platform::PageSetup{},
                                        err};
    return admin::run_report_command(args, context, err);
  }
  // Runs with standard output in a file, and returns what was written there.
  std::string run_to_stdout(std::vector<std::string> args, int& code) {
    // Standard output is swapped at the descriptor, which also catches writes that bypass
    // std::cout. The saved duplicate is what allows it to be put back afterwards.
    const std::string path = folder.file("stdout");
    const int saved = ::dup(STDOUT_FILENO);
    // O_TRUNC matters because every call uses the same path; a shorter report would otherwise keep
    // the tail of a longer one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    // Whatever the command prints must have left its buffers by the time it returns, or it would
    // go to the restored output and be missing from the file.
    code = run(std::move(args));
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return read_file(path);
  }
  // What the screens print for the report (PRINTER.TXT), from a clean file.
  std::string screens_print(void (*procedure)(program::Program&)) {
    std::filesystem::remove(folder.file(kPrinterFile));
    st.choose("CAF\x90 \x90LAN", day(3, 12, 2024));
    st.console.key(key::kEnter);
    EXPECT_TRUE(st.run(procedure).returned);
    return st.printed();
  }

  DataFolder folder;
  // Declared after folder because its constructor uses the path; being destroyed in reverse order,
  // the station also goes before the folder does.
  ReportStation st{folder.path()};
  std::ostringstream err;
};

TEST_F(ReportCommandTest, TextIsTheBytesTheScreensPrintChosenTheSameWay) {
  for (const ReportCase& r : kReports) {
    SCOPED_TRACE(std::string(reports::report_name(r.kind)));
    // The station stays open while the command runs, so the command reads data files that another
    // user has open shared.
    const std::string want = screens_print(r.procedure);
    int code = -1;
    // Typed with leading blanks and in lower case: the company field takes it left-justified in upper case
    // (its letters a-z; accented letters stay as typed).
    const std::string got = run_to_stdout({std::string(reports::report_name(r.kind)), "--client",
                                           "  cafÉ Élan", "--needed", "03/12/2024", "--text"},
                                          code);
    EXPECT_EQ(code, admin::kExitDone) << err.str();
    EXPECT_EQ(got, want);
  }
}

TEST_F(ReportCommandTest, OutputWritesOnePdfAndPrinterTakesASetting) {
  if (!have_poppler()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
  // The expected page count comes from the screens' own print of the same affidavit, as a string
  // because pdf_info returns text.
  const std::string pages_want =
      std::to_string(platform::lay_out_pages(screens_print(reports::AFF_REP)).size());
  EXPECT_EQ(
      run({"affidavit", "--client", "CAFÉ ÉLAN", "--needed", "3/12/2024", "--output", folder.file("a.pdf")}),
      admin::kExitDone)
      << err.str();
  EXPECT_EQ(pdf_info(folder.file("a.pdf"), "Pages"), pages_want);
  // The command runs inside the test process, so getpid() gives the number its temporary file
  // would carry. Nothing of that name may remain once the PDF is in place.
  EXPECT_FALSE(std::filesystem::exists(folder.file("a.pdf.tmp-" + std::to_string(::getpid()))));
  // The date is also taken with a two-digit year here, and without a leading zero in the run
  // above.
  EXPECT_EQ(run({"coop", "--client", "CAFÉ ÉLAN", "--needed", "03/12/24", "--printer",
                 "pdf:" + folder.file("pdf")}),
            admin::kExitDone)
      << err.str();
  ASSERT_EQ(files_in(folder.file("pdf")).size(), 1u);
  // Without --output, --printer or --text: the QUILLARD_PRINTER setting.
  std::filesystem::remove(folder.file("plain.txt"));
  EXPECT_EQ(run({"single", "--client", "CAFÉ ÉLAN", "--needed", "03/12/2024"},
                platform::PrinterSetting::parse("text:" + folder.file("plain.txt"))),
            admin::kExitDone);
  EXPECT_NE(read_file(folder.file("plain.txt")).find("Production Order"), std::string::npos);
}

TEST_F(ReportCommandTest, ExitCodesSayWhetherAnythingMatched) {
  struct Case {
    std::vector<std::string> args;
    int code;
    // A part of the message, searched for anywhere in err.
    std::string said;
  };
  const std::string out = folder.file("x.pdf");
  // Three outcomes are told apart: a sound request that matches no copy is kExitNotDone, arguments
  // that make no sense are kExitUsage, and a printer that cannot be used is kExitFailed.
  const std::vector<Case> cases = {
      {{"single", "--client", "CAFÉ ÉLAN", "--needed", "03/13/2024", "--output", out},
       admin::kExitNotDone,
       "no copy of \"CAFÉ ÉLAN\" is needed by 03/13/2024; nothing printed"},
      {{"coop", "--client", "CAFÉ ÉLAN", "--needed", "03/19/2024", "--output", out},
       admin::kExitNotDone,
       "nothing printed"},
      {{"single", "--client", "NOBODY", "--needed", "03/12/2024", "--output", out},
       admin::kExitNotDone,
       "nothing printed"},
      {{"single", "--client", "CAFÉ ÉLAN", "--needed", "02/30/2024"}, admin::kExitUsage, "is not a date"},
      {{"weekly", "--client", "X", "--needed", "03/12/2024"}, admin::kExitUsage, "is not single"},
      {{"single", "--needed", "03/12/2024"}, admin::kExitUsage, "both needed"},
      {{"single", "--client", "X", "--needed", "03/12/2024", "--text", "--output", out},
       admin::kExitUsage,
       "one at a time"},
      {{"single", "--client", "X", "--needed", "03/12/2024", "--printer", "cups:-o"},
       admin::kExitUsage,
       "begins with '-'"},
      {{"single", "--client", "CAFÉ ÉLAN", "--needed", "03/12/2024", "--printer",
        "pdf:" + folder.file("none")},
       admin::kExitFailed,
       "cannot be used: no such file or folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(run(c.args), c.code) << err.str();
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    // Checked after every case, including those that never name the path: a run that prints
    // nothing must not leave an empty PDF behind.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(ReportCommandFiles, AFolderWithoutTheFilesSaysWhichIsMissing) {
  DataFolder folder;
  platform::PosixFileSystem fs;
  platform::FakeClock clock(kToday);
  std::ostringstream err;
  // Uses a plain file system and no ReportStation, whose constructor would create the very files
  // that have to be absent.
  admin::ReportCommandContext context{fs, clock, folder.path(), {}, {}, err};
  EXPECT_EQ(admin::run_report_command({"report", "single", "--client", "X", "--needed", "03/12/2024"},
                                      context, err),
            admin::kExitFailed);
  EXPECT_NE(err.str().find("COPY.DAT"), std::string::npos) << err.str();
  // The command must only report the missing file, not create it as the fixture does.
  EXPECT_FALSE(std::filesystem::exists(folder.file("COPY.DAT")));
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

TEST(PrinterPaths, RelativePathsOfTheTextAndPdfPrintersAreTakenFromTheDataFolder) {
  std::string error;
  if (platform::find_print_font(platform::PageSetup{}, error).empty()) GTEST_SKIP() << error;
  DataFolder folder;
  std::filesystem::create_directory(folder.file("reports"));
  // Both settings share one folder, so the second pass finds the data files of the first.
  for (const std::string setting : {"text:PLAIN.TXT", "pdf:reports"}) {
    SCOPED_TRACE(setting);
    ReportStation st(folder.path(), platform::PrinterSetting::parse(setting));
    // Records are added only when the file has none, which keeps the second pass from doubling
    // them.
    if (!storage::RECORDS(st.p->STA)) st.set_up_station();
    if (!storage::RECORDS(st.p->COP)) add_cafe(st);
    // Needed even though add_cafe chooses too: on the second pass add_cafe is skipped and the new
    // Program has no choice yet.
    st.choose("CAF\x90 \x90LAN", day(3, 12, 2024));
    st.console.key(key::kEnter);
    ASSERT_TRUE(st.run(reports::PROD_REP).returned);
  }
  // The text printer's file is searched for UTF-8, unlike PRINTER.TXT, which holds code page 437
  // bytes.
  EXPECT_NE(read_file(folder.file("PLAIN.TXT")).find("CAFÉ ÉLAN"), std::string::npos);
  EXPECT_EQ(files_in(folder.file("reports")).size(), 1u);
}

}  // namespace
}  // namespace quillard::testing
