// The choice lists of the report prompts: GET_CLT, GET_NEED, GET_CLT_COOP and GET_NEED_COO as lookups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "reports/reports.h"
#include "values/picture.h"

namespace quillard::testing {
namespace {

using Rows = std::vector<std::string>;

// Where a list stands on the screen (screen rows and columns).
struct ListLook {
  int top;        // the first list row
  int value_col;  // the client or the date
  int width;      // of the value
  int bar_col;
  int mark_col;
  int title_row, title_col;
  const char* title;
};
constexpr ListLook kClientLook{9, 27, 30, 26, 25, 7, 32, "Choose Client Name"};
constexpr ListLook kDateLook{8, 62, 8, 61, 59, 6, 59, "Date Needed"};

// What a list shows in a picture.
struct ListView {
  Rows rows;    // the values of the list rows, without trailing blanks; blank rows at the end left out
  int bar = 0;  // the row of the bar, 0 when none is shown
  char up = ' ';
  char down = ' ';
};

ListView view_of(const platform::CellBuffer& pic, const ListLook& look) {
  ListView v;
  for (int i = 0; i < 12; ++i) {
    const int row = look.top + i;
    v.rows.push_back(values::clip(text_at(pic, row, look.value_col, look.width)));
    if (pic.at(row, look.bar_col).attr != 0x5F) v.bar = i + 1;
  }
  while (!v.rows.empty() && v.rows.back().empty())
    v.rows.pop_back();
  v.up = static_cast<char>(pic.at(look.top, look.mark_col).ch);
  v.down = static_cast<char>(pic.at(look.top + 11, look.mark_col).ch);
  return v;
}

constexpr char kUp = '\x18';
constexpr char kDown = '\x19';

class ChoiceListTest : public ::testing::Test {
 protected:
  // Looks up as the prompt does: the wanted values in the record buffer, an exact read by the key, the
  // request code 4; then the list.
  Outcome look_up(void (*list)(program::Program&), const std::string& client, std::int32_t needed,
                  bool by_client) {
    program::Program& p = *st.p;
    p.COP.clear();
    p.COP.CLIENT.assign(client);
    p.COP.NEEDEDBY.set(needed);
    storage::GET(p.COP, by_client ? p.COP.CLIENTKEY : p.COP.NEEDKEY);
    p.request_code = program::kLookup;
    return st.run(list);
  }

  std::string date_text(std::int32_t d) { return values::format(values::Value(d), values::kDatePicture); }

