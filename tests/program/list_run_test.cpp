// The list cycle over a small list of copies by client: an empty list adds through its form at once or ends,
// the locator collects a burst of typing into one search and keeps its text when the bar is entered again,
// a lookup chooses with Enter, and after a delete the bar keeps its row or stays within a shorter page.

#include "program/list_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client_rows.h"
#include "copy_records.h"
#include "platform/keys.h"
#include "program/page_table.h"
#include "program_harness.h"
#include "screen/screen_def.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/text.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;

constexpr int kRows = 4;        // the page rows
constexpr int kListTop = 3;     // the screen row of list row 1
constexpr int kBarCol = 3;      // the first column of the bar
constexpr int kClientCol = 4;   // the client a row shows
constexpr int kLocatorRow = 1;  // the locator field
constexpr int kLocatorCol = 10;
constexpr int kLocatorLength = 10;
constexpr std::uint8_t kWindow = 0x1F;

// Element ids.
constexpr int kLocator = 1;
constexpr int kUpMark = 2;
constexpr int kDownMark = 3;
constexpr int kClient = 4;

// The form of the list: adds a copy of the last client, changes the copy in the record buffer to it, or
// deletes that copy. With no last client it writes nothing.
void client_form(program::Program& p) {
  if (p.last_client.blank()) return;
  switch (p.request_code) {
    case program::kAdd:
      p.COP.CLIENT = p.last_client;
      storage::ADD(p.COP);
      break;
    case program::kChange:
      p.COP.CLIENT = p.last_client;
      storage::PUT(p.COP);
      break;
    case program::kDelete:
      storage::DELETE(p.COP);
      break;
    default:
      return;
  }
  if (p.error_code() == 0) p.request_code = program::kDone;
}

// The copies by COP:CLIENTKEY, kRows at a time, with a locator that refuses '*'.
class ClientList final : private ClientRows, private program::ListSteps {
 public:
  ClientList(program::Program& p, const program::ListMode& mode)
      : ClientRows(p),
        mode_(mode),
        page_(p, p.COP.CLIENTKEY,
              {.page_rows = kRows,
               .bar_field = program::kListBar,
               .bar_width = 32,
               .up_mark = kUpMark,
               .down_mark = kDownMark},
              *this),
        screen_(declare()) {}

  void run() { program::ListRun<ClientRow>(p_, page_, *this, mode_).run(screen_); }

 private:
  screen::ScreenDef declare() {
    using namespace screen;
    std::vector<Element> e;
    e.push_back(StringField{.row = kLocatorRow, .col = kLocatorCol, .width = kLocatorLength, .id = kLocator});
    e.push_back(DisplayField{.row = kListTop,
                             .col = 1,
                             .var = page_.up_mark(),
                             .picture = &values::kStringPicture<1>,
                             .id = kUpMark});
    e.push_back(DisplayField{.row = kListTop + kRows - 1,
                             .col = 1,
                             .var = page_.down_mark(),
                             .picture = &values::kStringPicture<1>,
                             .id = kDownMark});
    e.push_back(Control{});
    e.push_back(Control{});
    e.push_back(Repeat{.down = kRows, .row_step = 1, .index = page_.bar_row_var(), .members = 2});
    e.push_back(DisplayField{.row = kListTop,
                             .col = kClientCol,
                             .var = shown_,
                             .picture = &values::kStringPicture<30>,
                             .id = kClient});
    e.push_back(Bar{.row = kListTop,
                    .col = kBarCol,
                    .var = page_.bar_row_var(),
                    .width = 32,
                    .back = field(program::kListControl)});
    return ScreenDef{.colour = kWindow, .elements = std::move(e)};
  }

  void show(const ClientRow& row) override {
    shown_ = row.client;
    p_.ui.display_element(kClient);
  }
  void copy_locator(std::string_view typed) override { p_.COP.CLIENT.assign(typed); }
  bool locator_takes(int code) const override { return code != '*'; }

  const program::ListMode mode_;
  program::PageTable<ClientRow> page_;
  values::String<30> shown_;
  const screen::ScreenDef screen_;
};

