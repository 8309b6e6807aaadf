// The five copy lists: their screens, moving and paging, the locator, and adding and deleting through the
// copy form.

#include <cstdio>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "copy/list.h"
#include "fixture.h"

namespace quillard::testing {
namespace {

using Names = std::vector<std::string>;

// Rows and columns count from 1. A page fills rows 7 to 21, between the headings in row 5 and the
// cross line in row 22.
constexpr int kListTop = 7;
constexpr int kPageRows = 15;
// Bright cyan on blue, the attribute of a row cell outside the bar. bar_of finds the bar by its
// difference from this value, so a change of the list colour has to be made here too.
constexpr std::uint8_t kListColour = 0x1B;

// Where a list shows its first column and its bar.
struct Look {
  // rows_of reads col and width, bar_of reads bar_col. They are separate because the column that
  // identifies a copy need not be the one where the bar starts.
  int col;
  int width;
  int bar_col;
};
// The bar starts one column left of the text, so bar_col is 3 for a first column at 4.
constexpr Look kByClient{4, 30, 3};
constexpr Look kByAnnouncer{4, 20, 3};
// Dates repeat in this list, so its rows are told apart by the company in column 20, while the bar
// already starts at column 5, left of the date.
constexpr Look kByDate{20, 30, 5};  // the company column of the needed-date list

// The first column of the list rows, blank rows at the end left out.
Names rows_of(const Shot& s, const Look& l = kByClient) {
  // Blank rows are dropped from the end alone. A blank row between two copies stays as an empty
  // string, so element i is still list row i + 1 and a gap makes a comparison fail.
  Names out;
  for (int r = 0; r < kPageRows; ++r)
    out.push_back(s.clipped(kListTop + r, l.col, l.width));
  while (!out.empty() && out.back().empty())
    out.pop_back();
  return out;
}

// The list row of the bar, 0 when none is shown.
int bar_of(const Shot& s, const Look& l = kByClient) {
  // One cell per row is enough: the first row whose cell at bar_col has another attribute than
  // kListColour is taken as the bar. The result counts from 1, so the name under the bar is
  // rows_of(...)[bar - 1].
  for (int r = 0; r < kPageRows; ++r)
    if (s.attr(kListTop + r, l.bar_col) != kListColour) return r + 1;
  return 0;
}

// The three digits with leading zeros make text order equal to number order up to 999: "CLIENT
// 009" comes before "CLIENT 010", where "CLIENT 9" would come after "CLIENT 10".
std::string numbered(const char* stem, int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s %03d", stem, i);
  return buffer;
}
// Both ends are included, so the range 6 to 20 gives the 15 names of a full page.
Names numbered_range(const char* stem, int first, int last) {
  Names out;
  for (int i = first; i <= last; ++i)
    out.push_back(numbered(stem, i));
  return out;
}

// Base of the list tests. A test queues its keys and snapshots first, then run() plays them
// against one list procedure and the pictures are found in shots, in the order taken. The queue
// has to end with the keys that leave the list, or run() does not report a return.
class ListTest : public CopyTest {
 protected:
  // Copies "CLIENT 001" ... in increasing client order.
  void numbered_copies(int count, const char* stem = "CLIENT") {
    // The copies differ in their client alone and are added in client order, so in an empty file
    // record number and list position agree: record 2 is "CLIENT 002".
    for (int i = 1; i <= count; ++i)
      copy({.client = numbered(stem, i), .product = "COLA", .needed = day(10, 25, 1991)});
  }
};

// Runs the five lists over the same single copy and compares fixed screen positions, so a heading,
// column or bar that moves by one cell fails here.
TEST_F(ListTest, EachListShowsItsTitleHeadingsColumnsAndKeyBar) {
  struct Field {
    int row, col;
    const char* text;
  };
  struct Case {
    const char* title;
    void (*list)(program::Program&);
    std::vector<Field> texts;  // title, prompt, headings and the columns of the one copy
    int bar_col, bar_width;
  };
  // Each position is row, then column. The last two numbers are the first column of the bar and
  // its width: 3 and 74 cover columns 3 to 76.
  const Case cases[] = {
      {"COMPANYNAME",
       copy::COMPANYNAME,
       {{3, 7, "BROWSE BY CLIENT"},
        {3, 37, "CLIENT->"},
        {5, 4, "CLIENT:"},
        {5, 36, "PRODUCT:"},
        {5, 58, "DATE NEEDED:"},
        {5, 73, "CO-OP"},
        {7, 4, "ACME"},
        {7, 36, "COLA"},
        {7, 58, "10/25/91"},
        {7, 75, "Y"}},
       3,
       74},
      {"DATENEEDED",
       copy::DATENEEDED,
       {{3, 9, "BROWSE BY DATE NEEDED"},
        {3, 51, "Date Needed ->"},
        {5, 4, "DATE NEEDED:"},
        {5, 20, "COMPANY:"},
        {5, 52, "PRODUCT:"},
        {5, 74, "CO-OP"},
        {7, 6, "10/25/91"},
        {7, 20, "ACME"},
        {7, 52, "COLA"},
        {7, 76, "Y"}},
       5,
       73},
      {"SALESPERSON",
       copy::SALESPERSON,
       {{3, 11, "BROWSE BY SALESPERSON"},
        {3, 40, "SALESPERSON->"},
        {5, 4, "SALESPERSON:"},
        {5, 26, "COMPANY:"},
        {5, 58, "PRODUCT:"},
        {7, 4, "SAL"},
        {7, 26, "ACME"},
        {7, 58, "COLA"}},
       3,
       76},
      {"ANNOUNCER",
       copy::ANNOUNCER,
       {{3, 11, "BROWSE BY ANNOUNCER"},
        {3, 40, "ANNOUNCER->"},
        {5, 4, "ANNOUNCER:"},
        {5, 26, "COMPANY:"},
        {5, 58, "PRODUCT:"},
        {7, 4, "ANNE"},
        {7, 26, "ACME"},
        {7, 58, "COLA"}},
       3,
       76},
      {"PRODUCT",
       copy::PRODUCT,
       {{3, 11, "BROWSE BY PRODUCT"},
        {3, 38, "PRODUCT->"},
        {5, 4, "ANNOUNCER:"},
        {5, 26, "COMPANY:"},
        {5, 58, "PRODUCT:"},
        {7, 4, "ANNE"},
        {7, 26, "ACME"},
        {7, 58, "COLA"}},
       3,
       76},
  };
  // The copy has a value in each column that some list shows. A field left blank could not be told
  // from a column that is missing.
  copy({.client = "ACME",
        .product = "COLA",
        .needed = day(10, 25, 1991),
        .salesperson = "SAL",
        .announcer = "ANNE",
        .coop = "Y"});
  // Without this the needed-date list would be limited to last_needed_date and might not show the
  // copy. It is set once, before the loop.
  p.all_dates.assign("Y");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Pictures pile up over several runs of one test. Clearing them makes shots[0] the picture of
    // this case.
    shots.clear();
    keys().snapshot().key(key::kEsc);
    ASSERT_TRUE(run(c.list).returned);
    ASSERT_EQ(shots.size(), 1u);
    const Shot& s = shots[0];
    // The picture is read over exactly the length of the expected text, so what follows a field in
    // its row is not compared.
    for (const Field& f : c.texts)
      EXPECT_EQ(s.text(f.row, f.col, static_cast<int>(std::string_view(f.text).size())), f.text)
          << f.row << "," << f.col;
    // The frame with its cross lines, the status line, the key bar.
    EXPECT_EQ(s.cells.at(2, 1).ch, 0xC9);
    // Character 0xCC is the left end of a double cross line. Rows 4 and 6 enclose the headings,
    // row 22 closes the list above the key bar.
    for (int row : {4, 6, 22})
      EXPECT_EQ(s.cells.at(row, 1).ch, 0xCC) << row;
    EXPECT_EQ(s.cells.at(25, 80).ch, 0xBC);
    EXPECT_EQ(s.attr(1, 40), 0x0B);
    EXPECT_EQ(s.text(23, 6, 29), "ENTER = EDIT HIGHLIGHTED COPY");
    EXPECT_EQ(s.text(23, 47, 20), "ESC = GOTO MAIN MENU");
    EXPECT_EQ(s.text(24, 8, 18), "INS = ADD NEW COPY");
    EXPECT_EQ(s.text(24, 44, 32), "DELETE = DELETE HIGHLIGHTED COPY");
    EXPECT_EQ(s.attr(23, 2), 0x71);
    EXPECT_EQ(s.attr(24, 79), 0x71);
    // The bar on the first row, in the reverse of the list colour (bright kept), over its columns only.
    EXPECT_EQ(s.attr(7, c.bar_col), 0x39);
    EXPECT_EQ(s.attr(7, c.bar_col + c.bar_width - 1), 0x39);
    // The cells just outside both ends have to keep the list colour. For the client list these are
    // columns 2 and 77, next to a bar from 3 to 76.
    EXPECT_EQ(s.attr(7, c.bar_col - 1), kListColour);
    EXPECT_EQ(s.attr(7, c.bar_col + c.bar_width), kListColour);
    EXPECT_EQ(s.attr(8, c.bar_col), kListColour);
    // A list has to clean up when it is left: its screen is closed and the record buffer no longer
    // holds the copy last read.
    EXPECT_FALSE(p.ui.has_screen());
    EXPECT_TRUE(p.COP.CLIENT.blank());
  }
}

TEST_F(ListTest, AShortListShowsEveryCopyAndTheEndsDoNotMove) {
  numbered_copies(3);
  // Four Downs are one more than needed even to run past the end: the bar goes 1, 2, 3 and the
  // last two do nothing. The four Ups do the same at the top.
  keys().snapshot().keys({key::kDown, key::kDown, key::kDown, key::kDown}).snapshot();
  keys().keys({key::kUp, key::kUp, key::kUp, key::kUp}).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 3u);
  for (const Shot& s : shots)
    EXPECT_EQ(rows_of(s), numbered_range("CLIENT", 1, 3));
  EXPECT_EQ(bar_of(shots[0]), 1);
  EXPECT_EQ(bar_of(shots[1]), 3);
  EXPECT_EQ(bar_of(shots[2]), 1);
}

