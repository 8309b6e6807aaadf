#include "picklists/browse.h"

#include <cstdint>
#include <deque>
#include <string>

#include "platform/keys.h"
#include "screen/frames.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::picklists {

namespace key = platform::key;
using storage::AT_BOF;
using storage::AT_EOF;
using storage::GET;
using storage::NEXT;
using storage::POINTER;
using storage::PREVIOUS;
using storage::RECORDS;
using storage::SET;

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
constexpr std::uint8_t kShadowColour = 0x08;

constexpr char kUpArrow = '\x18';
constexpr char kDownArrow = '\x19';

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

class Browse {
 public:
  Browse(program::Program& p, const BrowseDef& def)
      : p_(p),
        def_(def),
        f_(def.pick(p)),
        page_rows_(static_cast<std::size_t>(def.page_rows)),
        screen_(declare()) {}

  void run();

 private:
  screen::ScreenDef declare();

  // --- Page routines ---
  bool fill_end();
  bool fill_front();
  void show_row(int row);
  void show_page();
  void first_page();
  void last_page();
  void next_page();
  void previous_page();
  void position_after_page();
  void position_before_page();
  void same_page();
  void find_record();
  void ends_check();

  // --- The cycle ---
  void start();
  void show_marks();
  enum class After { kOnBar, kSelected, kEnd };
  After bar_field(int code);
  bool locator(int code);
  void locate();
  bool read_bar_row();
  void call_form(std::int16_t request);
  void blank_list_area();
  void show_locator_cursor();

  int bar_row() const { return bar_row_.get(); }
  void set_bar_row(std::size_t row) { bar_row_.set(static_cast<std::uint8_t>(row)); }
  // The lowest and highest values of the record buffer, for the start and the end of key order: the key
  // upper-cases only the letters a-z, so bytes 0x00 and 0xFF stay below and above every name.
  void set_lowest() { f_.name.chars.fill('\0'); }
  void set_highest() { f_.name.chars.fill('\xFF'); }

  program::Program& p_;
  const BrowseDef& def_;
  PickFile f_;
  const std::size_t page_rows_;

