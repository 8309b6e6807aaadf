#include "copy/list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "copy/copy.h"
#include "copy/full_screen.h"
#include "platform/cell_buffer.h"
#include "platform/colour.h"
#include "program/colours.h"
#include "program/list_run.h"
#include "program/page_table.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/dates.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::copy {

using program::Listed;

namespace {

// Element ids.
constexpr int kLocatorText = 1;
constexpr int kFirstColumn = 10;  // the display fields of a list row: kFirstColumn + the column's place

constexpr int kPageRows = 15;
constexpr int kListRow = 7;
constexpr int kLocatorRow = 3;
namespace attr = platform::attr;
namespace colour = platform::colour;
using platform::make_attr;

// The colours of a list screen.
struct ListColours {
  std::uint8_t screen = make_attr(colour::kLightCyan, colour::kBlue);
  std::uint8_t status = program::kStatusLineColour;
  std::uint8_t locator = attr::kWhiteOnBlue;
  std::uint8_t key_bar = make_attr(colour::kBlue, colour::kLightGrey);  // the keys of rows 23 and 24
};
constexpr ListColours kColours;

constexpr std::string_view kEditText = "ENTER = EDIT HIGHLIGHTED COPY";
constexpr std::string_view kMenuText = "ESC = GOTO MAIN MENU";
constexpr std::string_view kAddText = "INS = ADD NEW COPY";
constexpr std::string_view kDeleteText = "DELETE = DELETE HIGHLIGHTED COPY";

// What the needed-date locator takes: digits and the separators of a date.
bool is_date_character(int code) {
  return (code >= '0' && code <= '9') || code == '/' || code == '-' || code == '.';
}

// One row of the page: the columns of one copy and its record number.
struct Row {
  values::String<30> client;
  values::String<20> product;
  values::Long needed;
  values::String<1> coop;
  values::String<20> salesperson;
  values::String<20> announcer;
  std::uint32_t record = 0;
};

Row row_of(const storage::CopFile& cop) {
  Row r;
  r.client = cop.CLIENT;
  r.product = cop.PRODUCT;
  r.needed = cop.NEEDEDBY;
  r.coop = cop.COOP;
  r.salesperson = cop.SALESPERSON;
  r.announcer = cop.ANNOUNCER;
  return r;
}

// Puts one field of a row back into the record buffer.
void put_field_back(storage::CopFile& cop, const Row& r, Column c) {
  switch (c) {
    case Column::kClient:
      cop.CLIENT = r.client;
      break;
    case Column::kProduct:
      cop.PRODUCT = r.product;
      break;
    case Column::kNeededBy:
      cop.NEEDEDBY = r.needed;
      break;
    case Column::kCoop:
      cop.COOP = r.coop;
      break;
    case Column::kSalesperson:
      cop.SALESPERSON = r.salesperson;
      break;
    case Column::kAnnouncer:
      cop.ANNOUNCER = r.announcer;
      break;
  }
}

class List final : private program::PageRows<Row>, private program::ListSteps {
 public:
  List(program::Program& p, const ListDef& def)
      : p_(p),
        def_(def),
        cop_(p.COP),
        page_(p, def.key(p.COP),
              {.page_rows = kPageRows, .bar_field = program::kListBar, .bar_width = def.bar_width}, *this),
        screen_(declare()) {}

  void run();

 private:
  screen::ScreenDef declare();
  values::VarRef column_var(Column c);
  const values::Picture* column_picture(Column c) const;

  // --- What the page table asks of the list ---
  void set_lowest() override;
  void set_highest() override;
  void clear_record() override { cop_.clear(); }
  Listed listed(bool forward) const override;
  Row take_row() override { return row_of(cop_); }
  void put_back(const Row& row) override;
  void show(const Row& row) override;

  // --- What the cycle asks of the list ---
  void copy_locator(std::string_view typed) override;
  bool locator_takes(int code) const override;

  program::Program& p_;
  const ListDef& def_;
  storage::CopFile& cop_;

