#include "picklists/browse.h"

#include <cstdint>
#include <string>

#include "platform/keys.h"
#include "program/page_table.h"
#include "screen/frames.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::picklists {

namespace key = platform::key;
using storage::GET;
using storage::POINTER;

namespace {

// The fields of the browse screen.
constexpr int kStart = 1;       // reached at start, and backwards from the locator control
constexpr int kLocatorCtl = 2;  // turns the locator on (forwards) or off (backwards)
constexpr int kBar = 3;         // the selection bar of the list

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

bool is_character(int code) {
  return code >= key::kFirstCharacter && code <= 254;
}
// The keys that the locator collects before the list moves.
bool is_locator_key(int code) {
  return is_character(code) || code == key::kBackspace;
}

// One row of the page: the name as read and its record number.
struct Row {
  values::String<kNameWidth> name;
  std::uint32_t record = 0;
};

class Browse final : private program::PageRows<Row> {
 public:
  Browse(program::Program& p, const BrowseDef& def)
      : p_(p),
        def_(def),
        f_(def.pick(p)),
        page_(p, f_.key,
              {.page_rows = def.page_rows,
               .bar_field = kBar,
               .bar_width = kBarWidth,
               .up_mark = kUpMark,
               .down_mark = kDownMark},
              *this),
        screen_(declare()) {}

  void run();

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

  // --- The cycle ---
  void start();
  enum class After { kOnBar, kSelected, kEnd };
  After bar_field(int code);
  bool locator(int code);
  void call_form(std::int16_t request);
  void show_locator_cursor();

  program::Program& p_;
  const BrowseDef& def_;
  PickFile f_;

  // The working data of one call.
  program::PageTable<Row> page_;         // at most P rows, with the bar row and the marks
  values::String<kNameWidth> row_name_;  // the name being shown in a list row
  values::String<kNameWidth> locator_;
  int length_ = 0;  // of the locator
  std::int16_t saved_request_ = 0;
  bool records_present_ = true;
  int window_top_ = 0;  // screen row and column of the window's top-left corner
  int window_left_ = 0;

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
  e.push_back(Control{});  // kStart
  e.push_back(Control{});  // kLocatorCtl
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
                  .back = field(kLocatorCtl)});  // kBar
  return ScreenDef{.rows = d.rows,
                   .cols = d.cols,
                   .row = d.row,
                   .col = d.col,
                   .colour = d.window_colour,
                   .shadow = true,
                   .help = d.help,
                   .elements = std::move(e)};
}

// --- Start and cycle ---

void Browse::show_locator_cursor() {
  p_.display.set_cursor(window_top_ + kLocatorRow - 1, window_left_ + def_.locator_col - 1 + length_);
}

void Browse::start() {
  saved_request_ = p_.request_code;
  // The first page; a lookup starts on the page of the caller's current record.
  page_.start(saved_request_ == program::kLookup);
  window_top_ = page_.list_top() - def_.list_row + 1;
  window_left_ = page_.list_left() - def_.bar_col + 1;
  records_present_ = true;
}

void Browse::run() {
  screen::Ui& ui = p_.ui;
  screen::OpenScreen window = ui.open(screen_);
  p_.display.hide_cursor();
  start();
  for (;;) {
    p_.request_code = saved_request_;
    if (page_.records_changed()) page_.ends_check();
    page_.show_marks();
    ui.set_end_keys({key::kCtrlEsc, key::kCtrlEnter});
    int field = ui.field_entry();
    int code = ui.last_key();
    if (code == key::kCtrlEsc) break;
    if (field == kStart) {
      if (code == key::kEsc || !records_present_) break;
      continue;  // on to the locator control
    }
    if (field == kLocatorCtl) {
      if (code == key::kEsc) {
        ui.select(kStart);
        locator_.clear();
        ui.set_string(kLocatorText, locator_.view());
        p_.display.hide_cursor();
      } else {
        ui.select(kBar);
        length_ = 0;
        show_locator_cursor();
      }
      continue;
    }
    if (field == kBar) {
      After after = bar_field(code);
      if (after == After::kEnd) break;
      // The list stays on the bar: the locator keeps what was typed so far.
      if (after == After::kOnBar) ui.select(kBar);
    }
  }
  page_.clear();
}

// Adds the key to the locator. True when the key went into the locator and more such keys are already
// waiting: a burst of typing is collected before the list moves, so it costs one search. Any other key
// (Enter, Ins, Del, a movement) clears the locator and is acted on, whatever is waiting behind it.
bool Browse::locator(int code) {
  if (is_character(code)) {
    if (length_ < kNameWidth) {
      std::string text(locator_.view().substr(0, static_cast<std::size_t>(length_)));
      text.push_back(static_cast<char>(code));
      locator_.assign(text);
      ++length_;
    }
  } else if (code == key::kBackspace) {
    if (length_ > 0) {
      --length_;
      locator_.assign(locator_.view().substr(0, static_cast<std::size_t>(length_)));
    }
  } else {
    length_ = 0;
    locator_.clear();
  }
  p_.ui.set_string(kLocatorText, locator_.view());
  show_locator_cursor();
  f_.name.assign(locator_.clipped());
  return is_locator_key(code) && is_locator_key(p_.ui.peek_key());
}

void Browse::call_form(std::int16_t request) {
  p_.request_code = request;
  def_.form(p_);
  show_locator_cursor();
}

Browse::After Browse::bar_field(int code) {
  if (page_.empty()) {
    // An empty list: the form adds a name at once; when none is added the browse ends.
    f_.name.clear();
    GET(f_.file, 0);  // no current record
    call_form(program::kAdd);
    page_.set_target(POINTER(f_.file));
    page_.first_page();
    if (page_.empty()) {
      records_present_ = false;
      p_.ui.select(kStart);
      return After::kSelected;
    }
    return After::kOnBar;
  }

  if (locator(code)) return After::kOnBar;
  // The page from the first name at or after the locator; beyond the last name, the last page.
  if (length_ > 0) page_.locate();

  switch (code) {
    case key::kIns:
      f_.name.clear();
      GET(f_.file, 0);
      call_form(program::kAdd);
      if (p_.request_code == program::kDone) {
        page_.find_record(POINTER(f_.file));
        page_.ends_check();
      }
      break;
    case key::kEnter:
    case key::kCtrlEnter: {
      bool read = page_.read_bar_row();
      if (saved_request_ == program::kLookup && code == key::kEnter) {
        p_.request_code = program::kDone;  // the record read is the answer
        return After::kEnd;
      }
      if (read) {
        call_form(program::kChange);
        if (p_.request_code != program::kDone) break;
      }
      // Changed, or gone: the page is built again around the file's current record.
      page_.find_record(POINTER(f_.file));
      page_.ends_check();
      break;
    }
    case key::kDel:
      if (!page_.read_bar_row()) break;
      call_form(program::kDelete);
      if (p_.request_code == program::kDone) {
        const std::size_t kept = page_.bar_row();
        page_.same_page();
        page_.set_bar_row(kept);
        page_.ends_check();
      }
      break;
    default:
      page_.move(code);  // Down on the last row, Up on row 1, PgDn, PgUp, Ctrl-PgDn, Ctrl-PgUp
      break;
  }
  return After::kOnBar;
}

}  // namespace

void browse(program::Program& p, const BrowseDef& def) {
  Browse b(p, def);
  b.run();
}

}  // namespace quillard::picklists
