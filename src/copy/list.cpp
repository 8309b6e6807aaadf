#include "copy/list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "copy/copy.h"
#include "platform/keys.h"
#include "program/page_table.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/dates.h"
#include "values/picture.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::copy {

namespace key = platform::key;
using program::Listed;
using storage::GET;
using storage::POINTER;

namespace {

// The fields of a list screen.
constexpr int kStart = 1;       // reached at the start, and backwards from the locator control
constexpr int kLocatorCtl = 2;  // turns the locator on (forwards) or off (backwards)
constexpr int kBar = 3;         // the selection bar over the 15 list rows

// Element ids.
constexpr int kLocatorText = 1;
constexpr int kFirstColumn = 10;  // the display fields of a list row: kFirstColumn + the column's place

constexpr int kPageRows = 15;
constexpr int kListRow = 7;
constexpr std::uint8_t kScreenColour = 0x1B;   // light cyan on blue
constexpr std::uint8_t kStatusColour = 0x0B;   // light cyan on black
constexpr std::uint8_t kLocatorColour = 0x1F;  // white on blue
constexpr std::uint8_t kKeyBarColour = 0x71;   // blue on light grey

constexpr std::string_view kEditText = "ENTER = EDIT HIGHLIGHTED COPY";
constexpr std::string_view kMenuText = "ESC = GOTO MAIN MENU";
constexpr std::string_view kAddText = "INS = ADD NEW COPY";
constexpr std::string_view kDeleteText = "DELETE = DELETE HIGHLIGHTED COPY";

bool is_character(int code) {
  return code >= key::kFirstCharacter && code <= key::kLastCharacter;
}
// The keys that the locator collects before the list moves.
bool is_locator_key(int code) {
  return is_character(code) || code == key::kBackspace;
}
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

class List final : private program::PageRows<Row> {
 public:
  List(program::Program& p, const ListDef& def)
      : p_(p),
        def_(def),
        cop_(p.COP),
        page_(p, def.key(p.COP), {.page_rows = kPageRows, .bar_field = kBar, .bar_width = def.bar_width},
              *this),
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

  // --- The cycle ---
  void start();
  enum class After { kOnBar, kSelected };
  After bar_field(int code);
  enum class Typed { kCollect, kRefused, kSearch };
  Typed locator(int code);
  void copy_locator();
  void call_form(std::int16_t request);
  void show_locator_cursor();

  program::Program& p_;
  const ListDef& def_;
  storage::CopFile& cop_;

  // The working data of one call.
  program::PageTable<Row> page_;  // at most 15 rows, with the bar row
  Row shown_;                     // the row being shown in a list row
  std::string locator_;           // the key start typed so far (its length is the locator length)
  std::int16_t saved_request_ = 0;
  bool records_present_ = true;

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
      Paint{.row = 1, .col = 1, .rows = 1, .cols = platform::kScreenColumns, .colour = kStatusColour},
      Text{.row = 2, .col = 1, .text = frame(24, 80, Line::kDouble, {3, 5, 21}), .width = 80},
      Text{.row = 3, .col = d.title_col, .text = std::string(d.title)},
      Text{.row = 3, .col = d.prompt_col, .text = std::string(d.prompt)},
      StringField{.row = 3,
                  .col = d.locator_col,
                  .width = d.locator_length,
                  .colour = kLocatorColour,
                  .id = kLocatorText},
  };
  for (const Heading& h : d.headings)
    e.push_back(Text{.row = 5, .col = h.col, .text = std::string(h.text)});
  e.push_back(Paint{.row = 23, .col = 2, .rows = 2, .cols = 78, .colour = kKeyBarColour});
  e.push_back(Text{.row = 23, .col = 6, .text = std::string(kEditText), .colour = kKeyBarColour});
  e.push_back(Text{.row = 23, .col = 47, .text = std::string(kMenuText), .colour = kKeyBarColour});
  e.push_back(Text{.row = 24, .col = 8, .text = std::string(kAddText), .colour = kKeyBarColour});
  e.push_back(Text{.row = 24, .col = 44, .text = std::string(kDeleteText), .colour = kKeyBarColour});
  e.push_back(Control{.row = 3, .col = d.locator_col});  // kStart
  e.push_back(Control{.row = 3, .col = d.locator_col});  // kLocatorCtl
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
                  .back = field(kLocatorCtl)});  // kBar
  return ScreenDef{.rows = platform::kScreenRows,
                   .cols = platform::kScreenColumns,
                   .row = 1,
                   .col = 1,
                   .colour = kScreenColour,
                   .elements = std::move(e)};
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

// --- Start and cycle ---

void List::show_locator_cursor() {
  p_.display.set_cursor(3, def_.locator_col + static_cast<int>(locator_.size()));
}

void List::start() {
  saved_request_ = p_.request_code;
  page_.start(false);  // the first page
  records_present_ = true;
}