// What the list shows at one moment.
struct View {
  std::vector<std::string> clients;  // blank rows at the end left out
  int bar = 0;                       // the list row of the bar; 0: none
  std::string locator;
  int cursor_col = 0;
  std::uint64_t fs_calls = 0;
};

constexpr program::ListMode kMaintenance{.form = client_form,
                                         .locator = {.id = kLocator,
                                                     .length = kLocatorLength,
                                                     .row = kLocatorRow - kListTop,
                                                     .col = kLocatorCol - kBarCol}};

class ListRunTest : public ::testing::Test {
 protected:
  ListRunTest() {
    open_shared(p.COP);
    // F1 takes a snapshot of the list.
    p.ui.set_default_help("TESTHELP");
    p.ui.set_help_hook([this](std::string_view) { views.push_back(view()); });
  }

  // Copies of "CLIENT 01" ...; records[i - 1] is the record of CLIENT i.
  void copies(int count) { add_clients(p, count, records); }

  View view() const {
    View v;
    const platform::HeadlessConsole& c = station.console;
    for (int r = 0; r < kRows; ++r) {
      v.clients.push_back(values::clip(c.text(kListTop + r, kClientCol, 30)));
      if (c.attr(kListTop + r, kBarCol) != kWindow) v.bar = r + 1;
    }
    while (!v.clients.empty() && v.clients.back().empty())
      v.clients.pop_back();
    v.locator = values::clip(c.text(kLocatorRow, kLocatorCol, kLocatorLength));
    v.cursor_col = c.cursor().col;
    v.fs_calls = station.fs.calls();
    return v;
  }

  bool run(const program::ListMode& mode) {
    return station.run([&](program::Program& prog) { ClientList(prog, mode).run(); }).returned;
  }

  platform::HeadlessConsole& keys() { return station.console; }

  DataFolder folder;
  Station station{folder.path()};
  program::Program& p = *station.p;
  std::vector<std::uint32_t> records;
  std::vector<View> views;
};

