// The printing of the three reports (PROD_REP, AFF_REP, COOP_REP) from the prompt's choice: the bytes sent to
// the printer, the page breaks, the keys while printing, Ctrl-Break, and a printer that cannot be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "reports/reports.h"
#include "values/text.h"

namespace quillard::testing {
namespace {

// Each test runs on a fresh fixture object, so printed bytes, beep counts and queued keys do not
// carry over from one test to the next. Within one test they do carry over, which is why the loops
// below remove the printer file before each run. The usual order is: store copies, pick client and
// date with st.choose, queue the keys, run the report, then compare what reached the printer.
class PrintTest : public ::testing::Test {
 protected:
  // Covers st only: a second station built inside a test has to call set_up_station itself, as
  // print_clean does, before its output can be compared with that of st.
  void SetUp() override { st.set_up_station(); }

  // The client's two copies for 12 March 2024 and copies the report must leave out.
  void add_acme() {
    // The date matches but the client does not. The name shares its first word with ACME HARDWARE,
    // so a comparison of the beginning alone would let this copy into the report.
    st.add({.client = "ACME PAINT", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Paint it."}})});
    st.add({.client = "ACME HARDWARE",
            .needed = day(3, 12, 2024),
            .cassette = "Y",
            .memo = memo_of({{1, "Buy hammers at ACME."}, {5, "Open every day."}}),
            .product = "HAMMERS",
            .length = 30,
            .am_cart = 101,
            .fm_cart = 7,
            .start = day(3, 15, 2024),
            .stop = day(4, 14, 2024),
            .writer = "ADAMS",
            .assigned = day(3, 1, 2024),
            .announcer = "BOB",
            .music = "UPBEAT",
            .master = "M12",
            .cut = "4"});
    // The right client with the wrong date, the counterpart of the ACME PAINT copy.
    st.add({.client = "ACME HARDWARE", .needed = day(3, 19, 2024), .memo = memo_of({{1, "Next week."}})});
    st.add({.client = "ACE", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Ace."}})});
    // Sets what the first copy leaves out and leaves out most of what it sets: a co-op ad, a
    // length over a minute (130 prints as 1:30), blank names and dates, and a run across the turn
    // of the century, where the year 2000 must print as 00.
    st.add({.client = "ACME HARDWARE",
            .needed = day(3, 12, 2024),
            .coop = "Y",
            .memo = memo_of({{1, "Nails too."}}),
            .product = "NAILS",
            .length = 130,
            .start = day(12, 31, 1999),
            .stop = day(1, 1, 2000)});
    st.choose("ACME HARDWARE", day(3, 12, 2024));
  }

  // Prints with `keys` typed at the confirmation (Enter when none are given).
  Outcome print(void (*report)(program::Program&), std::initializer_list<int> keys = {key::kEnter}) {
    // The keys are queued before the run because the run reads them as its script. If it still
    // wants a key when they are used up, the outcome has script_ended set instead of returned, and
    // the tests of the error prompts use that to look at the screen.
    st.console.keys(keys);
    return st.run(report);
  }

  // Must be declared before st: members are built in this order and destroyed in reverse, so the
  // folder exists before the station takes its path and outlives it.
  DataFolder folder;
  ReportStation st{folder.path()};
};

// Lines 2-9 of the first ACME HARDWARE copy's block, with the call letters where `am` and `fm` say.
std::string hammers_block(int am, int fm) {
  // Each pair is a column, counted from 1, and the text that starts there. Fields are padded to
  // their full width because the reports send the trailing blanks too. The result is 9 lines: a
  // rule, seven lines of fields and a rule. The tests' line counts build on that 9. The cart
  // number stands 8 columns after the call letters, so with am = 47 it takes columns 55-57.
  return kHyphenLine +
         line(cols({{4, "Client"},
                    {11, pad("ACME HARDWARE", 30)},
                    {am, "WQLD"},
                    {am + 4, "-AM"},
                    {am + 8, "101"},
                    {fm, "WQLF"},
                    {fm + 4, "-FM"},
                    {fm + 8, "  7"}})) +
         line(cols({{3, "Product"},
                    {11, pad("HAMMERS", 20)},
                    {32, "Length"},
                    {39, "  :30"},
                    {47, "Cassette Needed"},
                    {68, pad("", 8)}})) +
         line(cols({{5, "Start"},
                    {11, " 3/15/24"},
                    {31, "Stop"},
                    {36, " 4/14/24"},
                    {57, "Needed By"},
                    {67, " 3/12/24"}})) +
         line(cols({{4, "Writer"}, {11, pad("ADAMS", 20)}, {53, "Date Assigned"}, {67, " 3/01/24"}})) +
         line(cols({{1, "Announcer"}, {11, pad("BOB", 20)}, {52, "Date Completed"}, {67, "  /  /  "}})) +
         line(cols({{5, "Music"}, {11, pad("UPBEAT", 50)}})) +
         line(cols({{1, "Master Archive Reel #"}, {23, pad("M12", 6)}, {31, "Cut"}, {35, pad("4", 5)}})) +
         kHyphenLine;
}

std::string nails_block(int am, int fm) {
  // The same 9 lines with unset fields: a cart number of 0 still prints as a zero, an unset date
  // keeps its slashes, and blank text keeps its width. Without a cassette, 15 blanks stand where
  // the words Cassette Needed would be.
  return kHyphenLine +
         line(cols({{4, "Client"},
                    {11, pad("ACME HARDWARE", 30)},
                    {am, "WQLD"},
                    {am + 4, "-AM"},
                    {am + 8, "  0"},
                    {fm, "WQLF"},
                    {fm + 4, "-FM"},
                    {fm + 8, "  0"}})) +
         line(cols({{3, "Product"},
                    {11, pad("NAILS", 20)},
                    {32, "Length"},
                    {39, " 1:30"},
                    {47, pad("", 15)},
                    {68, "Co-Op Ad"}})) +
         line(cols({{5, "Start"},
                    {11, "12/31/99"},
                    {31, "Stop"},
                    {36, " 1/01/00"},
                    {57, "Needed By"},
                    {67, " 3/12/24"}})) +
         line(cols({{4, "Writer"}, {11, pad("", 20)}, {53, "Date Assigned"}, {67, "  /  /  "}})) +
         line(cols({{1, "Announcer"}, {11, pad("", 20)}, {52, "Date Completed"}, {67, "  /  /  "}})) +
         line(cols({{5, "Music"}, {11, pad("", 50)}})) +
         line(cols({{1, "Master Archive Reel #"}, {23, pad("", 6)}, {31, "Cut"}, {35, pad("", 5)}})) +
         kHyphenLine;
}

// A memo line at a column.
std::string memo_line(int col, const std::string& text) {
  // The text is filled to 60 characters, so a blank memo line is a line of blanks and not an empty
  // one. The production order uses column 13, the affidavits column 11.
  return line(cols({{col, pad(text, 60)}}));
}

TEST_F(PrintTest, TheProductionOrderPrintsTheClientsCopiesForTheDate) {
  add_acme();
  ASSERT_TRUE(print(reports::PROD_REP).returned);
  // Seven lines, which with 59 body lines make a page of 66. In the body, the first copy takes 9 +
  // 1 + 5 = 15 lines and the second 9 + 1 + 1 = 11, so 59 - 26 = 33 line feeds remain.
  const std::string header = line(cols({{35, "Production Order"}})) + kEmptyLine +
                             line(cols({{1, pad("WQLD RADIO", 30)}, {70, "PAGE"}, {75, "  1"}})) +
                             line(cols({{1, pad("1 RADIO PLAZA", 30)}, {70, " 3/05/24"}})) +
                             line(pad("HARTFORD CT 06103", 30)) + line("(860) 555-0100") + kEmptyLine;
  // The block with memo line 1, then memo lines 2-5 (2-4 blank); the next copy has memo line 1 only. 26 body
  // lines: the page is run out with 33 line feeds, and the footer is one carriage return.
  const std::string want = "\r" + header + hammers_block(47, 65) + kEmptyLine +
                           memo_line(13, "Buy hammers at ACME.") + memo_line(13, "") + memo_line(13, "") +
                           memo_line(13, "") + memo_line(13, "Open every day.") + "\r" + nails_block(47, 65) +
                           kEmptyLine + memo_line(13, "Nails too.") + "\r" + "\r" + "\r" + feeds(33) + "\r";
  // Compared byte for byte, since the carriage returns and trailing blanks checked here are lost
  // once the output is split into lines.
  EXPECT_EQ(st.printed(), want);
  EXPECT_EQ(st.p->request_code, program::kDone) << "the request code is left as it was";
}

TEST_F(PrintTest, TheScreenReachesTheTerminalBeforeTheReportPrints) {
  add_acme();
  std::vector<std::string> shown_rows;
  // The hook runs inside the report, at the moment the printer is opened, so it sees what the
  // terminal shows then and not what it shows after the run.
  st.fs.on_printer_open = [&] {
    // A report opens the printer more than once, first for the carriage return and then for its
    // pages. Keeping the rows of the first opening checks the earliest moment at which something
    // prints.
    if (!shown_rows.empty()) return;
    for (int r = 1; r <= platform::kScreenRows; ++r)
      shown_rows.push_back(text_at(st.console.shown(), r, 1, platform::kScreenColumns));
  };
  ASSERT_TRUE(print(reports::PROD_REP).returned);
  // Without this check the loop below would pass on an empty list if the hook had not run.
  ASSERT_FALSE(shown_rows.empty()) << "the report was not printed";
  for (const std::string& row : shown_rows)
    EXPECT_EQ(row.find("Press Any Key To Start Printing"), std::string::npos)
        << "the confirmation is still on the terminal while the report prints";
}

TEST_F(PrintTest, TheAffidavitsEndEveryPageWithTheAffidavitBlock) {
  add_acme();
  // The block is 11 lines. With the 5 header lines that leaves 66 - 11 - 5 = 50 lines for the body
  // of an affidavit page.
  const std::string block =
      kHyphenLine + line("This announcement was broadcast ____ times, as entered in the stations program") +
      line("log.  The times this announcement was broadcast were billed to this station's") +
      line("client on our invoice(s) numbered/dated ___________  at their earned rate of:") +
      line("   $______________ each for ____ Announcements, for a total of $______________") +
      line("   $______________ each for ____ Announcements, for a total of $______________") +
      line("   $______________ each for ____ Announcements, for a total of $______________") + kEmptyLine +
      line("   Notarized ______________________________ Bookkeeper ______________________") + kEmptyLine +
      kEmptyLine;
  // Five lines against the production order's seven: the telephone number shares the line of the
  // city, and no empty line follows. The page number also stands two columns further right.
  auto header = [](const std::string& title, int col) {
    return line(cols({{col, title}})) + kEmptyLine +
           line(cols({{1, pad("WQLD RADIO", 30)}, {72, "PAGE"}, {77, "  1"}})) +
           line(cols({{1, pad("1 RADIO PLAZA", 30)}, {72, " 3/05/24"}})) +
           line(cols({{1, pad("HARTFORD CT 06103", 30)}, {35, "(860) 555-0100"}}));
  };
  // The affidavit: both copies, memo line 1 at column 11 right after the block; 24 body lines.
  ASSERT_TRUE(print(reports::AFF_REP).returned);
  // The first copy takes 9 + 5 lines and the second 9 + 1, with no empty line between block and
  // memo. That is 24, so 26 line feeds bring the page to its fiftieth body line. The affidavit
  // block ends the page without a further carriage return.
  EXPECT_EQ(st.printed(), "\r" + header("Affidavit Production Order", 28) + hammers_block(48, 65) +
                              memo_line(11, "Buy hammers at ACME.") + memo_line(11, "") + memo_line(11, "") +
                              memo_line(11, "") + memo_line(11, "Open every day.") + "\r" +
                              nails_block(48, 65) + memo_line(11, "Nails too.") + "\r" + "\r" + "\r" +
                              feeds(26) + block);

  // The co-op affidavit: the co-op copy only; 10 body lines.
  std::filesystem::remove(folder.file(kPrinterFile));
  ASSERT_TRUE(print(reports::COOP_REP).returned);
  // One copy of 9 + 1 lines leaves 50 - 10 = 40 line feeds. The call letters stand one column to
  // the left of those on the plain affidavit, at 47 and 64.
  EXPECT_EQ(st.printed(), "\r" + header("CO-OP Affidavit Production Order", 25) + nails_block(47, 64) +
                              memo_line(11, "Nails too.") + "\r" + "\r" + "\r" + feeds(40) + block);
}

// The lines of each printed page, checked for the page length.
std::vector<std::vector<std::string>> pages_of(const std::string& printed) {
  std::vector<std::string> lines = printed_lines(printed);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. Lines beyond the last full page are left out of the result, but this check has then
  // already failed the test.
  EXPECT_EQ(lines.size() % 66, 0u) << "every page has 66 lines";
  std::vector<std::vector<std::string>> pages;
  for (std::size_t i = 0; i + 66 <= lines.size(); i += 66)
    pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(i),
                       lines.begin() + static_cast<std::ptrdiff_t>(i + 66));
  return pages;
}

// How many lines of a page start with `prefix` after some blanks.
int count_starting(const std::vector<std::string>& page, const std::string& prefix) {
  // The prefix must not start with a blank, since leading blanks are skipped before comparing.
  // Case matters: "Client" counts the copies' blocks but not the line "client on our invoice(s)"
  // of the affidavit block, so it can be used on affidavit pages too.
  return static_cast<int>(std::count_if(page.begin(), page.end(), [&](const std::string& l) {
    std::size_t first = l.find_first_not_of(' ');
    return first != std::string::npos && l.compare(first, prefix.size(), prefix) == 0;
  }));
}

TEST_F(PrintTest, ABlockThatDoesNotFitStartsANewPageWithTheHeaderAndTheNextPageNumber) {
  // Production order, 59 body lines: five blocks of 11 lines fit (55), the sixth starts page 2.
  for (int i = 0; i < 6; ++i)
    st.add(
        {.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Copy " + std::to_string(i)}})});
  st.choose("ACME", day(3, 12, 2024));
  ASSERT_TRUE(print(reports::PROD_REP).returned);
  auto pages = pages_of(st.printed());
  // Fatal on purpose, because the lines below index the second page.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(count_starting(pages[0], "Client"), 5);
  EXPECT_EQ(count_starting(pages[1], "Client"), 1);
  // Offset 69 is column 70. Comparing the rest of the line also shows that nothing follows the
  // page number.
  EXPECT_EQ(pages[0][2].substr(69), "PAGE   1");
  EXPECT_EQ(pages[1][0], cols({{35, "Production Order"}}));
  EXPECT_EQ(pages[1][2].substr(69), "PAGE   2");
  EXPECT_EQ(pages[0][7 + 54], cols({{13, pad("Copy 4", 60)}}))
      << "the fifth block's last line is body line 55";
  for (int i = 7 + 55; i < 66; ++i)
    EXPECT_EQ(pages[0][static_cast<std::size_t>(i)], "") << "run out to the page's end, line " << i;
  // Four body lines were still free on page 1. A block is therefore moved whole and not split to
  // fill them.
  EXPECT_EQ(pages[1][7], std::string(80, '-')) << "the sixth block whole on page 2";
}

TEST_F(PrintTest, AMemoLineThatDoesNotFitStartsTheNextPage) {
  // Two copies with text in all 20 memo lines: 30 body lines each. The second copy's memo line 19 is body
  // line 59; its line 20 goes onto page 2.
  std::initializer_list<std::pair<int, std::string>> full = {
      {1, "L1"},   {2, "L2"},   {3, "L3"},   {4, "L4"},   {5, "L5"},   {6, "L6"},   {7, "L7"},
      {8, "L8"},   {9, "L9"},   {10, "L10"}, {11, "L11"}, {12, "L12"}, {13, "L13"}, {14, "L14"},
      {15, "L15"}, {16, "L16"}, {17, "L17"}, {18, "L18"}, {19, "L19"}, {20, "L20"}};
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of(full)});
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of(full)});
  st.choose("ACME", day(3, 12, 2024));
  ASSERT_TRUE(print(reports::PROD_REP).returned);
  auto pages = pages_of(st.printed());
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0][7 + 58], cols({{13, pad("L19", 60)}}));
  EXPECT_EQ(pages[1][2].substr(69), "PAGE   2");
  EXPECT_EQ(pages[1][7], cols({{13, pad("L20", 60)}}));
  // The block is not repeated on page 2; the one remaining memo line is its whole body.
  EXPECT_EQ(pages[1][8], "");
  // The page that was full is run out with a carriage return, no line feed, and the footer's carriage return.
  const std::string printed = st.printed();
  // Searched in the raw bytes, because the lines in pages no longer hold the carriage returns.
  EXPECT_NE(printed.find(cols({{13, pad("L19", 60)}}) + "\n\r\r\r" + cols({{35, "Production Order"}})),
            std::string::npos);
}

TEST_F(PrintTest, AnAffidavitPageEndsWithTheBlockAfterLineFeedsUpToItsFiftiethLine) {
  // 29 + 10 + 10 body lines fit in 50; the fourth block (10 lines) starts page 2 after one line feed.
  std::initializer_list<std::pair<int, std::string>> full = {
      {1, "L1"},   {2, "L2"},   {3, "L3"},   {4, "L4"},   {5, "L5"},   {6, "L6"},   {7, "L7"},
      {8, "L8"},   {9, "L9"},   {10, "L10"}, {11, "L11"}, {12, "L12"}, {13, "L13"}, {14, "L14"},
      {15, "L15"}, {16, "L16"}, {17, "L17"}, {18, "L18"}, {19, "L19"}, {20, "L20"}};
  // Takes 9 + 20 = 29 body lines. Each short copy added after it takes 9 + 1 = 10, so two of them
  // bring the page to 49.
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of(full)});
  for (int i = 0; i < 3; ++i)
    st.add(
        {.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Short " + std::to_string(i)}})});
  st.choose("ACME", day(3, 12, 2024));
  ASSERT_TRUE(print(reports::AFF_REP).returned);
  auto pages = pages_of(st.printed());
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) {
    // Index 55 is 5 header lines plus 50 body lines, the same on both pages however little the
    // second one holds.
    EXPECT_EQ(page[55], std::string(80, '-')) << "the affidavit block from line 56";
    EXPECT_EQ(count_starting(page, "This announcement was broadcast"), 1);
    EXPECT_EQ(page[63], "   Notarized ______________________________ Bookkeeper ______________________");
  }
  EXPECT_EQ(pages[0][5 + 48], cols({{11, pad("Short 1", 60)}}));
  EXPECT_EQ(pages[0][5 + 49], "") << "body line 50 is the line feed that runs the page out";
  EXPECT_EQ(count_starting(pages[1], "Client"), 1);
  EXPECT_EQ(pages[1][2].substr(71), "PAGE   2");
}