void List::run() {
  screen::Ui& ui = p_.ui;
  screen::OpenScreen window = ui.open(screen_);
  p_.display.hide_cursor();
  start();
  for (;;) {
    p_.request_code = saved_request_;
    ui.set_end_keys({key::kCtrlEsc, key::kCtrlEnter});
    const int field = ui.field_entry();
    const int code = ui.last_key();
    if (code == key::kCtrlEsc) break;
    if (code == key::kCtrlEnter && (field == kStart || field == kLocatorCtl)) {
      ui.pass_through_from_current();
      continue;
    }
    if (field == kStart) {
      if (code == key::kEsc || !records_present_) break;
      continue;  // on to the locator control
    }
    if (field == kLocatorCtl) {
      if (code == key::kEsc) {
        ui.select(kStart);
        locator_.clear();
        ui.set_string(kLocatorText, locator_);
        p_.display.hide_cursor();
      } else {
        ui.select(kBar);
        locator_.clear();
        show_locator_cursor();
      }
      continue;
    }
    if (field == kBar && bar_field(code) == After::kOnBar) ui.select(kBar);
  }
  page_.clear();
  cop_.clear();
  p_.request_code = saved_request_;
}

// Copies the locator, without trailing blanks, into the field it searches by.
void List::copy_locator() {
  switch (def_.locator_target) {
    case Column::kNeededBy: {
      const values::Date today = values::date_of(values::today(p_.clock));
      cop_.NEEDEDBY.set(locator_day(locator_, today.year, values::two_digit_year_base(p_.clock)));
      break;
    }
    case Column::kClient:
      cop_.CLIENT.assign(values::clipped(locator_));
      break;
    case Column::kProduct:
      cop_.PRODUCT.assign(values::clipped(locator_));
      break;
    case Column::kSalesperson:
      cop_.SALESPERSON.assign(values::clipped(locator_));
      break;
    case Column::kAnnouncer:
      cop_.ANNOUNCER.assign(values::clipped(locator_));
      break;
    case Column::kCoop:
      break;
  }
}

// Adds the key to the locator. kCollect when the key went into the locator and more such keys are already
// waiting: a burst of typing is collected before the list moves, so it costs one search. Any other key
// (Enter, Ins, Del, a movement) clears the locator and is acted on, whatever is waiting behind it.
List::Typed List::locator(int code) {
  const std::size_t limit = static_cast<std::size_t>(def_.locator_length);
  if (is_character(code)) {
    if (def_.locator_target == Column::kNeededBy && !is_date_character(code)) {
      p_.ui.beep();
      return Typed::kRefused;
    }
    if (locator_.size() < limit) locator_.push_back(static_cast<char>(code));
  } else if (code == key::kBackspace) {
    if (!locator_.empty()) locator_.pop_back();
  } else {
    locator_.clear();
  }
  p_.ui.set_string(kLocatorText, locator_);
  show_locator_cursor();
  copy_locator();
  return is_locator_key(code) && is_locator_key(p_.ui.peek_key()) ? Typed::kCollect : Typed::kSearch;
}

void List::call_form(std::int16_t request) {
  p_.request_code = request;
  COPY_UPDATE(p_);
  show_locator_cursor();
}

List::After List::bar_field(int code) {
  if (page_.empty()) {
    // An empty list: the form adds a copy at once; when none is added the list ends.
    cop_.clear();
    GET(cop_, 0);  // no current record
    call_form(program::kAdd);
    page_.set_target(POINTER(cop_));
    page_.first_page();
    if (page_.empty()) {
      records_present_ = false;
      p_.ui.select(kStart);
      return After::kSelected;
    }
    return After::kOnBar;
  }

  switch (locator(code)) {
    case Typed::kCollect:
    case Typed::kRefused:
      return After::kOnBar;
    case Typed::kSearch:
      // The page from the first copy at or after the typed start; beyond the last copy, the last page.
      if (!locator_.empty()) {
        copy_locator();
        page_.locate();
      }
      break;
  }

  switch (code) {
    case key::kIns:
      cop_.clear();
      GET(cop_, 0);
      call_form(program::kAdd);
      if (p_.request_code == program::kDone) page_.find_record(POINTER(cop_));
      break;
    case key::kEnter:
    case key::kCtrlEnter:
      if (page_.read_bar_row()) {
        call_form(program::kChange);
        if (p_.request_code != program::kDone) break;
      }
      // Changed, or gone: the page is built again around the file's current record.
      page_.find_record(POINTER(cop_));
      break;
    case key::kDel:
      if (!page_.read_bar_row()) break;
      call_form(program::kDelete);
      if (p_.request_code == program::kDone) {
        const std::size_t kept = page_.bar_row();
        page_.same_page();
        page_.set_bar_row(std::max<std::size_t>(1, std::min(kept, page_.size())));
      }
      break;
    default:
      page_.move(code);  // Down on the last row, Up on row 1, PgDn, PgUp, Ctrl-PgDn, Ctrl-PgUp
      break;
  }
  return After::kOnBar;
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