TEST_F(ListTest, DownOnTheLastRowScrollsByOneAndUpOnTheFirstScrollsBack) {
  // One copy more than a page holds, so the list can scroll by exactly one row.
  numbered_copies(16);
  // End takes the bar to row 15 of the same page, on CLIENT 015. Down then has to bring in CLIENT
  // 016 at the bottom and push CLIENT 001 off the top, with the bar still on row 15.
  keys().snapshot().key(key::kEnd).key(key::kDown).snapshot();
  keys().key(key::kDown).snapshot();  // nothing further
  // Home puts the bar on row 1, which shows CLIENT 002 by now, so Up has one copy left to scroll
  // back to.
  keys().key(key::kHome).key(key::kUp).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(rows_of(shots[0]), numbered_range("CLIENT", 1, 15));
  EXPECT_EQ(rows_of(shots[1]), numbered_range("CLIENT", 2, 16));
  EXPECT_EQ(bar_of(shots[1]), 15);
  EXPECT_EQ(rows_of(shots[2]), numbered_range("CLIENT", 2, 16));
  EXPECT_EQ(rows_of(shots[3]), numbered_range("CLIENT", 1, 15));
  EXPECT_EQ(bar_of(shots[3]), 1);
}

TEST_F(ListTest, PagingMovesByAPageAndByLessNearTheEnds) {
  numbered_copies(20);
  // The page moves by the copies that are left, not by 15. From 1 to 15 with 20 copies it moves by
  // 5 and shows 6 to 20, still full. The bar stays on row 3, so it goes from CLIENT 003 to CLIENT
  // 008.
  keys().keys({key::kDown, key::kDown}).key(key::kPgDn).snapshot();  // 5 further copies only
  keys().key(key::kPgDn).snapshot();                                 // none further
  // Upward the same limit holds: 5 copies precede CLIENT 006, so the page moves back by 5.
  keys().key(key::kPgUp).snapshot();
  keys().key(key::kCtrlPgDn).snapshot();
  keys().key(key::kCtrlPgUp).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(rows_of(shots[0]), numbered_range("CLIENT", 6, 20));
  EXPECT_EQ(bar_of(shots[0]), 3) << "the bar keeps its row";
  EXPECT_EQ(rows_of(shots[1]), numbered_range("CLIENT", 6, 20));
  EXPECT_EQ(rows_of(shots[2]), numbered_range("CLIENT", 1, 15));
  EXPECT_EQ(rows_of(shots[3]), numbered_range("CLIENT", 6, 20));
  EXPECT_EQ(bar_of(shots[3]), 15) << "Ctrl-PgDn: the bar on the last copy";
  EXPECT_EQ(rows_of(shots[4]), numbered_range("CLIENT", 1, 15));
  EXPECT_EQ(bar_of(shots[4]), 1);
}

