// The page table over copies in client order: the movements walk the page through the key order, a list
// takes only its own copies and stops reading beyond its range, a row deleted meanwhile at the edge of the
// page does not hide its neighbour, a page is found around a record or a typed start, and the ends check
// keeps the record buffer and, once, a lookup's current record.

#include "program/page_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client_rows.h"
#include "copy_records.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "screen/screen_def.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/text.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;
using program::Listed;

constexpr int kRows = 4;       // the page rows
constexpr int kListTop = 3;    // the screen row of list row 1
constexpr int kMarkCol = 1;    // the scroll marks
constexpr int kClientCol = 4;  // the client a row shows
constexpr char kUp = '\x18';
constexpr char kDown = '\x19';

// Element ids.
constexpr int kUpMark = 1;
constexpr int kDownMark = 2;
constexpr int kClient = 3;

// The copies by COP:CLIENTKEY, kRows at a time, in a window at the top left of the screen. The filter, when
// given, decides by the number in the client's name which copies the list takes.
class ClientList final : public ClientRows {
 public:
  using Filter = std::function<Listed(int number, bool forward)>;

  explicit ClientList(program::Program& p, Filter filter = {})
      : ClientRows(p),
        page(
            p, p.COP.CLIENTKEY,
            {.page_rows = kRows, .bar_field = 1, .bar_width = 32, .up_mark = kUpMark, .down_mark = kDownMark},
            *this),
        filter_(std::move(filter)),
        screen_(declare()),
        window_(p.ui.open(screen_)) {}

  program::PageTable<ClientRow> page;

 private:
  screen::ScreenDef declare() {
    using namespace screen;
    std::vector<Element> e;
    e.push_back(DisplayField{.row = kListTop,
                             .col = kMarkCol,
                             .var = page.up_mark(),
                             .picture = &values::kStringPicture<1>,
                             .id = kUpMark});
    e.push_back(DisplayField{.row = kListTop + kRows - 1,
                             .col = kMarkCol,
                             .var = page.down_mark(),
                             .picture = &values::kStringPicture<1>,
                             .id = kDownMark});
    e.push_back(Repeat{.down = kRows, .row_step = 1, .index = page.bar_row_var(), .members = 2});
    e.push_back(DisplayField{.row = kListTop,
                             .col = kClientCol,
                             .var = shown_,
                             .picture = &values::kStringPicture<30>,
                             .id = kClient});
    e.push_back(Bar{.row = kListTop, .col = kClientCol - 1, .var = page.bar_row_var(), .width = 32});
    return ScreenDef{.rows = 10, .cols = 40, .row = 1, .col = 1, .colour = 0x1F, .elements = std::move(e)};
  }

  Listed listed(bool forward) const override {
    if (!filter_) return Listed::kYes;
    return filter_(std::stoi(std::string(p_.COP.CLIENT.view().substr(7, 2))), forward);
  }
  void show(const ClientRow& row) override {
    shown_ = row.client;
    p_.ui.display_element(kClient);
  }

  Filter filter_;
  values::String<30> shown_;
  const screen::ScreenDef screen_;
  screen::OpenScreen window_;
};

class PageTableTest : public ::testing::Test {
 protected:
  PageTableTest() { open_shared(p.COP); }

  // Copies of "CLIENT 01" ... with the texts "TEXT 1" ...; records[i - 1] is the record of CLIENT i.
  void copies(int count) { add_clients(p, count, records); }

  // The clients the list rows show, as numbers; blank rows at the end left out.
  std::vector<int> shown() const {
    std::vector<int> out;
    for (int r = 0; r < kRows; ++r) {
      std::string text = values::clip(station.console.text(kListTop + r, kClientCol, 30));
      if (!text.empty()) out.push_back(std::stoi(text.substr(7)));
    }
    return out;
  }
  char mark(int row) const { return static_cast<char>(station.console.ch(kListTop + row - 1, kMarkCol)); }

  // The top of a list's cycle: the ends check when the count changed, then the marks.
  static void marks(ClientList& list) {
    if (list.page.records_changed()) list.page.ends_check();
    list.page.show_marks();
  }