  // The working data of one call.
  std::deque<Row> page_;                 // at most P rows; row i of the table is list row i
  values::Byte bar_row_;                 // the bar row, 1 ... P; also the index of the list rows
  values::String<kNameWidth> row_name_;  // the name being shown in a list row
  values::String<1> up_mark_;
  values::String<1> down_mark_;
  values::String<kNameWidth> locator_;
  int length_ = 0;  // of the locator
  std::uint32_t target_ = 0;
  std::uint32_t first_record_ = 0;
  std::uint32_t last_record_ = 0;
  std::uint32_t counted_ = 0;
  std::int16_t saved_request_ = 0;
  bool records_present_ = true;
  bool ends_restored_ = false;
  int list_top_ = 0;  // screen row and column of the list area
  int list_left_ = 0;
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
  for (const Rect& r : {d.shadow_side, d.shadow_bottom})
    e.push_back(Paint{.row = r.row,
                      .col = r.col,
                      .rows = r.rows,
                      .cols = r.cols,
                      .colour = kShadowColour,
                      .keep_characters = true});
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
                           .var = up_mark_,
                           .picture = &values::kStringPicture<1>,
                           .colour = d.mark_colour,
                           .id = kUpMark});
  e.push_back(DisplayField{.row = last_list_row,
                           .col = d.mark_col,
                           .var = down_mark_,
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
  e.push_back(Repeat{.down = d.page_rows, .row_step = 1, .index = bar_row_, .members = 2});
  e.push_back(DisplayField{.row = d.list_row,
                           .col = d.name_col,
                           .var = row_name_,
                           .picture = &values::kStringPicture<kNameWidth>,
                           .id = kRowName});
  e.push_back(Bar{.row = d.list_row,
                  .col = d.bar_col,
                  .var = bar_row_,
                  .width = kBarWidth,
                  .back = field(kLocatorCtl)});  // kBar
  return ScreenDef{.rows = d.rows,
                   .cols = d.cols,
                   .row = d.row,
                   .col = d.col,
                   .colour = d.window_colour,
                   .help = d.help,
                   .elements = std::move(e)};
}

// --- Page routines. They read the file through its one key, around the page. ---

// Fills one row at the end of the page; false at the end of the file.
bool Browse::fill_end() {
  if (AT_EOF(f_.file)) return false;
  NEXT(f_.file);
  if (p_.error_code() != 0) return false;
  page_.push_back(Row{f_.name, POINTER(f_.file)});
  if (page_.size() > page_rows_) page_.pop_front();
  return true;
}

// Fills one row at the front of the page; false at the beginning of the file.
bool Browse::fill_front() {
  if (AT_BOF(f_.file)) return false;
  PREVIOUS(f_.file);
  if (p_.error_code() != 0) return false;
  page_.push_front(Row{f_.name, POINTER(f_.file)});
  if (page_.size() > page_rows_) page_.pop_back();
  return true;
}

// Shows table row `row` in list row `row`; the bar row is kept.
void Browse::show_row(int row) {
  std::uint8_t kept = bar_row_.get();
  bar_row_.set(static_cast<std::uint8_t>(row));
  row_name_ = page_[static_cast<std::size_t>(row - 1)].name;
  p_.ui.display_element(kRowName);
  bar_row_.set(kept);
}

// Shows the rows of the table; the bar goes onto the target record when it is on the page.
void Browse::show_page() {
  std::size_t noted = 0;
  for (std::size_t i = 1; i <= page_.size(); ++i) {
    show_row(static_cast<int>(i));
    if (page_[i - 1].record == target_) noted = i;
  }
  if (noted != 0) set_bar_row(noted);
  target_ = 0;
  f_.name.clear();
}

void Browse::first_page() {
  blank_list_area();
  page_.clear();
  set_lowest();
  SET(f_.key, f_.key);
  while (page_.size() < page_rows_) {
    p_.display.check_break();
    if (!fill_end()) break;
  }
  set_bar_row(1);
  show_page();
  ends_check();
}

void Browse::last_page() {
  std::uint8_t kept = bar_row_.get();
  blank_list_area();
  page_.clear();
  set_highest();
  SET(f_.key, f_.key);
  while (page_.size() < page_rows_) {
    p_.display.check_break();
    if (!fill_front()) break;
  }
  bar_row_.set(kept);
  show_page();
  ends_check();
}

// A page that would run short at the end of the file is replaced by the last full page; a page-down near the
// end scrolls by fewer than P rows.
void Browse::next_page() {
  bool was_empty = page_.empty();
  for (std::size_t i = 0; i < page_rows_; ++i) {
    p_.display.check_break();
    if (!fill_end()) {
      if (was_empty) {
        last_page();
        return;
      }
      break;
    }
  }
  show_page();
}

void Browse::previous_page() {
  for (std::size_t i = 0; i < page_rows_; ++i) {
    p_.display.check_break();
    if (!fill_front()) break;
  }
  show_page();
}

// Positions the file on the page's last row, so that the next NEXT reads the name after it.
void Browse::position_after_page() {
  if (page_.empty()) {
    SET(f_.key);
    return;
  }
  const Row& last = page_.back();
  f_.name = last.name;
  SET(f_.key, f_.key, last.record);
  NEXT(f_.file);
  // When another station has deleted or renamed that record, the read took the name after its place: step
  // back over it, so that it is not passed over.
  if (p_.error_code() == 0 && POINTER(f_.file) != last.record) PREVIOUS(f_.file);
}

// Positions the file on the page's first row, so that the next PREVIOUS reads the name before it.
void Browse::position_before_page() {
  if (page_.empty()) {
    SET(f_.key);
    return;
  }
  const Row& first = page_.front();
  f_.name = first.name;
  SET(f_.key, f_.key, first.record);
  PREVIOUS(f_.file);
  if (p_.error_code() == 0 && POINTER(f_.file) != first.record) NEXT(f_.file);
}

// The page again from its first row (after a delete).
void Browse::same_page() {
  if (page_.empty()) {
    first_page();
    return;
  }
  Row first = page_.front();
  f_.name = first.name;
  SET(f_.key, f_.key, first.record);
  page_.clear();
  next_page();
}

// A page starting at the target record (or, with none, at the first name at or after the name field), with
// the bar on it; near the end of the file, the last page.
void Browse::find_record() {
  if (target_ != 0) {
    SET(f_.key, f_.key, target_);
  } else {
    SET(f_.key, f_.key);
    NEXT(f_.file);
    target_ = POINTER(f_.file);
    PREVIOUS(f_.file);  // step back, so that next page reads it again
  }
  page_.clear();
  next_page();
}

// Looks up the first and the last record in key order for the scroll marks.
void Browse::ends_check() {
  const bool restore = saved_request_ == program::kLookup && !ends_restored_;
  const std::uint32_t remembered = restore ? POINTER(f_.file) : 0;
  const values::String<kNameWidth> saved = f_.name;  // the whole record buffer

  set_lowest();
  SET(f_.key, f_.key);
  first_record_ = 0;
  if (!AT_EOF(f_.file)) {
    NEXT(f_.file);
    if (p_.error_code() == 0) first_record_ = POINTER(f_.file);
  }
  set_highest();
  SET(f_.key, f_.key);
  last_record_ = 0;
  if (!AT_BOF(f_.file)) {
    PREVIOUS(f_.file);
    if (p_.error_code() == 0) last_record_ = POINTER(f_.file);
  }
  counted_ = RECORDS(f_.file);
  if (restore) {
    GET(f_.file, remembered);  // the caller's current record again
    ends_restored_ = true;
  }
  f_.name = saved;
}

// --- Start and cycle ---

void Browse::blank_list_area() {
  p_.display.blank(list_top_, list_left_, def_.page_rows, kBarWidth);
}

void Browse::show_locator_cursor() {
  p_.display.set_cursor(window_top_ + kLocatorRow - 1, window_left_ + def_.locator_col - 1 + length_);
}

void Browse::start() {
  counted_ = 0;
  ends_restored_ = false;
  saved_request_ = p_.request_code;
  set_bar_row(1);
  list_top_ = p_.ui.field_row(kBar);
  list_left_ = p_.ui.field_col(kBar);
  window_top_ = list_top_ - def_.list_row + 1;
  window_left_ = list_left_ - def_.bar_col + 1;
  if (saved_request_ == program::kLookup) {
    target_ = POINTER(f_.file);
    if (target_ == 0) {
      SET(f_.key, f_.key);
      NEXT(f_.file);
      target_ = POINTER(f_.file);
    }
    find_record();
  } else {
    set_bar_row(1);
    first_page();
  }
  records_present_ = true;
}

void Browse::show_marks() {
  bool at_first = page_.empty() || page_.front().record == first_record_;
  bool at_last = page_.size() < page_rows_ || page_[page_rows_ - 1].record == last_record_;
  up_mark_.assign(at_first ? " " : std::string(1, kUpArrow));
  down_mark_.assign(at_last ? " " : std::string(1, kDownArrow));
  p_.ui.display_element(kUpMark);
  p_.ui.display_element(kDownMark);
}

void Browse::run() {
  screen::Ui& ui = p_.ui;
  screen::OpenScreen window = ui.open(screen_);
  p_.display.hide_cursor();
  start();
  for (;;) {
    p_.request_code = saved_request_;
    if (RECORDS(f_.file) != counted_) ends_check();
    show_marks();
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

// The page from the first name at or after the locator; beyond the last name, the last page.
void Browse::locate() {
  SET(f_.key, f_.key);
  NEXT(f_.file);
  if (p_.error_code() != 0) {
    SET(f_.key);
    PREVIOUS(f_.file);
  }
  target_ = POINTER(f_.file);
  PREVIOUS(f_.file);  // step back, so that next page reads it again
  page_.clear();
  next_page();
}

// Reads the bar row's record by its record number; false when it cannot be read.
bool Browse::read_bar_row() {
  std::size_t row = static_cast<std::size_t>(bar_row());
  if (row < 1 || row > page_.size()) return false;
  const Row& r = page_[row - 1];
  f_.name = r.name;
  GET(f_.file, r.record);
  return p_.error_code() == 0;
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
    target_ = POINTER(f_.file);
    first_page();
    if (page_.empty()) {
      records_present_ = false;
      p_.ui.select(kStart);
      return After::kSelected;
    }
    return After::kOnBar;
  }

  if (locator(code)) return After::kOnBar;
  if (length_ > 0) locate();

  switch (code) {
    case key::kIns:
      f_.name.clear();
      GET(f_.file, 0);
      call_form(program::kAdd);
      if (p_.request_code == program::kDone) {
        target_ = POINTER(f_.file);
        find_record();
        ends_check();
      }
      break;
    case key::kEnter:
    case key::kCtrlEnter: {
      bool read = read_bar_row();
      if (saved_request_ == program::kLookup && code == key::kEnter) {
        p_.request_code = program::kDone;  // the record read is the answer
        return After::kEnd;
      }
      if (read) {
        call_form(program::kChange);
        if (p_.request_code != program::kDone) break;
      }
      // Changed, or gone: the page is built again around the file's current record.
      target_ = POINTER(f_.file);
      find_record();
      ends_check();
      break;
    }
    case key::kDel:
      if (!read_bar_row()) break;
      call_form(program::kDelete);
      if (p_.request_code == program::kDone) {
        std::uint8_t kept = bar_row_.get();
        same_page();
        bar_row_.set(kept);
        ends_check();
      }
      break;
    case key::kDown: {
      bool full = page_.size() == page_rows_;
      position_after_page();
      if (fill_end()) {
        if (full) {
          p_.display.scroll(list_top_, list_left_, def_.page_rows, kBarWidth, 1);
          show_row(def_.page_rows);
        } else {
          // A short page (another station added a name): the new name fits below, and the bar goes onto it.
          show_page();
          set_bar_row(page_.size());
        }
      }
      break;
    }
    case key::kPgDn:
      position_after_page();
      next_page();
      break;
    case key::kCtrlPgDn:
      last_page();
      if (!page_.empty()) set_bar_row(page_.size());
      break;
    case key::kUp:
      position_before_page();
      if (fill_front()) {
        p_.display.scroll(list_top_, list_left_, def_.page_rows, kBarWidth, -1);
        show_row(1);
      }
      break;
    case key::kPgUp:
      position_before_page();
      previous_page();
      break;
    case key::kCtrlPgUp:
      first_page();
      set_bar_row(1);
      break;
    default:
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