// Gives 42 copies in a known order: 20 with A, then SMITH and SMYTHE, then 20 with T. Client and
// announcer get the same name, so both lists have the same order and one set of expectations
// serves for either.
class LocatorTest : public ListTest {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 20; ++i)
      copy({.client = numbered("A", i), .needed = day(10, 1, 1991), .announcer = numbered("A", i)});
    for (const char* name : {"SMITH", "SMYTHE"})
      copy({.client = name, .needed = day(10, 1, 1991), .announcer = name});
    for (int i = 1; i <= 20; ++i)
      copy({.client = numbered("T", i), .needed = day(10, 1, 1991), .announcer = numbered("T", i)});
  }
};

// A start that is found puts the copy on row 1 with the bar on it. With nothing at or after the
// start, the last full page is shown with the bar on its last copy.
TEST_F(LocatorTest, TypingAStartPositionsOnTheFirstCopyAtOrAfterIt) {
  struct Case {
    const char* title;
    void (*list)(program::Program&);
    const char* typed;
    const char* first;  // row 1
    int bar;
    std::string barred;
  };
  // "SM" shows SMITH, SMYTHE and T 001 to T 013. Nothing follows "ZZ", so the page holds the last
  // 15 of the 42 copies, T 006 to T 020. Small letters sort after capitals, so "sm" ends there too
  // where case counts, but finds SMITH where it does not.
  const Case cases[] = {
      {"capitals in the client list", copy::COMPANYNAME, "SM", "SMITH", 1, "SMITH"},
      {"a start beyond every client: the last page", copy::COMPANYNAME, "ZZ", "T 006", 15, "T 020"},
      {"the client list compares case: lower case comes after the capitals", copy::COMPANYNAME, "sm", "T 006",
       15, "T 020"},
      {"the announcer list ignores case", copy::ANNOUNCER, "sm", "SMITH", 1, "SMITH"},
      {"SMY", copy::ANNOUNCER, "SMY", "SMYTHE", 1, "SMYTHE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    shots.clear();
    keys().type(c.typed).snapshot().key(key::kEsc);
    ASSERT_TRUE(run(c.list).returned);
    ASSERT_EQ(shots.size(), 1u);
    const Look& l = c.list == copy::ANNOUNCER ? kByAnnouncer : kByClient;
    Names rows = rows_of(shots[0], l);
    // Checked before rows is indexed below. Even at the end of the list the page has to be full.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], c.first);
    EXPECT_EQ(bar_of(shots[0], l), c.bar);
    EXPECT_EQ(rows[static_cast<std::size_t>(c.bar - 1)], c.barred);
    // The locator starts one blank after its prompt: "CLIENT->" fills columns 37 to 44,
    // "ANNOUNCER->" columns 40 to 50.
    const int locator_col = c.list == copy::ANNOUNCER ? 52 : 46;
    EXPECT_EQ(shots[0].clipped(3, locator_col, 20), c.typed);
  }
}

// The typed S characters sort after SMYTHE, so the list stands on T 001, copy 23 of 42, also after
// the Backspace. PgUp goes back 15 copies to number 8, which is A 008. The last Backspace finds
// the locator blank and must leave the page where it is.
TEST_F(LocatorTest, TheLocatorStopsAtItsLengthAndBackspaceAndOtherKeysShortenIt) {
  // 31 characters in the client list: the 31st is ignored. Backspace at length 0 does nothing.
  keys().type(std::string(31, 'S')).snapshot();
  keys().key(key::kBackspace).snapshot();
  keys().key(key::kPgUp).snapshot();  // another key: the locator is blanked, then the list pages
  keys().key(key::kBackspace).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[0].text(3, 46, 30), std::string(30, 'S'));
  EXPECT_EQ(shots[1].clipped(3, 46, 30), std::string(29, 'S'));
  EXPECT_EQ(shots[2].clipped(3, 46, 30), "");
  EXPECT_EQ(rows_of(shots[2])[0], "A 008") << "PgUp from the page that starts at T 001";
  EXPECT_EQ(shots[3].clipped(3, 46, 30), "");
  EXPECT_EQ(rows_of(shots[3])[0], "A 008");
  // The announcer locator takes 20 characters.
  shots.clear();
  keys().type(std::string(21, 'T')).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::ANNOUNCER).returned);
  // Read without clipping and one column wider than the locator, so a 21st T would show up in
  // column 72.
  EXPECT_EQ(shots[0].text(3, 52, 21), std::string(20, 'T') + " ");
}