TEST_F(PrintTest, TheCoopAffidavitSkipsCopiesThatAreNotCoopWhichTheProductionOrderPrints) {
  // Marked N where add_acme leaves the field unset, so both ways of not being a co-op copy are
  // covered.
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .coop = "N", .product = "PLAIN"});
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .coop = "Y", .product = "SHARED"});
  st.choose("ACME", day(3, 12, 2024));
  struct Case {
    void (*report)(program::Program&);
    std::vector<std::string> products;
  };
  const Case cases[] = {{reports::PROD_REP, {"PLAIN", "SHARED"}},
                        {reports::AFF_REP, {"PLAIN", "SHARED"}},
                        {reports::COOP_REP, {"SHARED"}}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder.file(kPrinterFile));
    ASSERT_TRUE(print(c.report).returned);
    std::vector<std::string> products;
    // The label starts at column 3, so two blanks in front of it tell it from the title Production
    // Order further right. The product is the 20 characters from column 11, clipped so that it
    // compares with the bare name.
    for (const std::string& l : printed_lines(st.printed()))
      if (l.rfind("  Product", 0) == 0) products.push_back(values::clip(l.substr(10, 20)));
    EXPECT_EQ(products, c.products);
  }
}

TEST_F(PrintTest, NoMatchingCopyPrintsOnePageWithTheHeaderAndTheFooter) {
  // ACME has a copy for the date, but not a co-op one, so the co-op case finds nothing because of
  // the co-op field. The other two reports would print this copy and need a client that has none.
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .coop = "N"});
  struct Case {
    void (*report)(program::Program&);
    const char* client;
    int title_col;
    const char* title;
  };
  const Case cases[] = {{reports::PROD_REP, "NOBODY", 35, "Production Order"},
                        {reports::AFF_REP, "NOBODY", 28, "Affidavit Production Order"},
                        {reports::COOP_REP, "ACME", 25, "CO-OP Affidavit Production Order"}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder.file(kPrinterFile));
    st.choose(c.client, day(3, 12, 2024));
    ASSERT_TRUE(print(c.report).returned);
    // pages_of also checks the length here: a page with an empty body is still run out to 66
    // lines.
    auto pages = pages_of(st.printed());
    ASSERT_EQ(pages.size(), 1u) << c.title;
    EXPECT_EQ(pages[0][0], cols({{c.title_col, c.title}}));
    EXPECT_EQ(count_starting(pages[0], "Client"), 0);
  }
}