TEST_F(ListRunTest, AnEmptyListAddsThroughItsFormAtOnceOrEnds) {
  struct Case {
    const char* title;
    bool form;
    const char* added;  // the client the form adds; empty: it adds nothing
    bool goes_on;
  };
  const Case cases[] = {
      {"the form adds a copy: the list shows it", true, "NEW CLIENT", true},
      {"the form adds nothing: the list ends", true, "", false},
      {"no form: the list ends at once", false, "NEW CLIENT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DataFolder own;
    Station s(own.path());
    s.p->ui.set_default_help("TESTHELP");
    open_shared(s.p->COP);
    std::vector<std::string> shown;
    s.p->ui.set_help_hook(
        [&](std::string_view) { shown.push_back(values::clip(s.console.text(kListTop, kClientCol, 30))); });
    s.p->last_client.assign(c.added);
    s.p->request_code = program::kChange;  // as at entry, whatever the form did
    program::ListMode mode = kMaintenance;
    if (!c.form) mode.form = nullptr;
    if (c.goes_on) s.console.key(key::kF1).key(key::kEsc);
    ASSERT_TRUE(s.run([&](program::Program& prog) { ClientList(prog, mode).run(); }).returned);
    EXPECT_EQ(shown, c.goes_on ? std::vector<std::string>{c.added} : std::vector<std::string>{});
    EXPECT_EQ(storage::RECORDS(s.p->COP), c.goes_on ? 1u : 0u);
    EXPECT_EQ(s.p->request_code, program::kChange);
    EXPECT_FALSE(s.p->ui.has_screen());
  }
}

TEST_F(ListRunTest, TheLocatorCollectsABurstIntoOneSearch) {
  copies(10);
  // The same start typed as one burst, and one key at a time.
  keys().key(key::kF1).type("CLIENT 06").key(key::kF1).key(key::kPgUp).key(key::kF1);
  for (char ch : std::string("CLIENT 06"))
    keys().key(static_cast<unsigned char>(ch));
  keys().key(key::kF1).key(key::kEsc);
  ASSERT_TRUE(run(kMaintenance));
  ASSERT_EQ(views.size(), 4u);
  const std::vector<std::string> page{client_name(6), client_name(7), client_name(8), client_name(9)};
  for (std::size_t i : {1u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(views[i].clients, page);
    EXPECT_EQ(views[i].bar, 1);
    EXPECT_EQ(views[i].locator, "CLIENT 06");
    EXPECT_EQ(views[i].cursor_col, kLocatorCol + 9);
  }
  EXPECT_TRUE(views[2].locator.empty()) << "PgUp blanks the locator";
  // One search against nine.
  EXPECT_LT(4 * (views[1].fs_calls - views[0].fs_calls), views[3].fs_calls - views[2].fs_calls);
}

TEST_F(ListRunTest, TheLocatorRefusesWhatItDoesNotTakeAndKeepsItsTextWhenTheBarIsEnteredAgain) {
  copies(10);
  // '*' is refused; Shift-Tab on row 1 goes back to the second control, which leads on to the bar with the
  // length 0: Backspace then keeps the text, and a character starts it again.
  keys().type("CLIENT 0").key('*').key(key::kF1);
  keys().key(key::kShiftTab).key(key::kBackspace).key(key::kF1).key('C').key(key::kF1).key(key::kEsc);
  ASSERT_TRUE(run(kMaintenance));
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(station.console.beeps(), 1);
  EXPECT_EQ(views[0].locator, "CLIENT 0");
  EXPECT_EQ(views[0].clients.front(), client_name(1));
  EXPECT_EQ(views[1].locator, "CLIENT 0");
  EXPECT_EQ(views[1].cursor_col, kLocatorCol);
  EXPECT_EQ(views[2].locator, "C");
  EXPECT_EQ(views[2].cursor_col, kLocatorCol + 1);
}

TEST_F(ListRunTest, ALookupChoosesWithEnterAndAListToLookAtDoesNot) {
  struct Case {
    const char* title;
    std::int16_t request;
    std::vector<int> keys;
    std::int16_t request_after;
  };
  const Case cases[] = {
      {"Enter chooses", program::kLookup, {key::kDown, key::kEnter}, program::kDone},
      {"Esc leaves the request code", program::kLookup, {key::kDown, key::kEsc}, program::kLookup},
      {"Enter does nothing outside a lookup",
       program::kChange,
       {key::kDown, key::kEnter, key::kEsc},
       program::kChange},
  };
  copies(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    storage::GET(p.COP, records[2]);  // the caller's current copy: the page starts there in a lookup
    p.request_code = c.request;
    for (int k : c.keys)
      keys().key(k);
    ASSERT_TRUE(run({.lookups = true}));
    EXPECT_EQ(p.request_code, c.request_after);
    if (c.request_after == program::kDone) {
      EXPECT_EQ(storage::POINTER(p.COP), records[3]);
      EXPECT_EQ(p.COP.CLIENT.clipped(), client_name(4));
    }
  }
}

TEST_F(ListRunTest, AfterADeleteTheBarKeepsItsRowOrStaysWithinAShorterPage) {
  struct Case {
    const char* title;
    bool within_page;
    int bar;
  };
  const Case cases[] = {{"the row kept, now blank: the bar passes on to row 1", false, 1},
                        {"within the page", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    records.clear();
    views.clear();
    copies(3);
    p.last_client.assign("ANY");
    program::ListMode mode = kMaintenance;
    mode.bar_within_page = c.within_page;
    keys().key(key::kEnd).key(key::kDel).key(key::kF1).key(key::kEsc);
    ASSERT_TRUE(run(mode));
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].clients, (std::vector<std::string>{client_name(1), client_name(2)}));
    EXPECT_EQ(views[0].bar, c.bar);
    // Empty the file for the next case.
    for (std::uint32_t r : records) {
      storage::GET(p.COP, r);
      if (p.error_code() == 0) storage::DELETE(p.COP);
    }
  }
}

}  // namespace
}  // namespace quillard::testing