// Paging starts from the page that the locator found. SMITH is copy 21 and T 013 copy 35, so 7
// copies are left and the page moves to copy 28, T 006. The locator must be blank again, or the
// next character would be added to the old start.
TEST_F(LocatorTest, PgDnAfterTypingBlanksTheLocatorAndPages) {
  keys().type("SM").key(key::kPgDn).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].clipped(3, 46, 30), "");
  EXPECT_EQ(rows_of(shots[0])[0], "T 006") << "the page after SMITH ... T 013, cut short at the end";
}

// The products are in neither rising nor falling alphabetical order, so this sequence can only
// come out if equal keys keep the order in which the records were added.
TEST_F(ListTest, TwoCopiesWithTheSameKeyAreListedInRecordOrder) {
  copy({.client = "ACME", .product = "SECOND", .needed = day(10, 25, 1991), .announcer = "X"});
  copy({.client = "ACME", .product = "FIRST", .needed = day(10, 25, 1991), .announcer = "X"});
  copy({.client = "ACME", .product = "THIRD", .needed = day(10, 25, 1991), .announcer = "X"});
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::ANNOUNCER).returned);
  ASSERT_EQ(shots.size(), 2u);
  // The product is in column 36 of the client list and in column 58 of the announcer list. rows_of
  // makes no use of the third number.
  EXPECT_EQ(rows_of(shots[0], {36, 20, 3}), (Names{"SECOND", "FIRST", "THIRD"}));
  EXPECT_EQ(rows_of(shots[1], {58, 20, 3}), (Names{"SECOND", "FIRST", "THIRD"}));
}