TEST_F(PrintTest, EscAtTheConfirmationPrintsNothing) {
  add_acme();
  const Outcome out = print(reports::PROD_REP, {key::kEsc});
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(st.printed(), "");
  // Not even the carriage return that goes ahead of the report is sent.
  EXPECT_EQ(st.fs.printer_opens, 0);
}

TEST_F(PrintTest, CtrlEscWhilePrintingRunsThePageOutAndStops) {
  for (int i = 0; i < 3; ++i)
    st.add({.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Copy"}, {2, "More"}})});
  st.choose("ACME", day(3, 12, 2024));
  // Enter starts the print; the Ctrl-Esc typed after it is found after the first block. Other keys typed
  // while printing are dropped.
  ASSERT_TRUE(print(reports::PROD_REP, {key::kEnter, 'x', key::kCtrlEsc}).returned);
  auto pages = pages_of(st.printed());
  // The stopped page is still complete, which leaves the paper at the top of the next page.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(count_starting(pages[0], "Client"), 1);
  EXPECT_EQ(count_starting(pages[0], "More"), 0) << "stopped before memo line 2";
  // A key left in the queue would be taken as an answer by whatever asks next.
  EXPECT_EQ(st.console.peek_key(), nullptr) << "the keys typed while printing are read";
}

// The production order of add_acme, as the first test has it, for the tests that only need it whole.
class PrinterTest : public PrintTest {
 protected:
  // Prints on a station and folder of its own, so the printer file, the armed failures and the
  // beep count of st are untouched. The result includes the leading carriage return. It is an
  // expected value only while both stations hold the same copies, hence the shared add_acme_to.
  std::string print_clean() {
    DataFolder other;
    ReportStation clean(other.path());
    clean.set_up_station();
    add_acme_to(clean);
    clean.console.key(key::kEnter);
    EXPECT_TRUE(clean.run(reports::PROD_REP).returned);
    return clean.printed();
  }
  // Takes the station as an argument because the same copies have to go into st, the clean station
  // and the one with a command printer.
  static void add_acme_to(ReportStation& s) {
    s.add({.client = "ACME HARDWARE",
           .needed = day(3, 12, 2024),
           .cassette = "Y",
           .memo = memo_of({{1, "One."}})});
    s.add({.client = "ACME HARDWARE",
           .needed = day(3, 12, 2024),
           .memo = memo_of({{1, "Two."}, {3, "Three."}})});
    s.choose("ACME HARDWARE", day(3, 12, 2024));
  }
};

TEST_F(PrinterTest, APrinterThatCannotBeOpenedAsksAndRetrySucceeds) {
  const std::string whole = print_clean();
  add_acme_to(st);
  // The printer is off line: the critical-error prompt asks.
  st.fs.failing_open = 1;
  Outcome out = print(reports::PROD_REP);
  // No key is queued for the error prompt, so the run stops there with the prompt still on the
  // screen.
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("Error on PRN"), std::string::npos) << out.screen;
  EXPECT_NE(out.screen.find("Printer off-line"), std::string::npos) << out.screen;
  EXPECT_NE(out.screen.find("(R)etry"), std::string::npos) << out.screen;
  EXPECT_EQ(st.printed(), "");
  // Retry after the printer is back: the report is printed whole, once.
  st.fs.failing_open = 1;
  st.console.key(key::kEnter).key('r');
  ASSERT_TRUE(st.run(reports::PROD_REP).returned);
  EXPECT_EQ(st.printed(), whole);
  // A beep means the report was not printed, so a retry that succeeds must stay silent.
  EXPECT_EQ(st.console.beeps(), 0);
}

TEST_F(PrinterTest, OutOfPaperInTheMiddleOfTheReportRetriesTheRest) {
  const std::string whole = print_clean();
  add_acme_to(st);
  st.fs.failing_write = 2;  // the carriage return goes out; the report's pages do not
  st.console.key(key::kEnter);
  Outcome out = st.run(reports::PROD_REP);
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("Printer out of paper"), std::string::npos) << out.screen;
  // The second run starts from the beginning: its own carriage return goes out, the pages fail,
  // and the retry sends the pages.
  st.fs.failing_write = 2;
  st.console.key(key::kEnter).key('R');
  ASSERT_TRUE(st.run(reports::PROD_REP).returned);
  // Two carriage returns in front of the pages, one from each run. If the retry had also repeated
  // the carriage return there would be three.
  EXPECT_EQ(st.printed(), "\r" + whole) << "the first try's carriage return, then the report whole";
}

