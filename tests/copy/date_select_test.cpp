// The needed-date selection: its window, the two required answers, and the needed-date list it shows.

#include <string>
#include <vector>

#include "copy/copy.h"
#include "fixture.h"

namespace quillard::testing {
namespace {

bool is_window(const Shot& s) {
  return s.text(9, 32, 19) == "Select Needed Dates";
}
bool is_list(const Shot& s) {
  return s.text(3, 9, 21) == "BROWSE BY DATE NEEDED";
}
// The companies of the needed-date list.
std::vector<std::string> companies(const Shot& s) {
  std::vector<std::string> out;
  for (int r = 7; r <= 21; ++r) {
    std::string c = s.clipped(r, 20, 30);
    if (!c.empty()) out.push_back(c);
  }
  return out;
}

class DateSelectTest : public CopyTest {
 protected:
  void SetUp() override {
    copy({.client = "OCT 25", .needed = day(10, 25, 1991)});
    copy({.client = "NOV 1", .needed = day(11, 1, 1991)});
    copy({.client = "OCT 20", .needed = day(10, 20, 1991)});
  }
};

TEST_F(DateSelectTest, TheWindowAsksForBothAnswersAndShowsTheListForThem) {
  keys().snapshot();                                     // 1: the window, first time: blank
  keys().key(key::kEnter).snapshot();                    // 2: a blank answer is refused
  keys().type("y").key(key::kEnter).snapshot();          // 3: upper-cased; in the date
  keys().key(key::kEnter).snapshot();                    // 4: no date is refused
  keys().type("102591").key(key::kEnter).snapshot();     // 5: the list of every copy
  keys().key(key::kEsc).snapshot();                      // 6: the window, on the date
  keys().key(key::kEsc).snapshot();                      // 7: on the answer
  keys().key(key::kEsc);                                 // back to the pull-down
  int flashes = p.ui.flashes();
  int before = beeps();
  Outcome out = run(copy::DATESELECT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 7u);
  const Shot& first = shots[0];
  EXPECT_TRUE(is_window(first));
  EXPECT_EQ(first.text(12, 29, 18), "Include All Dates?");
  EXPECT_EQ(first.text(14, 35, 5), "Date:");
  EXPECT_EQ(first.text(12, 48, 1), " ");
  EXPECT_EQ(first.text(14, 41, 8), "  /  /  ");
  EXPECT_EQ(first.attr(12, 48), 0x71) << "the answer while it is edited";
  EXPECT_EQ(first.attr(10, 30), 0x1E);
  EXPECT_EQ(first.cells.at(8, 24).ch, 0xC9);
  EXPECT_EQ(first.cells.at(17, 58).ch, 0xBC);
  EXPECT_EQ(first.attr(18, 26), 0x08) << "the shadow";
  EXPECT_EQ(first.attr(9, 60), 0x08);
  EXPECT_EQ(p.ui.flashes() - flashes, 1);
  EXPECT_GE(beeps() - before, 1);
  EXPECT_TRUE(is_window(shots[1]));
  EXPECT_EQ(shots[2].text(12, 48, 1), "Y");
  EXPECT_EQ(shots[2].attr(14, 41), 0x1F);
  EXPECT_TRUE(is_window(shots[3]));
  EXPECT_TRUE(is_list(shots[4]));
  EXPECT_EQ(companies(shots[4]), (std::vector<std::string>{"OCT 20", "OCT 25", "NOV 1"}));
  EXPECT_TRUE(is_window(shots[5]));
  EXPECT_EQ(shots[5].text(14, 41, 8), "10/25/91");
  EXPECT_TRUE(is_window(shots[6]));
  // The answers stay for the next time.
  EXPECT_EQ(p.all_dates.view(), "Y");
  EXPECT_EQ(p.last_needed_date.get(), day(10, 25, 1991));
  EXPECT_EQ(p.request_code, program::kChange);
  EXPECT_FALSE(p.ui.has_screen());
}

TEST_F(DateSelectTest, OneDateListsOnlyItsCopiesAndADateWithoutCopiesOpensTheAddForm) {
  p.last_needed_date.set(day(10, 25, 1991));                         // as the copy form left it
  keys().snapshot();                                                 // 1: the date from the copy form
  keys().type("N").key(key::kEnter).key(key::kEnter).snapshot();     // 2: the copies of 10/25/91
  keys().key(key::kEsc);
  keys().key(key::kCtrlHome).type("102691").key(key::kEnter).snapshot();  // 3: none: the add form
  keys().key(key::kEsc).snapshot();  // 4: the form left: the list ends, the window again
  keys().key(key::kCtrlEsc);
  Outcome out = run(copy::DATESELECT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[0].text(14, 41, 8), "10/25/91");
  EXPECT_EQ(companies(shots[1]), (std::vector<std::string>{"OCT 25"}));
  EXPECT_TRUE(is_form(shots[2]));
  EXPECT_EQ(shots[2].text(3, 44, 30), values::centre("Record will be Added", 30));
  EXPECT_TRUE(is_window(shots[3]));
  EXPECT_EQ(shots[3].text(14, 41, 8), "10/26/91");
  EXPECT_EQ(p.all_dates.view(), "N");
}

TEST_F(DateSelectTest, CtrlEnterShowsTheListAtOnceOrStopsAtABlankAnswer) {
  keys().key(key::kCtrlEnter).snapshot();                    // 1: the answer is blank: the pass stops there
  keys().type("Y").key(key::kCtrlEnter);                     // the date is 0: the pass stops there
  keys().snapshot().type("110191").key(key::kCtrlEnter);     // 2: in the date; then the list
  keys().snapshot().key(key::kEsc).key(key::kCtrlEsc);       // 3: the list
  Outcome out = run(copy::DATESELECT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].attr(12, 48), 0x71);
  EXPECT_TRUE(is_window(shots[1]));
  EXPECT_TRUE(is_list(shots[2]));
  EXPECT_EQ(companies(shots[2]).size(), 3u);
  EXPECT_EQ(p.last_needed_date.get(), day(11, 1, 1991));
}

}  // namespace
}  // namespace quillard::testing
