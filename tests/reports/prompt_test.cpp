// The report prompts SINGLE, AFFIDAVIT and COOPREP, and the print confirmation CONFIRM_PRT.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "reports/reports.h"

namespace quillard::testing {
namespace {

// The prompt's window on the screen: 10 x 46 at row 4, column 19.
constexpr int kCompanyRow = 7;
// Screen rows and columns count from 1, so this is the fifth row of the window. The two fields
// share their first column, kFieldCol.
constexpr int kNeededRow = 8;
constexpr int kFieldCol = 31;

class PromptTest : public ::testing::Test {
 protected:
  // The names and dates are chosen to lie close together: ACME HARDWARE has two dates and one
  // co-op copy, ACME PAINT begins with the same word but has no copy for 3/12/24, and the dates of
  // ACME PAINT and BETA must stay out of ACME HARDWARE's date list.
  void SetUp() override {
    st.set_up_station();
    st.add({.client = "ACE", .needed = day(3, 12, 2024)});
    st.add({.client = "ACME HARDWARE", .needed = day(3, 12, 2024), .coop = "Y", .product = "HAMMERS"});
    st.add({.client = "ACME HARDWARE", .needed = day(3, 19, 2024), .product = "NAILS"});
    st.add({.client = "ACME PAINT", .needed = day(3, 26, 2024)});
    st.add({.client = "BETA", .needed = day(4, 2, 2024)});
  }

  // The copy record buffer as the copy form leaves it: the client's copy for the date, so that the company
  // typed stands.
  void copy_form_was_on(const std::string& client, std::int32_t needed) {
    // Two places are set: choose gives the client and date the prompt starts with, and the lines
    // below fill the record buffer. A test that calls choose alone leaves the buffer as it was.
    st.choose(client, needed);
    st.p->COP.CLIENT.assign(client);
    st.p->COP.NEEDEDBY.set(needed);
  }

  int reports_printed(const std::string& title) {
    const std::string printed = st.printed();
    // The title is in the header of each page, so this counts pages. It equals the number of
    // reports as long as a report fits on one page, as those in this file do.
    int n = 0;
    for (std::size_t at = printed.find(title); at != std::string::npos; at = printed.find(title, at + 1))
      ++n;
    return n;
  }