TEST_F(PrinterTest, FailAtThePromptPrintsNothingFurtherAndBeeps) {
  add_acme_to(st);
  struct Case {
    const char* what;
    int failing_open;  // 1: the carriage return's job, 2: the report's
    const char* printed;
  };
  // After the failed carriage return the pages are not tried, so nothing is printed; after failed
  // pages the carriage return has already gone out.
  const Case cases[] = {{"the carriage return", 1, ""}, {"the report", 2, "\r"}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder.file(kPrinterFile));
    // The count runs on through the loop, so each case compares with its value just before the
    // run.
    const int beeps = st.console.beeps();
    st.fs.failing_open = c.failing_open;
    st.console.key(key::kEnter).key('F');
    ASSERT_TRUE(st.run(reports::PROD_REP).returned) << c.what;
    EXPECT_EQ(st.printed(), c.printed) << c.what;
    EXPECT_EQ(st.console.beeps(), beeps + 1) << c.what << ": the beep says it was not printed";
  }
}

TEST_F(PrinterTest, ACommandPrinterGetsTheSameBytesAsAFile) {
  const std::string whole = print_clean();
  DataFolder other;
  const std::string out = other.file("lp.out");
  // The command appends because the report is sent in more than one job. With a plain > a command
  // started anew for the pages would overwrite the carriage return.
  ReportStation piped(other.path(), platform::PrinterSetting::parse("|cat >> '" + out + "'"));
  piped.set_up_station();
  add_acme_to(piped);
  piped.console.key(key::kEnter);
  ASSERT_TRUE(piped.run(reports::PROD_REP).returned);
  std::ifstream in(out, std::ios::binary);
  std::stringstream got;
  // Read as soon as run returns, so the test also relies on the command having finished by then. A
  // missing file gives an empty string and fails the comparison.
  got << in.rdbuf();
  EXPECT_EQ(got.str(), whole);
}