TEST_F(ListTest, EscReturnsWithTheRequestCodeAsItWasAndTheRecordBufferBlank) {
  std::uint32_t r = copy({.client = "ACME", .needed = day(10, 25, 1991)});
  (void)r;
  // The form opened below works with request codes of its own, so the list has to put back the
  // value it was called with.
  p.request_code = 7;
  // Enter opens the form on the copy; Esc leaves it without writing, Esc leaves the list.
  keys().key(key::kEnter).snapshot().key(key::kEsc).key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_EQ(shots[0].clipped(6, 16, 30), "ACME");
  EXPECT_EQ(p.request_code, 7);
  EXPECT_TRUE(p.COP.CLIENT.blank());
  EXPECT_FALSE(p.ui.has_screen());
}

// One Esc has to be enough: when the form is left and the file is still empty, the list ends
// instead of opening the form again.
TEST_F(ListTest, AnEmptyFileOpensTheAddFormAtOnceAndLeavingItEndsTheList) {
  keys().snapshot().key(key::kEsc);
  Outcome out = run(copy::COMPANYNAME);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_EQ(shots[0].text(3, 44, 30), values::centre("Record will be Added", 30));
  EXPECT_EQ(copies_in(p).size(), 0u);
}

// After the delete the list is in the same state as with an empty file, so it goes on to the add
// form by itself. That takes two forms in one run, and a single Esc at the end.
TEST_F(ListTest, DeletingTheOnlyCopyOpensTheAddFormAndLeavingItEndsTheList) {
  copy({.client = "ACME", .needed = day(10, 25, 1991)});
  keys().key(key::kDel).snapshot().key(key::kEnter);  // the confirmation
  keys().snapshot().key(key::kEsc);                   // the add form
  Outcome out = run(copy::COMPANYNAME);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].text(3, 44, 30), values::centre("Press Enter to Delete", 30));
  EXPECT_EQ(shots[0].clipped(6, 16, 30), "ACME");
  EXPECT_EQ(shots[1].text(3, 44, 30), values::centre("Record will be Added", 30));
  // The add form has to start blank and not with the values of the copy just deleted.
  EXPECT_EQ(shots[1].clipped(6, 16, 30), "");
  EXPECT_EQ(copies_in(p).size(), 0u);
}

