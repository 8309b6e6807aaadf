#include "picklists/browse.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "picklists/window.h"
#include "program/list_run.h"
#include "program/page_table.h"
#include "screen/frames.h"
#include "screen/ui.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::picklists {

namespace {

// Element ids of the display fields.
constexpr int kLocatorText = 1;
constexpr int kUpMark = 2;
constexpr int kDownMark = 3;
constexpr int kRowName = 4;

// Where the fixed parts stand in every instance.
constexpr int kLookupRow = 4;
constexpr int kLookupCol = 3;
constexpr int kLocatorRow = 5;
constexpr int kBarWidth = 22;
constexpr int kFirstHelpCol = 3;
constexpr int kOtherHelpCol = 5;

const char* const kLookupText = "Lookup";

// One row of the page: the name as read and its record number.
struct Row {
  values::String<kNameWidth> name;
  std::uint32_t record = 0;
};

class Browse final : private program::PageRows<Row>, private program::ListSteps {
 public:
  Browse(program::Program& p, const BrowseDef& def)
      : p_(p),
        def_(def),
        f_(def.pick(p)),
        page_(p, f_.key,
              {.page_rows = def.page_rows,
               .bar_field = program::kListBar,
               .bar_width = kBarWidth,
               .up_mark = kUpMark,
               .down_mark = kDownMark},
              *this),
        screen_(declare()) {}

  void run() {
    program::ListRun<Row>(p_, page_, *this,
                          {.lookups = true,
                           .form = def_.form,
                           .locator = {.id = kLocatorText,
                                       .length = kNameWidth,
                                       .row = kLocatorRow - def_.list_row,
                                       .col = def_.locator_col - def_.bar_col}})
        .run(screen_);
  }

 private:
  screen::ScreenDef declare();

  // --- What the page table asks of the browse ---
  // The lowest and highest values of the record buffer, for the start and the end of key order: the key
  // upper-cases only the letters a-z, so bytes 0x00 and 0xFF stay below and above every name.
  void set_lowest() override { f_.name.chars.fill('\0'); }
  void set_highest() override { f_.name.chars.fill('\xFF'); }
  void clear_record() override { f_.name.clear(); }
  Row take_row() override { return Row{f_.name}; }
  void put_back(const Row& row) override { f_.name = row.name; }
  void show(const Row& row) override {
    row_name_ = row.name;
    p_.ui.display_element(kRowName);
  }

  // --- What the cycle asks of the browse ---
  // The typed start of a name goes into the name field.
  void copy_locator(std::string_view typed) override { f_.name.assign(typed); }

  program::Program& p_;
  const BrowseDef& def_;
  PickFile f_;

  // The working data of one call.
  program::PageTable<Row> page_;         // at most P rows, with the bar row and the marks
  values::String<kNameWidth> row_name_;  // the name being shown in a list row

  const screen::ScreenDef screen_;
};

screen::ScreenDef Browse::declare() {
  using namespace screen;
  const BrowseDef& d = def_;
  const int last_list_row = d.list_row + d.page_rows - 1;
  std::vector<Element> e;
  e.push_back(Text{
      .row = 1,
      .col = 1,
      .text = frame(d.frame_rows, d.frame_cols, Line::kDouble, {d.crosses[0], d.crosses[1], d.crosses[2]}),
      .width = d.frame_cols,
      .colour = d.frame_colour});
  const Rect& t = d.title_bar;
  e.push_back(Paint{.row = t.row, .col = t.col, .rows = t.rows, .cols = t.cols, .colour = d.bar_colour});
  e.push_back(Text{.row = t.row, .col = d.title_col, .text = std::string(d.title), .colour = d.bar_colour});
  e.push_back(Text{.row = kLookupRow, .col = kLookupCol, .text = kLookupText});
  e.push_back(StringField{.row = kLocatorRow,
                          .col = d.locator_col,
                          .width = kNameWidth,
                          .colour = d.locator_colour,
                          .id = kLocatorText});
  e.push_back(DisplayField{.row = d.list_row,
                           .col = d.mark_col,
                           .var = page_.up_mark(),
                           .picture = &values::kStringPicture<1>,
                           .colour = d.mark_colour,
                           .id = kUpMark});
  e.push_back(DisplayField{.row = last_list_row,
                           .col = d.mark_col,
                           .var = page_.down_mark(),
                           .picture = &values::kStringPicture<1>,
                           .colour = d.mark_colour,
                           .id = kDownMark});
  if (d.help_area) {
    const Rect& h = *d.help_area;
    e.push_back(Paint{.row = h.row, .col = h.col, .rows = h.rows, .cols = h.cols, .colour = d.bar_colour});
  }
  for (int i = 0; i < 3; ++i)
    e.push_back(Text{.row = d.help_row + i,
                     .col = i == 0 ? kFirstHelpCol : kOtherHelpCol,
                     .text = std::string(d.help_lines[static_cast<std::size_t>(i)]),
                     .colour = d.help_colour});
  e.push_back(Control{});  // program::kListStart
  e.push_back(Control{});  // program::kListControl: turns the locator on (forwards) or off (backwards)
  e.push_back(Repeat{.down = d.page_rows, .row_step = 1, .index = page_.bar_row_var(), .members = 2});
  e.push_back(DisplayField{.row = d.list_row,
                           .col = d.name_col,
                           .var = row_name_,
                           .picture = &values::kStringPicture<kNameWidth>,
                           .id = kRowName});
  e.push_back(Bar{.row = d.list_row,
                  .col = d.bar_col,
                  .var = page_.bar_row_var(),
                  .width = kBarWidth,
                  .back = field(program::kListControl)});  // program::kListBar
  return window_of(d, std::move(e));
}

}  // namespace

void browse(program::Program& p, const BrowseDef& def) {
  Browse b(p, def);
  b.run();
}

}  // namespace quillard::picklists