TEST_F(PrintTest, CtrlBreakDuringALongRunShowsTheStopScreen) {
  for (int i = 0; i < 40; ++i)
    st.add(
        {.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Copy " + std::to_string(i)}})});
  st.choose("ACME", day(3, 12, 2024));
  // Ctrl-C typed right after the Enter that starts the print: the run meets it at its next record.
  st.console.bytes("\r\x03");
  Outcome out = st.run(reports::PROD_REP);
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("Ctrl-Break"), std::string::npos) << out.screen;
  EXPECT_NE(out.screen.find("Press Esc to quit program, Enter to continue"), std::string::npos) << out.screen;
  // The carriage return is sent ahead of the run through the records, while the pages are held
  // back until that run is complete. A break in the middle of it therefore leaves no part of a
  // page on the printer.
  EXPECT_EQ(st.printed(), "\r") << "nothing of the report printed yet";

  // Enter goes on: the report is printed whole.
  std::filesystem::remove(folder.file(kPrinterFile));
  st.console.bytes("\r\x03").key(key::kEnter);
  ASSERT_TRUE(st.run(reports::PROD_REP).returned);
  auto pages = pages_of(st.printed());
  // Forty blocks of 11 lines at five a page, so the last page is full as well.
  ASSERT_EQ(pages.size(), 8u);  // five blocks a page
  EXPECT_EQ(count_starting(pages[7], "Client"), 5);

  // Esc ends the program, and nothing half printed is left behind.
  std::filesystem::remove(folder.file(kPrinterFile));
  st.console.bytes("\r\x03").key(key::kEsc);
  out = st.run(reports::PROD_REP);
  // The program ends with exit code 0 instead of returning from the report, so this checks
  // exit_code and not returned.
  ASSERT_EQ(out.exit_code, 0);
  EXPECT_EQ(st.printed(), "\r");
}

}  // namespace
}  // namespace quillard::testing