  // The working data of one call.
  program::PageTable<Row> page_;  // at most 15 rows, with the bar row
  Row shown_;                     // the row being shown in a list row

  const screen::ScreenDef screen_;
};

values::VarRef List::column_var(Column c) {
  switch (c) {
    case Column::kClient:
      return shown_.client;
    case Column::kProduct:
      return shown_.product;
    case Column::kNeededBy:
      return shown_.needed;
    case Column::kCoop:
      return shown_.coop;
    case Column::kSalesperson:
      return shown_.salesperson;
    case Column::kAnnouncer:
      return shown_.announcer;
  }
  return {};
}

const values::Picture* List::column_picture(Column c) const {
  switch (c) {
    case Column::kClient:
      return &values::kStringPicture<30>;
    case Column::kNeededBy:
      return &values::kDatePicture;
    case Column::kCoop:
      return &values::kStringPicture<1>;
    default:
      return &values::kStringPicture<20>;
  }
}

screen::ScreenDef List::declare() {
  using namespace screen;
  const ListDef& d = def_;
  std::vector<Element> e{
      Paint{.row = 1, .col = 1, .rows = 1, .cols = platform::kScreenColumns, .colour = kColours.status},
      Text{.row = 2, .col = 1, .text = frame(24, 80, Line::kDouble, {3, 5, 21}), .width = 80},
      Text{.row = 3, .col = d.title_col, .text = std::string(d.title)},
      Text{.row = 3, .col = d.prompt_col, .text = std::string(d.prompt)},
      StringField{.row = kLocatorRow,
                  .col = d.locator_col,
                  .width = d.locator_length,
                  .colour = kColours.locator,
                  .id = kLocatorText},
  };
  for (const Heading& h : d.headings)
    e.push_back(Text{.row = 5, .col = h.col, .text = std::string(h.text)});
  e.push_back(Paint{.row = 23, .col = 2, .rows = 2, .cols = 78, .colour = kColours.key_bar});
  e.push_back(Text{.row = 23, .col = 6, .text = std::string(kEditText), .colour = kColours.key_bar});
  e.push_back(Text{.row = 23, .col = 47, .text = std::string(kMenuText), .colour = kColours.key_bar});
  e.push_back(Text{.row = 24, .col = 8, .text = std::string(kAddText), .colour = kColours.key_bar});
  e.push_back(Text{.row = 24, .col = 44, .text = std::string(kDeleteText), .colour = kColours.key_bar});
  e.push_back(Control{.row = kLocatorRow, .col = d.locator_col});  // program::kListStart
  e.push_back(
      Control{.row = kLocatorRow, .col = d.locator_col});  // program::kListControl: the locator on or off
  e.push_back(Repeat{.down = kPageRows,
                     .row_step = 1,
                     .index = page_.bar_row_var(),
                     .members = static_cast<int>(d.columns.size()) + 1});
  for (std::size_t i = 0; i < d.columns.size(); ++i)
    e.push_back(DisplayField{.row = kListRow,
                             .col = d.columns[i].col,
                             .var = column_var(d.columns[i].column),
                             .picture = column_picture(d.columns[i].column),
                             .id = kFirstColumn + static_cast<int>(i)});
  e.push_back(Bar{.row = kListRow,
                  .col = d.bar_col,
                  .var = page_.bar_row_var(),
                  .width = d.bar_width,
                  .back = field(program::kListControl)});  // program::kListBar
  return full_screen(kColours.screen, std::move(e));
}

// --- What the page table asks of the list ---

// Whether the copy just read belongs in the list. The needed-date list with one date takes only the copies
// needed on that date; in the order of the needed date they stand together, so a copy needed later (reading
// forwards) or earlier (backwards) ends the reading.
Listed List::listed(bool forward) const {
  if (!def_.by_needed_date || p_.all_dates.view() == "Y") return Listed::kYes;
  const std::int32_t wanted = p_.last_needed_date.get();
  const std::int32_t needed = cop_.NEEDEDBY.get();
  if (needed == wanted) return Listed::kYes;
  return (forward ? needed > wanted : needed < wanted) ? Listed::kBeyond : Listed::kNo;
}

// The record buffer below (above) every key value of the list: strings of the lowest (highest) byte, the
// needed date the lowest (highest) number. The needed-date list of one date starts at that date and ends
// before the next.
void List::set_lowest() {
  std::memset(cop_.record(), 0x00, sizeof(storage::CopyRecord));
  cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  if (def_.by_needed_date && p_.all_dates.view() != "Y") cop_.NEEDEDBY = p_.last_needed_date;
}

void List::set_highest() {
  std::memset(cop_.record(), 0xFF, sizeof(storage::CopyRecord));
  cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::max());
  const std::int32_t wanted = p_.last_needed_date.get();
  if (def_.by_needed_date && p_.all_dates.view() != "Y" && wanted < std::numeric_limits<std::int32_t>::max())
    cop_.NEEDEDBY.set(wanted + 1);
}

