#include "reports/choice_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "program/list_run.h"
#include "program/page_table.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::reports {

namespace {

using program::Listed;

// Element ids of the display fields.
constexpr int kUpMark = 1;
constexpr int kDownMark = 2;
constexpr int kRowValue = 3;

// What stands in the same place in every instance.
constexpr int kPageRows = 12;
constexpr int kListRow = 4;
constexpr int kMarkCol = 3;
namespace colour = platform::colour;
using platform::make_attr;

// The colours of every choice list.
struct ChoiceListColours {
  std::uint8_t window = make_attr(colour::kWhite, colour::kMagenta);
  std::uint8_t frame = make_attr(colour::kYellow, colour::kMagenta);
  std::uint8_t marks = make_attr(colour::kYellow, colour::kMagenta);
};
constexpr ChoiceListColours kColours;
constexpr std::string_view kHelpWindow = "GET_CLT";

// One row of the page: the copy's client and needed-by date as read, and its record number.
struct Row {
  values::String<30> client;
  values::Long needed;
  std::uint32_t record = 0;
};

class ChoiceList final : private program::PageRows<Row>, private program::ListSteps {
 public:
  ChoiceList(program::Program& p, const ChoiceListDef& def)
      : p_(p),
        def_(def),
        cop_(p.COP),
        page_(p, def.order == ChoiceListDef::Order::kClient ? p.COP.CLIENTKEY : p.COP.NEEDKEY,
              {.page_rows = kPageRows,
               .bar_field = program::kListBar,
               .bar_width = def.bar_width,
               .up_mark = kUpMark,
               .down_mark = kDownMark},
              *this),
        screen_(declare()) {}

  // A lookup chooses with Enter; without a locator and a form, characters, Backspace, Ins, Del and
  // Ctrl-Enter do nothing.
  void run() { program::ListRun<Row>(p_, page_, *this, {.lookups = true}).run(screen_); }

 private:
  screen::ScreenDef declare();

  // --- What the page table asks of the list ---
  // The lowest and highest values of the key components, for the start and the end of key order.
  void set_lowest() override {
    cop_.CLIENT.chars.fill('\0');
    cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  }
  void set_highest() override {
    cop_.CLIENT.chars.fill('\xFF');
    cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::max());
  }
  void clear_record() override { cop_.clear(); }
  // Every fill step and the ends check read past the copies the list does not show.
  Listed listed(bool /*forward*/) const override {
    return def_.listed == nullptr || def_.listed(p_) ? Listed::kYes : Listed::kNo;
  }
  Row take_row() override { return Row{cop_.CLIENT, cop_.NEEDEDBY}; }
  // A row back into the record buffer, for positioning and as the answer when its copy cannot be read.
  void put_back(const Row& row) override {
    cop_.CLIENT = row.client;
    cop_.NEEDEDBY = row.needed;
  }
  void show(const Row& row) override {
    row_client_ = row.client;
    row_needed_ = row.needed;
    p_.ui.display_element(kRowValue);
  }

  // --- What the cycle asks of the list ---
  bool no_row_to_choose() const override;

  program::Program& p_;
  const ChoiceListDef& def_;
  storage::CopFile& cop_;

  // The working data of one call.
  program::PageTable<Row> page_;   // at most kPageRows rows, with the bar row and the marks
  values::String<30> row_client_;  // the value being shown in a list row
  values::Long row_needed_;

  const screen::ScreenDef screen_;
};

screen::ScreenDef ChoiceList::declare() {
  using namespace screen;
  const ChoiceListDef& d = def_;
  const bool shows_client = d.order == ChoiceListDef::Order::kClient;
  std::vector<Element> e;
  e.push_back(Text{.row = 1,
                   .col = 1,
                   .text = frame(d.frame_rows, d.frame_cols, Line::kDouble),
                   .width = d.frame_cols,
                   .colour = kColours.frame});
  e.push_back(Text{.row = 2, .col = d.title_col, .text = std::string(d.title)});
  e.push_back(DisplayField{.row = kListRow,
                           .col = kMarkCol,
                           .var = page_.up_mark(),
                           .picture = &values::kStringPicture<1>,
                           .colour = kColours.marks,
                           .id = kUpMark});
  e.push_back(DisplayField{.row = kListRow + kPageRows - 1,
                           .col = kMarkCol,
                           .var = page_.down_mark(),
                           .picture = &values::kStringPicture<1>,
                           .colour = kColours.marks,
                           .id = kDownMark});
  e.push_back(Control{});  // program::kListStart
  e.push_back(Control{});  // program::kListControl
  e.push_back(Repeat{.down = kPageRows, .row_step = 1, .index = page_.bar_row_var(), .members = 2});
  if (shows_client) {
    e.push_back(DisplayField{.row = kListRow,
                             .col = d.value_col,
                             .var = row_client_,
                             .picture = &values::kStringPicture<30>,
                             .id = kRowValue});
  } else {
    e.push_back(DisplayField{.row = kListRow,
                             .col = d.value_col,
                             .var = row_needed_,
                             .picture = &values::kDatePicture,
                             .id = kRowValue});
  }
  e.push_back(Bar{.row = kListRow,
                  .col = d.bar_col,
                  .var = page_.bar_row_var(),
                  .width = d.bar_width,
                  .back = field(program::kListControl)});  // program::kListBar
  return ScreenDef{.rows = d.rows,
                   .cols = d.cols,
                   .row = d.row,
                   .col = d.col,
                   .colour = kColours.window,
                   .shadow = true,
                   .help = kHelpWindow,
                   .elements = std::move(e)};
}

// True when the bar has no row to stand on although the page holds rows: every row of a client list shows a
// blank client (copies whose client is blank are in the key when they have a date). The bar would complete
// without reading a key, and the list would go round without end.
bool ChoiceList::no_row_to_choose() const {
  if (def_.order != ChoiceListDef::Order::kClient) return false;
  const auto& rows = page_.rows();
  return std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.client.blank(); });
}

}  // namespace

void choice_list(program::Program& p, const ChoiceListDef& def) {
  ChoiceList list(p, def);
  list.run();
}

}  // namespace quillard::reports