// The bar is on row 2 when CLIENT 002 goes, and CLIENT 003 moves up under it. End then goes to row
// 4, CLIENT 005; with three copies left there is no row 4, so the bar moves to row 3.
TEST_F(ListTest, ADeleteKeepsTheBarOnItsRowOrTheNewLastRow) {
  numbered_copies(5);
  keys().key(key::kDown).key(key::kDel).key(key::kEnter).snapshot();                // CLIENT 002
  keys().key(key::kEnd).key(key::kDel).key(key::kEnter).snapshot().key(key::kEsc);  // CLIENT 005
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(rows_of(shots[0]), (Names{"CLIENT 001", "CLIENT 003", "CLIENT 004", "CLIENT 005"}));
  EXPECT_EQ(bar_of(shots[0]), 2);
  EXPECT_EQ(rows_of(shots[1]), (Names{"CLIENT 001", "CLIENT 003", "CLIENT 004"}));
  EXPECT_EQ(bar_of(shots[1]), 3);
}

// The list shows a page read earlier, so a row can stand for a record that is gone. Del on such a
// row opens no form and leaves the page alone; Enter opens no form either but reads the page
// again, which drops the row.
TEST_F(ListTest, ACopyDeletedAtAnotherStationCannotBeDeletedAndEnterRebuildsThePage) {
  numbered_copies(3);
  Station other(folder.path());
  open_files(*other.p);
  // Runs when the first picture is taken, after the page with three rows was built and before the
  // keys that follow. Record 2 is CLIENT 002, the row that Down then reaches.
  at_shot[1] = [&] {
    storage::GET(other.p->COP, 2);
    storage::DELETE(other.p->COP);
    ASSERT_EQ(other.p->error_code(), 0);
  };
  keys().snapshot().key(key::kDown).key(key::kDel).snapshot();  // nothing happens
  keys().key(key::kEnter).snapshot().key(key::kEsc);            // the page is built again
  Outcome out = run(copy::COMPANYNAME);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(rows_of(shots[1]), numbered_range("CLIENT", 1, 3)) << "the rows on the screen stay";
  EXPECT_FALSE(is_form(shots[1]));
  EXPECT_EQ(rows_of(shots[2]), (Names{"CLIENT 001", "CLIENT 003"}));
  EXPECT_FALSE(is_form(shots[2]));
}

// The copies are added out of date order, and "OCT 25 B" before "OCT 25 A", so neither the record
// order nor the names give the expected list. The copy without a date sorts before the dated ones.
class NeededDateTest : public ListTest {
 protected:
  void SetUp() override {
    copy({.client = "OCT 25 B", .needed = day(10, 25, 1991)});
    copy({.client = "NOV 1", .needed = day(11, 1, 1991)});
    copy({.client = "OCT 20", .needed = day(10, 20, 1991)});
    copy({.client = "OCT 25 A", .needed = day(10, 25, 1991)});
    copy({.client = "NO DATE"});
  }
};