  DataFolder folder;
  Station station{folder.path()};
  program::Program& p = *station.p;
  std::vector<std::uint32_t> records;
};

TEST_F(PageTableTest, TheMovementsWalkThePageThroughTheKeyOrder) {
  copies(10);
  ClientList list(p);
  list.page.start(false);
  marks(list);
  EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list.page.bar_row(), 1u);
  EXPECT_EQ(mark(1), ' ');
  EXPECT_EQ(mark(kRows), kDown);

  struct Step {
    const char* title;
    int code;
    std::size_t bar;  // the bar row the key comes from; 0: where it stands
    std::vector<int> rows;
    std::size_t bar_after;
    char up;
    char down;
  };
  const Step steps[] = {
      {"PgDn", key::kPgDn, 0, {5, 6, 7, 8}, 1, kUp, kDown},
      {"PgDn near the end moves by fewer rows", key::kPgDn, 0, {7, 8, 9, 10}, 1, kUp, ' '},
      {"PgDn at the end", key::kPgDn, 0, {7, 8, 9, 10}, 1, kUp, ' '},
      {"PgUp", key::kPgUp, 0, {3, 4, 5, 6}, 1, kUp, kDown},
      {"Ctrl-PgUp", key::kCtrlPgUp, 3, {1, 2, 3, 4}, 1, ' ', kDown},
      {"Up on row 1 of the first page", key::kUp, 1, {1, 2, 3, 4}, 1, ' ', kDown},
      {"Down on the last row", key::kDown, kRows, {2, 3, 4, 5}, kRows, kUp, kDown},
      {"Ctrl-PgDn", key::kCtrlPgDn, 1, {7, 8, 9, 10}, kRows, kUp, ' '},
      {"Down on the last row of the last page", key::kDown, kRows, {7, 8, 9, 10}, kRows, kUp, ' '},
      {"Up on row 1", key::kUp, 1, {6, 7, 8, 9}, 1, kUp, kDown},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.title);
    if (s.bar != 0) list.page.set_bar_row(s.bar);
    EXPECT_TRUE(list.page.move(s.code));
    marks(list);
    EXPECT_EQ(shown(), s.rows);
    EXPECT_EQ(list.page.bar_row(), s.bar_after);
    EXPECT_EQ(mark(1), s.up);
    EXPECT_EQ(mark(kRows), s.down);
  }
  EXPECT_FALSE(list.page.move(key::kEnter));
}

TEST_F(PageTableTest, AListTakesOnlyItsCopiesAndStopsReadingBeyondItsRange) {
  copies(20);
  // The odd numbers from 3 to 15: the even ones are passed over, and the reading stops beyond the range.
  ClientList list(p, [](int n, bool forward) {
    if (forward ? n > 15 : n < 3) return Listed::kBeyond;
    return n % 2 == 1 && n >= 3 && n <= 15 ? Listed::kYes : Listed::kNo;
  });
  list.page.start(false);
  marks(list);
  EXPECT_EQ(shown(), (std::vector<int>{3, 5, 7, 9}));
  EXPECT_EQ(mark(1), ' ');
  EXPECT_EQ(mark(kRows), kDown);

  list.page.move(key::kCtrlPgDn);
  marks(list);
  EXPECT_EQ(shown(), (std::vector<int>{9, 11, 13, 15}));
  EXPECT_EQ(mark(1), kUp);
  EXPECT_EQ(mark(kRows), ' ');

  list.page.move(key::kPgDn);
  EXPECT_EQ(shown(), (std::vector<int>{9, 11, 13, 15}));
  EXPECT_EQ(storage::POINTER(p.COP), records[16 - 1]) << "the last copy read is the first beyond the range";

  list.page.move(key::kPgUp);
  EXPECT_EQ(shown(), (std::vector<int>{3, 5, 7, 9}));
  EXPECT_EQ(storage::POINTER(p.COP), records[2 - 1]) << "the last copy read is the first before the range";
}