// The row's key fields back into the record buffer, to position the file on its copy.
void List::put_back(const Row& row) {
  for (Column c : def_.key_fields)
    put_field_back(cop_, row, c);
}

void List::show(const Row& row) {
  shown_ = row;
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    p_.ui.display_element(kFirstColumn + static_cast<int>(i));
}

// --- What the cycle asks of the list ---

// Runs the list; the copy record buffer is blank afterwards and the request code as it was on entry.
void List::run() {
  const std::int16_t saved_request = p_.request_code;
  program::ListRun<Row>(p_, page_, *this,
                        {.form = COPY_UPDATE,
                         .ctrl_enter_passes = true,
                         .bar_within_page = true,
                         .locator = {.id = kLocatorText,
                                     .length = def_.locator_length,
                                     .row = kLocatorRow - kListRow,
                                     .col = def_.locator_col - def_.bar_col}})
      .run(screen_);
  cop_.clear();
  p_.request_code = saved_request;
}

// Copies the locator into the field it searches by.
void List::copy_locator(std::string_view typed) {
  switch (def_.locator_target) {
    case Column::kNeededBy: {
      const values::Date today = values::date_of(values::today(p_.clock));
      cop_.NEEDEDBY.set(locator_day(typed, today.year, values::two_digit_year_base(p_.clock)));
      break;
    }
    case Column::kClient:
      cop_.CLIENT.assign(typed);
      break;
    case Column::kProduct:
      cop_.PRODUCT.assign(typed);
      break;
    case Column::kSalesperson:
      cop_.SALESPERSON.assign(typed);
      break;
    case Column::kAnnouncer:
      cop_.ANNOUNCER.assign(typed);
      break;
    case Column::kCoop:
      break;
  }
}

// The needed-date locator takes only digits and the separators of a date.
bool List::locator_takes(int code) const {
  return def_.locator_target != Column::kNeededBy || is_date_character(code);
}

}  // namespace

std::int32_t locator_day(std::string_view typed, int this_year, int year_base) {
  // Up to three groups of digits: a separator ends a group, and a group ends by itself after two digits.
  int groups[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int g = 0;
  for (char c : typed) {
    if (g > 2) break;
    if (c >= '0' && c <= '9') {
      if (digits[g] == 2) {
        if (++g > 2) break;
      }
      groups[g] = groups[g] * 10 + (c - '0');
      ++digits[g];
    } else if (digits[g] > 0) {
      ++g;
    }
  }
  if (digits[0] == 0) return 0;
  const int month = std::clamp(groups[0], 1, 12);
  const int year = digits[2] == 2 ? values::expand_two_digit_year(groups[2], year_base) : this_year;
  const int day = digits[1] == 0 ? 1 : std::clamp(groups[1], 1, values::month_length(month, year));
  return values::day_number(month, day, year);
}

void copy_list(program::Program& p, const ListDef& def) {
  List list(p, def);
  list.run();
}

}  // namespace quillard::copy