// With one date chosen the list has to behave as if other copies did not exist. Ctrl-PgDn stops at
// OCT 25 A instead of NOV 1, and Up from the top does not reach OCT 20.
TEST_F(NeededDateTest, AllDatesListsEveryCopyAndOneDateOnlyThoseNeededThen) {
  p.all_dates.assign("Y");
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::DATENEEDED).returned);
  p.all_dates.assign("N");
  p.last_needed_date.set(day(10, 25, 1991));
  keys().snapshot().key(key::kPgDn).key(key::kCtrlPgDn).snapshot();
  keys().key(key::kCtrlPgUp).key(key::kUp).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::DATENEEDED).returned);
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(rows_of(shots[0], kByDate), (Names{"NO DATE", "OCT 20", "OCT 25 B", "OCT 25 A", "NOV 1"}));
  EXPECT_EQ(shots[0].clipped(8, 6, 8), "10/20/91");
  // Pictures 1 to 3 belong to the second run; shots is not cleared between the two.
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(rows_of(shots[i], kByDate), (Names{"OCT 25 B", "OCT 25 A"})) << i;
  EXPECT_EQ(bar_of(shots[2], kByDate), 2);
}

// 10/26 lies between dates that are in the file. A date without copies counts as an empty list
// although the file has five records.
TEST_F(NeededDateTest, ADateOnWhichNoCopyIsNeededOpensTheAddForm) {
  p.all_dates.assign("N");
  p.last_needed_date.set(day(10, 26, 1991));
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::DATENEEDED).returned);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_EQ(shots[0].text(3, 44, 30), values::centre("Record will be Added", 30));
}

// There are 45 copies: the one without a date, 20 in September, the four of October and November,
// 20 in December. NOV 1 is number 25, so a page that starts there is still full.
TEST_F(NeededDateTest, TheLocatorTakesADateAndPositionsOnOrAfterIt) {
  p.all_dates.assign("Y");
  // Enough copies around them that the copy found is on row 1 unless it is near the end.
  for (int i = 1; i <= 20; ++i)
    copy({.client = numbered("SEPT", i), .needed = day(9, i, 1991)});
  for (int i = 1; i <= 20; ++i)
    copy({.client = numbered("DEC", i), .needed = day(12, i, 1991)});
  struct Case {
    const char* typed;
    const char* barred;  // the copy the bar is on
    int bar;
  };
  // The clock says 1991: a date without its year (or with only one digit of it) is this year's.
  const Case cases[] = {
      {"10/21/91", "OCT 25 B", 1}, {"102591", "OCT 25 B", 1}, {"11", "NOV 1", 1},
      {"10/2", "OCT 20", 1},       {"10-21", "OCT 25 B", 1},  {"10/21/9", "OCT 25 B", 1},
      {"1/1/92", "DEC 020", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shots.clear();
    keys().type(c.typed).snapshot().key(key::kEsc);
    ASSERT_TRUE(run(copy::DATENEEDED).returned);
    ASSERT_EQ(shots.size(), 1u);
    Names rows = rows_of(shots[0], kByDate);
    ASSERT_EQ(rows.size(), 15u);
    ASSERT_EQ(bar_of(shots[0], kByDate), c.bar);
    EXPECT_EQ(rows[static_cast<std::size_t>(c.bar - 1)], c.barred);
    EXPECT_EQ(shots[0].clipped(3, 66, 8), c.typed);
  }
  // A letter is no part of a date: refused with a beep.
  shots.clear();
  // The count of beeps runs on through the test, so the difference is taken. The refused x must
  // not reach the locator, which still shows "1".
  int before = beeps();
  keys().type("1x").snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::DATENEEDED).returned);
  EXPECT_EQ(beeps() - before, 1);
  EXPECT_EQ(shots[0].clipped(3, 66, 8), "1");
}