  DataFolder folder;
  ReportStation st{folder.path()};
};

TEST_F(ChoiceListTest, TheClientListShowsEveryCopyInClientAndDateOrder) {
  st.add({.client = "BETA", .needed = day(3, 1, 2024)});
  st.add({.client = "ACME", .needed = day(3, 19, 2024)});
  const std::uint32_t first_acme = st.add({.client = "ACME", .needed = day(3, 12, 2024)});
  st.add({.client = "ACME", .needed = day(3, 12, 2024)});
  for (int i = 10; i < 20; ++i)
    st.add({.client = "CLIENT " + std::to_string(i), .needed = day(3, 1, 2024)});
  // Blank: the list starts at the first copy. F1 on the first page, PgDn (two rows further), then Enter.
  st.console.key(key::kF1).keys({key::kPgDn, key::kF1}).key(key::kEnter);
  ASSERT_TRUE(look_up(reports::GET_CLT, "", 0, true).returned);
  ASSERT_EQ(st.pictures.size(), 2u);
  EXPECT_EQ(text_at(st.picture(0), kClientLook.title_row, kClientLook.title_col, 18), kClientLook.title);
  EXPECT_EQ(st.help_windows[0], "GET_CLT");
  EXPECT_EQ(st.picture(0).at(6, 23).attr, 0x5E) << "the frame";
  EXPECT_EQ(st.picture(0).at(7, 59).attr, 0x08) << "the shadow";
  ListView first = view_of(st.picture(0), kClientLook);
  EXPECT_EQ(first.rows, (Rows{"ACME", "ACME", "ACME", "BETA", "CLIENT 10", "CLIENT 11", "CLIENT 12",
                              "CLIENT 13", "CLIENT 14", "CLIENT 15", "CLIENT 16", "CLIENT 17"}));
  EXPECT_EQ(first.bar, 1);
  EXPECT_EQ(first.up, ' ');
  EXPECT_EQ(first.down, kDown);
  ListView next = view_of(st.picture(1), kClientLook);
  EXPECT_EQ(next.rows.front(), "ACME") << "a page-down near the end scrolls by fewer rows";
  EXPECT_EQ(next.rows.back(), "CLIENT 19");
  EXPECT_EQ(next.bar, 1);
  EXPECT_EQ(next.up, kUp);
  EXPECT_EQ(next.down, ' ');
  // Enter on row 1 of that page (the third ACME copy by date and record: 3/19): it is the answer.
  EXPECT_EQ(st.p->request_code, program::kDone);
  EXPECT_EQ(st.p->COP.CLIENT.clipped(), "ACME");
  EXPECT_EQ(st.p->COP.NEEDEDBY.get(), day(3, 19, 2024));
  EXPECT_NE(storage::POINTER(st.p->COP), first_acme);
}

TEST_F(ChoiceListTest, TheDateListShowsTheLastClientsCopiesInDateOrder) {
  // ACME's copies every other day from 1 January 2000, BETA's on the days between.
  const std::int32_t first = day(1, 1, 2000);
  for (int i = 15; i >= 0; --i) {
    st.add({.client = "ACME", .needed = first + 2 * i});
    st.add({.client = "BETA", .needed = first + 2 * i + 1});
  }
  st.p->last_client.assign("ACME");
  // Wanted: a day that only BETA has. The page starts at ACME's next copy after it, with the bar there.
  st.console.key(key::kF1).keys({key::kUp, key::kF1}).key(key::kEnter);
  ASSERT_TRUE(look_up(reports::GET_NEED, "", first + 5, false).returned);
  ASSERT_EQ(st.pictures.size(), 2u);
  EXPECT_EQ(text_at(st.picture(0), kDateLook.title_row, kDateLook.title_col, 11), kDateLook.title);
  EXPECT_EQ(st.help_windows[0], "GET_CLT");
  Rows want;
  for (int i = 3; i < 15; ++i)
    want.push_back(date_text(first + 2 * i));
  const ListView at = view_of(st.picture(0), kDateLook);
  EXPECT_EQ(at.rows, want);
  EXPECT_EQ(at.rows.front(), " 1/07/00");
  EXPECT_EQ(at.bar, 1);
  EXPECT_EQ(at.up, kUp);
  EXPECT_EQ(at.down, kDown);
  // Up on row 1 scrolls the client's copy before it in.
  const ListView scrolled = view_of(st.picture(1), kDateLook);
  EXPECT_EQ(scrolled.rows.front(), " 1/05/00");
  EXPECT_EQ(scrolled.bar, 1);
  EXPECT_EQ(st.p->request_code, program::kDone);
  EXPECT_EQ(st.p->COP.NEEDEDBY.get(), first + 4);
  EXPECT_EQ(st.p->COP.CLIENT.clipped(), "ACME");
}

TEST_F(ChoiceListTest, TheCoopListsShowOnlyCoopCopies) {
  st.add({.client = "ACME", .needed = day(3, 12, 2024), .coop = "Y"});
  st.add({.client = "ACME", .needed = day(3, 13, 2024), .coop = "N"});
  st.add({.client = "BETA", .needed = day(3, 14, 2024), .coop = "N"});
  st.add({.client = "CHARLIE", .needed = day(3, 15, 2024), .coop = "Y"});
  st.add({.client = "ACME", .needed = day(3, 16, 2024), .coop = "Y"});
  st.p->last_client.assign("ACME");
  struct Case {
    void (*list)(program::Program&);
    bool by_client;
    const ListLook* look;
    Rows rows;
  };
  const Case cases[] = {
      {reports::GET_CLT, true, &kClientLook, {"ACME", "ACME", "ACME", "BETA", "CHARLIE"}},
      {reports::GET_CLT_COOP, true, &kClientLook, {"ACME", "ACME", "CHARLIE"}},
      {reports::GET_NEED, false, &kDateLook, {" 3/12/24", " 3/13/24", " 3/16/24"}},
      {reports::GET_NEED_COO, false, &kDateLook, {" 3/12/24", " 3/16/24"}},
  };
  for (const Case& c : cases) {
    st.pictures.clear();
    st.console.snapshot().key(key::kEsc);
    ASSERT_TRUE(look_up(c.list, "", 0, c.by_client).returned);
    ASSERT_EQ(st.pictures.size(), 1u);
    EXPECT_EQ(view_of(st.picture(0), *c.look).rows, c.rows);
    EXPECT_EQ(st.p->request_code, program::kLookup) << "Esc: nothing chosen";
  }
}

TEST_F(ChoiceListTest, TypingInsDelAndCtrlEnterDoNothingAndCtrlEscLeaves) {
  for (const char* client : {"ACME", "BETA", "CHARLIE"})
    st.add({.client = client, .needed = day(3, 12, 2024)});
  st.console.keys({key::kDown, kSnapshot})
      .keys({'B', 'x', key::kBackspace, key::kIns, key::kDel, key::kCtrlEnter, kSnapshot})
      .key(key::kCtrlEsc);
  ASSERT_TRUE(look_up(reports::GET_CLT, "", 0, true).returned);
  ASSERT_EQ(st.pictures.size(), 2u);
  const ListView before = view_of(st.picture(0), kClientLook);
  const ListView after = view_of(st.picture(1), kClientLook);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.bar, 2) << "the bar stays on BETA";
  EXPECT_EQ(st.p->request_code, program::kLookup);
  EXPECT_EQ(storage::RECORDS(st.p->COP), 3u);
}

TEST_F(ChoiceListTest, DownOnTheLastRowScrollsByOneAndTheMarksFollow) {
  for (int i = 10; i < 23; ++i)
    st.add({.client = "CLIENT " + std::to_string(i), .needed = day(3, 12, 2024)});
  st.console.keys({key::kEnd, kSnapshot})
      .keys({key::kDown, kSnapshot})
      .keys({key::kDown, kSnapshot})
      .key(key::kEsc);
  ASSERT_TRUE(look_up(reports::GET_CLT, "", 0, true).returned);
  ASSERT_EQ(st.pictures.size(), 3u);
  EXPECT_EQ(view_of(st.picture(0), kClientLook).down, kDown);
  const ListView scrolled = view_of(st.picture(1), kClientLook);
  EXPECT_EQ(scrolled.rows.front(), "CLIENT 11");
  EXPECT_EQ(scrolled.rows.back(), "CLIENT 22");
  EXPECT_EQ(scrolled.bar, 12);
  EXPECT_EQ(scrolled.up, kUp);
  EXPECT_EQ(scrolled.down, ' ');
  EXPECT_EQ(view_of(st.picture(2), kClientLook).rows, scrolled.rows) << "nothing further down";
}

TEST_F(ChoiceListTest, ListsWithNoCopyToShowEndAtOnce) {
  // An empty copy file, and a client without co-op copies: no key is read.
  struct Case {
    void (*list)(program::Program&);
    bool by_client;
    bool add_plain_copy;
  };
  const Case cases[] = {{reports::GET_CLT, true, false},
                        {reports::GET_NEED, false, false},
                        {reports::GET_CLT_COOP, true, true},
                        {reports::GET_NEED_COO, false, true}};
  for (const Case& c : cases) {
    if (c.add_plain_copy) st.add({.client = "ACME", .needed = day(3, 12, 2024), .coop = "N"});
    st.p->last_client.assign("ACME");
    const Outcome out = look_up(c.list, "ACME", day(3, 12, 2024), c.by_client);
    ASSERT_TRUE(out.returned) << out.screen;
    EXPECT_EQ(st.p->request_code, program::kLookup);
  }
}

TEST_F(ChoiceListTest, APageOfBlankClientsEndsTheListInsteadOfGoingRoundWithoutEnd) {
  // Copies without a client but with a date are in the client key; the bar cannot stand on their rows.
  st.add({.client = "", .needed = day(3, 12, 2024)});
  st.add({.client = "", .needed = day(3, 13, 2024)});
  const Outcome out = look_up(reports::GET_CLT, "", 0, true);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(st.p->request_code, program::kLookup);
}

TEST_F(ChoiceListTest, EnterOnACopyDeletedMeanwhileStillAnswersWithTheRowsValues) {
  st.add({.client = "ACME", .needed = day(3, 12, 2024)});
  const std::uint32_t beta = st.add({.client = "BETA", .needed = day(3, 13, 2024)});
  // Another station deletes BETA while the list shows it.
  st.on_snapshot = [&] {
    ReportStation other(folder.path());
    storage::GET(other.p->COP, beta);
    storage::DELETE(other.p->COP);
    ASSERT_EQ(other.p->error_code(), 0);
  };
  st.console.keys({key::kDown, kSnapshot}).key(key::kEnter);
  ASSERT_TRUE(look_up(reports::GET_CLT, "", 0, true).returned);
  EXPECT_EQ(st.p->request_code, program::kDone);
  EXPECT_EQ(st.p->COP.CLIENT.clipped(), "BETA");
  EXPECT_EQ(st.p->COP.NEEDEDBY.get(), day(3, 13, 2024));
}

}  // namespace
}  // namespace quillard::testing