TEST_F(PageTableTest, ARowDeletedMeanwhileAtTheEdgeOfThePageDoesNotHideItsNeighbour) {
  copies(10);
  Station other(folder.path());
  open_shared(other.p->COP);
  auto delete_at_other = [&](int n) {
    storage::GET(other.p->COP, records[static_cast<std::size_t>(n - 1)]);
    storage::DELETE(other.p->COP);
    ASSERT_EQ(other.p->error_code(), 0);
  };
  ClientList list(p);
  list.page.start(false);

  delete_at_other(4);  // the last row
  list.page.set_bar_row(kRows);
  list.page.move(key::kDown);
  EXPECT_EQ(shown(), (std::vector<int>{2, 3, 4, 5}));

  list.page.move(key::kPgDn);
  EXPECT_EQ(shown(), (std::vector<int>{6, 7, 8, 9}));
  delete_at_other(6);  // the first row
  list.page.set_bar_row(1);
  list.page.move(key::kUp);
  EXPECT_EQ(shown(), (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(PageTableTest, APageIsFoundAroundARecordOrATypedStart) {
  struct Case {
    const char* title;
    std::string typed;  // in the record buffer
    int target;         // the copy to find, read into the record buffer; 0: none
    bool locate;        // a typed start (else: find record)
    std::vector<int> rows;
    std::size_t bar;
  };
  const Case cases[] = {
      {"a record", "", 5, false, {5, 6, 7, 8}, 1},
      {"a record near the end: the last page", "", 9, false, {7, 8, 9, 10}, 3},
      {"no record: the first at or after the key value", "CLIENT 03", 0, false, {3, 4, 5, 6}, 1},
      {"a typed start", "CLIENT 055", 0, true, {6, 7, 8, 9}, 1},
      {"a typed start beyond the last copy", "D", 0, true, {7, 8, 9, 10}, kRows},
  };
  copies(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ClientList list(p);
    list.page.start(false);
    // What the lists have in the record buffer: the record read (after a form), or the typed start.
    if (c.target != 0) {
      storage::GET(p.COP, records[static_cast<std::size_t>(c.target - 1)]);
    } else {
      p.COP.clear();
      p.COP.CLIENT.assign(c.typed);
    }
    if (c.locate) {
      list.page.locate();
    } else {
      list.page.find_record(c.target == 0 ? 0 : records[static_cast<std::size_t>(c.target - 1)]);
    }
    EXPECT_EQ(shown(), c.rows);
    EXPECT_EQ(list.page.bar_row(), c.bar);
    EXPECT_TRUE(p.COP.CLIENT.blank()) << "a page display blanks the record buffer";
  }
}

TEST_F(PageTableTest, TheEndsCheckKeepsTheRecordBufferAndOnceALookupsCurrentRecord) {
  copies(6);
  storage::GET(p.COP, records[2]);
  ClientList list(p);
  list.page.start(true);  // a lookup: the page of the current record
  EXPECT_EQ(shown(), (std::vector<int>{3, 4, 5, 6}));

  // The first run puts the current record back, and no later run does; the record buffer, with the text, is
  // always kept.
  storage::GET(p.COP, records[1]);
  p.COP.CLIENT.assign("TYPED");
  p.COP.MEMO.assign("typed text");
  list.page.ends_check();
  EXPECT_EQ(storage::POINTER(p.COP), records[1]);
  EXPECT_EQ(p.COP.CLIENT.clipped(), "TYPED");
  EXPECT_EQ(p.COP.MEMO.clipped(), "typed text");

  storage::GET(p.COP, records[3]);
  list.page.ends_check();
  EXPECT_EQ(storage::POINTER(p.COP), records[5]) << "the last copy, read by the check";
  EXPECT_EQ(p.COP.CLIENT.clipped(), client_name(4));

  EXPECT_FALSE(list.page.records_changed());
  list.page.show_marks();
  EXPECT_EQ(mark(1), kUp);
  EXPECT_EQ(mark(kRows), ' ');
}

}  // namespace
}  // namespace quillard::testing