// Calls the conversion directly, without a screen or files. Separators are optional, a missing day
// becomes 1 and a missing year is the one passed in. Input without a digit gives 0, no day.
TEST(LocatorDay, TypedCharactersBecomeTheDayToSearchFor) {
  struct Case {
    const char* typed;
    int month, dd, year;  // 0: no day
  };
  // Without separators two digits are taken at a time, so "123" is December 3. Values out of range
  // move to the nearest valid one: month 13 to 12, month 0 to 1, February 30 to the 28th, or the
  // 29th in 1992. Year 05 is read as 2005 but 45 as 1945.
  const Case cases[] = {
      {"", 0, 0, 0},
      {"/", 0, 0, 0},
      {"1", 1, 1, 1991},
      {"12", 12, 1, 1991},
      {"123", 12, 3, 1991},
      {"1231", 12, 31, 1991},
      {"123190", 12, 31, 1990},
      {"3/5", 3, 5, 1991},
      {"3/5/", 3, 5, 1991},
      {"3/5/0", 3, 5, 1991},
      {"3/5/05", 3, 5, 2005},
      {"3.5.45", 3, 5, 1945},
      {"13", 12, 1, 1991},
      {"0", 1, 1, 1991},
      {"2/30/91", 2, 28, 1991},
      {"2/31/92", 2, 29, 1992},
      {"00/00/00", 1, 1, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::int32_t expected = c.month == 0 ? 0 : day(c.month, c.dd, c.year);
    EXPECT_EQ(copy::locator_day(c.typed, 1991, values::two_digit_year_base(1991)), expected);
  }
}

// "CLIENT 010A" sorts between CLIENT 010 and CLIENT 011. The page starts at the new copy and goes
// on to CLIENT 024, which makes 15 rows, so the copy is on row 1 although it is the last record in
// the file.
TEST_F(ListTest, AfterAnAddThePageShowsTheNewCopyWithTheBarOnIt) {
  numbered_copies(30);
  products({"COLA"});
  // Ins, the client, the product chosen, the needed date typed, the other fields passed with Ctrl-Enter
  // (blank names open their lists: the first name is chosen), the text saved.
  writers({"ADAMS"});
  announcers({"ANNE"});
  salespeople({"SAL"});
  keys().key(key::kIns).type("CLIENT 010A").key(key::kEnter).key(key::kEnter);  // the product
  keys().key(key::kCtrlEnter).type("102591").key(key::kCtrlEnter);
  keys().key(key::kEnter).key(key::kEnter).key(key::kEnter);  // writer, announcer, salesperson lists
  keys().key(key::kCtrlEnter);                                // the text saved
  keys().snapshot().key(key::kEsc);
  Outcome out = run(copy::COMPANYNAME);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 1u);
  Names rows = rows_of(shots[0]);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[0], "CLIENT 010A");
  EXPECT_EQ(bar_of(shots[0]), 1);
  EXPECT_EQ(copies_in(p).size(), 31u);
}

TEST_F(ListTest, CtrlBreakWhilePagingStopsBeforeThePageIsShown) {
  numbered_copies(40);
  // These are the bytes a terminal sends for PgDn, followed at once by Ctrl-C. Sent together, the
  // break is already waiting while the page is being built.
  keys().bytes("\x1b[6~\x03");
  Outcome out = run(copy::COMPANYNAME);
  // The script has no key for the stop screen, so the run ends there and not by a return of the
  // list. The old page must still be visible: CLIENT 001 is on it, CLIENT 016 is not.
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("Ctrl-Break"), std::string::npos) << out.screen;
  EXPECT_NE(out.screen.find("CLIENT 001"), std::string::npos) << out.screen;
  EXPECT_EQ(out.screen.find("CLIENT 016"), std::string::npos) << out.screen;
  // Enter on the stop screen: the page is finished.
  keys().bytes("\x1b[6~\x03").key(key::kEnter).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COMPANYNAME).returned);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(rows_of(shots[0]), numbered_range("CLIENT", 16, 30));
}

}  // namespace
}  // namespace quillard::testing