  DataFolder folder;
  ReportStation st{folder.path()};
};

TEST_F(PromptTest, ThePromptShowsTheLastClientAndDate) {
  st.choose("ACME HARDWARE", day(3, 12, 2024));
  // F1 records the name of the help window and a picture of the screen, so no separate snapshot is
  // needed here.
  st.console.key(key::kF1).key(key::kCtrlEsc);
  ASSERT_TRUE(st.run(reports::SINGLE).returned);
  ASSERT_EQ(st.pictures.size(), 1u);
  const platform::CellBuffer& pic = st.picture(0);
  EXPECT_EQ(st.help_windows[0], "SINGLE");
  EXPECT_EQ(text_at(pic, 5, 31, 21), "Enter Client to Print");
  EXPECT_EQ(text_at(pic, 7, 21, 8), "COMPANY:");
  EXPECT_EQ(text_at(pic, 8, 22, 7), "NEEDED:");
  EXPECT_EQ(text_at(pic, 9, 28, 26), "Press Enter for a Picklist");
  EXPECT_EQ(text_at(pic, 11, 32, 19), "Press ESC to Cancel");
  EXPECT_EQ(text_at(pic, kCompanyRow, kFieldCol, 30), pad("ACME HARDWARE", 30));
  EXPECT_EQ(text_at(pic, kNeededRow, kFieldCol, 8), " 3/12/24");
  // The two fields have different colors while edited: 0x74 for the company and 0x71 for the date.
  // The tests read from these which field the prompt is on.
  EXPECT_EQ(pic.at(kCompanyRow, kFieldCol).attr, 0x74) << "the company being edited";
  EXPECT_EQ(pic.at(kNeededRow, kFieldCol).attr, 0x4E);
  EXPECT_EQ(pic.at(4, 19).attr, 0x74) << "the frame";
  EXPECT_EQ(pic.at(4, 19).ch, 0xC9);
  EXPECT_EQ(pic.at(6, 25).attr, 0x4E) << "the window";
  // The window covers rows 4-13 and columns 19-64, and the shadow is part of that size: this cell
  // and the next lie at its right and bottom edges.
  EXPECT_EQ(pic.at(5, 63).attr, 0x08) << "the shadow";
  EXPECT_EQ(pic.at(13, 21).attr, 0x08);
}

TEST_F(PromptTest, EachPromptPrintsItsReportAndStaysOpenForAnother) {
  struct Case {
    void (*prompt)(program::Program&);
    const char* title;
    bool type_company;  // the co-op prompt starts with a blank company
  };
  const Case cases[] = {{reports::SINGLE, "Production Order", false},
                        {reports::AFFIDAVIT, "Affidavit Production Order", false},
                        {reports::COOPREP, "CO-OP Affidavit Production Order", true}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder.file(kPrinterFile));
    st.pictures.clear();
    // Set again for each case, because a prompt changes the last client and date; the co-op prompt
    // blanks the client.
    copy_form_was_on("ACME HARDWARE", day(3, 12, 2024));
    // Typed in lower case; the check of last_client below expects it in capitals.
    if (c.type_company) st.console.type("acme hardware");
    st.console
        .key(key::kEnter)                  // the company stands
        .key(key::kEnter)                  // the date stands: field 4, the confirmation
        .snapshot()                        // 0: the confirmation
        .key(key::kEnter)                  // printed; back on the needed field
        .snapshot()                        // 1
        .keys({key::kEnter, key::kEnter})  // printed again
        .keys({key::kEsc, key::kEsc});     // the company, then out
    ASSERT_TRUE(st.run(c.prompt).returned) << c.title;
    // The second report takes just two Enters, one for the date and one for the confirmation,
    // because the prompt returns to the date and not to the company.
    EXPECT_EQ(reports_printed(c.title), 2) << c.title;
    ASSERT_EQ(st.pictures.size(), 2u);
    // The confirmation pops up below and right of the prompt's print control (row 8, column 39).
    const platform::CellBuffer& confirm = st.picture(0);
    EXPECT_EQ(text_at(confirm, 10, 41, 31), "Press Any Key To Start Printing");
    EXPECT_EQ(text_at(confirm, 11, 55, 2), "or");
    EXPECT_EQ(text_at(confirm, 12, 50, 12), "ESC to Abort");
    EXPECT_EQ(confirm.at(9, 39).attr, 0x4E) << "its frame";
    EXPECT_EQ(confirm.at(10, 40).attr, 0x4F);
    EXPECT_EQ(st.picture(1).at(kNeededRow, kFieldCol).attr, 0x71) << "the needed field being edited";
    EXPECT_EQ(st.p->last_client.clipped(), "ACME HARDWARE");
    EXPECT_EQ(st.p->last_needed_date.get(), day(3, 12, 2024));
  }
}

TEST_F(PromptTest, ACompanyWithoutACopyForTheDateOpensTheClientListAtTheTypedName) {
  for (int i = 10; i < 22; ++i)
    st.add({.client = "CLIENT " + std::to_string(i), .needed = day(3, 12, 2024)});
  // ACME PAINT has no copy for this date, so even its full name would not stand.
  st.choose("", day(3, 12, 2024));
  st.console.type("acme p")
      .keys({key::kEnter, key::kF1})  // 0: the client list
      .keys({key::kEnter, key::kF1})  // 1: ACME PAINT chosen; on to the date
      .key(key::kCtrlEsc);
  ASSERT_TRUE(st.run(reports::SINGLE).returned);
  ASSERT_EQ(st.pictures.size(), 2u);
  // The help name shows that the list, and not the prompt, had the keys at that moment.
  EXPECT_EQ(st.help_windows[0], "GET_CLT");
  EXPECT_EQ(text_at(st.picture(0), 9, 27, 10), "ACME PAINT") << "row 1 of the list";
  EXPECT_NE(st.picture(0).at(9, 26).attr, 0x5F) << "the bar on it";
  // ACE and ACME HARDWARE come before it. The twelve clients added above sort after BETA, so the
  // list is long enough to open with ACME PAINT in its first row.
  EXPECT_EQ(st.picture(0).at(9, 25).ch, 0x18) << "more clients above";
  EXPECT_EQ(text_at(st.picture(1), kCompanyRow, kFieldCol, 30), pad("ACME PAINT", 30));
  EXPECT_EQ(st.picture(1).at(kNeededRow, kFieldCol).attr, 0x71);
  EXPECT_EQ(st.p->last_client.clipped(), "ACME PAINT");
}

TEST_F(PromptTest, EscFromAListLeavesTheTypedValueAndTheFieldWaitsAgain) {
  st.choose("", day(3, 12, 2024));
  // Set to a known value first, so that the check at the end can tell whether the list or the
  // prompt changed it.
  st.p->request_code = program::kChange;
  st.console.type("zz")
      .keys({key::kEnter, key::kEsc})  // the list, left without a choice
      .snapshot()                      // 0: back on the company
      .key(key::kCtrlEsc);
  ASSERT_TRUE(st.run(reports::SINGLE).returned);
  ASSERT_EQ(st.pictures.size(), 1u);
  EXPECT_EQ(st.picture(0).at(kCompanyRow, kFieldCol).attr, 0x74);
  EXPECT_EQ(text_at(st.picture(0), kCompanyRow, kFieldCol, 3), "ZZ ");
  // The typed name is kept although no client has it.
  EXPECT_EQ(st.p->last_client.clipped(), "ZZ");
  EXPECT_EQ(st.p->request_code, program::kChange) << "the request code as it was";
}

TEST_F(PromptTest, ADateWithoutACopyOpensTheDateListOfTheClient) {
  copy_form_was_on("ACME HARDWARE", day(3, 12, 2024));
  // Moved to a date without a copy after the buffer was filled for 3/12/24, so the company stands
  // and the date is what fails to match.
  st.p->last_needed_date.set(day(3, 13, 2024));
  st.console.key(key::kEnter)
      .keys({key::kEnter, kSnapshot})              // 0: the date list, the client's dates
      .keys({key::kDown, key::kEnter, key::kEsc})  // 3/19/24 chosen; the confirmation: Esc
      .snapshot()                                  // 1
      .key(key::kCtrlEsc);
  ASSERT_TRUE(st.run(reports::SINGLE).returned);
  ASSERT_EQ(st.pictures.size(), 2u);
  EXPECT_EQ(text_at(st.picture(0), 6, 59, 11), "Date Needed");
  EXPECT_EQ(text_at(st.picture(0), 8, 62, 8), " 3/12/24");
  EXPECT_EQ(text_at(st.picture(0), 9, 62, 8), " 3/19/24");
  // Row 10 would hold a third date. 3/26/24 and 4/02/24 are in the file, but for ACME PAINT and
  // BETA.
  EXPECT_EQ(text_at(st.picture(0), 10, 62, 8), "        ") << "other clients' dates are not listed";
  EXPECT_EQ(text_at(st.picture(1), kNeededRow, kFieldCol, 8), " 3/19/24");
  // The chosen date is kept even though the confirmation was then left with Esc.
  EXPECT_EQ(st.p->last_needed_date.get(), day(3, 19, 2024));
  EXPECT_EQ(st.printed(), "") << "Esc at the confirmation prints nothing";
}

TEST_F(PromptTest, CtrlEnterCompletesEveryFieldAndPrints) {
  copy_form_was_on("ACME HARDWARE", day(3, 12, 2024));
  // Ctrl-Enter on the company does the work of the two Enters that would otherwise accept the
  // company and the date. The confirmation still has to be answered.
  st.console.key(key::kCtrlEnter).key(key::kEnter).key(key::kCtrlEsc);
  ASSERT_TRUE(st.run(reports::SINGLE).returned);
  EXPECT_EQ(reports_printed("Production Order"), 1);
}

TEST_F(PromptTest, TheCoopPromptStartsWithABlankCompany) {
  st.choose("ACME HARDWARE", day(3, 12, 2024));
  st.console.snapshot().key(key::kCtrlEsc);
  ASSERT_TRUE(st.run(reports::COOPREP).returned);
  ASSERT_EQ(st.pictures.size(), 1u);
  EXPECT_EQ(text_at(st.picture(0), kCompanyRow, kFieldCol, 30), std::string(30, ' '));
  EXPECT_EQ(text_at(st.picture(0), kNeededRow, kFieldCol, 8), " 3/12/24") << "the date stays";
  // The stored last client is blank too, not just the field on the screen.
  EXPECT_TRUE(st.p->last_client.blank());
}

TEST_F(PromptTest, WithNoCopiesTheListsEndAtOnceAndThePromptStaysOnItsField) {
  DataFolder empty;
  ReportStation e(empty.path());
  e.choose("ACME", day(3, 12, 2024));
  // The Enter asks for a list that has nothing to show, so F1 must already reach the prompt again.
  // Its help name is SINGLE and not GET_CLT, and one Esc from the company leaves the prompt.
  e.console.key(key::kEnter).key(key::kF1).key(key::kEsc);
  ASSERT_TRUE(e.run(reports::SINGLE).returned);
  ASSERT_EQ(e.pictures.size(), 1u);
  EXPECT_EQ(e.help_windows[0], "SINGLE");
  EXPECT_EQ(e.picture(0).at(kCompanyRow, kFieldCol).attr, 0x74) << "on the company again";
  EXPECT_EQ(e.printed(), "");
}

// --- CONFIRM_PRT ---

TEST_F(PromptTest, EveryKeyButEscAtTheConfirmationPrints) {
  copy_form_was_on("ACME HARDWARE", day(3, 12, 2024));
  struct Case {
    int key;
    bool prints;
  };
  // Ctrl-Esc counts as a key like the others here, although the same key stops a report that is
  // already printing.
  const Case cases[] = {{key::kEsc, false},      {key::kEnter, true},   {'a', true},
                        {key::kCtrlEnter, true}, {key::kCtrlEsc, true}, {key::kF2, true}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder.file(kPrinterFile));
    // The end keys of the prompt are set when it asks.
    st.p->ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
    st.console.key(c.key);
    ASSERT_TRUE(st.run(reports::PROD_REP).returned) << c.key;
    // The key that answered the confirmation is still the last key after the report has printed,
    // so a caller can see how it was answered.
    EXPECT_EQ(st.p->ui.last_key(), c.key);
    EXPECT_EQ(reports_printed("Production Order"), c.prints ? 1 : 0) << c.key;
  }
}

TEST_F(PromptTest, UpAtTheConfirmationBeepsAndWaitsAgain) {
  copy_form_was_on("ACME HARDWARE", day(3, 12, 2024));
  st.console.key(key::kUp).snapshot().key(key::kEnter);
  ASSERT_TRUE(st.run(reports::PROD_REP).returned);
  // One beep for Up; the Enter that follows and the printing add none.
  EXPECT_EQ(st.console.beeps(), 1);
  ASSERT_EQ(st.pictures.size(), 1u);
  bool asking = false;
  // The report is run without its prompt here, so the test looks for the text on every row instead
  // of relying on where the confirmation pops up.
  for (int row = 1; row <= 25; ++row)
    asking = asking || text_at(st.picture(0), row, 1, 80).find("ESC to Abort") != std::string::npos;
  EXPECT_TRUE(asking) << "still asking";
  EXPECT_EQ(reports_printed("Production Order"), 1);
}

}  // namespace
}  // namespace quillard::testing
