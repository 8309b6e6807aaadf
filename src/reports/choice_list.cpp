#include "reports/choice_list.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::reports {

namespace {

namespace key = platform::key;
using storage::AT_BOF;
using storage::AT_EOF;
using storage::GET;
using storage::NEXT;
using storage::POINTER;
using storage::PREVIOUS;
using storage::RECORDS;
using storage::SET;

// The fields of the list screen.
constexpr int kStart = 1;   // reached at start, and backwards from the second control
constexpr int kBarCtl = 2;  // leads on to the bar; Esc from the bar comes back here
constexpr int kBar = 3;     // the selection bar of the list

// Element ids of the display fields.
constexpr int kUpMark = 1;
constexpr int kDownMark = 2;
constexpr int kRowValue = 3;

// What stands in the same place in every instance.
constexpr int kPageRows = 12;
constexpr int kListRow = 4;
constexpr int kMarkCol = 3;
constexpr std::uint8_t kWindowColour = 0x5F;
constexpr std::uint8_t kFrameColour = 0x5E;
constexpr std::uint8_t kMarkColour = 0x5E;
constexpr std::uint8_t kShadowColour = 0x08;
constexpr std::string_view kHelpWindow = "GET_CLT";

constexpr char kUpArrow = '\x18';
constexpr char kDownArrow = '\x19';

// One row of the page: the copy's client and needed-by date as read, and its record number.
struct Row {
  values::String<30> client;
  values::Long needed;
  std::uint32_t record = 0;
};

class ChoiceList {
 public:
  ChoiceList(program::Program& p, const ChoiceListDef& def)
      : p_(p),
        def_(def),
        cop_(p.COP),
        key_(def.order == ChoiceListDef::Order::kClient ? p.COP.CLIENTKEY : p.COP.NEEDKEY),
        screen_(declare()) {}

  void run();

 private:
  screen::ScreenDef declare();

  // --- Page routines ---
  bool listed() const { return def_.listed == nullptr || def_.listed(p_); }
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
  void find_record();
  void ends_check();

  // --- The cycle ---
  void start();
  void show_marks();
  enum class After { kOnBar, kSelected, kEnd };
  After bar_field(int code);
  bool nothing_to_choose() const;
  void put_back(const Row& row);
  void blank_list_area();

  std::size_t bar_row() const { return bar_row_.get(); }
  void set_bar_row(std::size_t row) { bar_row_.set(static_cast<std::uint8_t>(row)); }
  // The lowest and highest values of the key components, for the start and the end of key order.
  void set_lowest() {
    cop_.CLIENT.chars.fill('\0');
    cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  }
  void set_highest() {
    cop_.CLIENT.chars.fill('\xFF');
    cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::max());
  }

  program::Program& p_;
  const ChoiceListDef& def_;
  storage::CopFile& cop_;
  storage::Key& key_;

  // The working data of one call.
  std::deque<Row> page_;           // at most kPageRows rows; row i of the table is list row i
  values::Byte bar_row_;           // the bar row, 1 ... kPageRows; also the index of the list rows
  values::String<30> row_client_;  // the value being shown in a list row
  values::Long row_needed_;
  values::String<1> up_mark_;
  values::String<1> down_mark_;
  std::uint32_t target_ = 0;
  std::uint32_t first_record_ = 0;
  std::uint32_t last_record_ = 0;
  std::uint32_t counted_ = 0;
  std::int16_t saved_request_ = 0;
  bool records_present_ = true;
  bool ends_restored_ = false;
  int list_top_ = 0;  // screen row and column of the list area
  int list_left_ = 0;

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
                   .colour = kFrameColour});
  for (const Rect& r : {d.shadow_side, d.shadow_bottom})
    e.push_back(Paint{.row = r.row,
                      .col = r.col,
                      .rows = r.rows,
                      .cols = r.cols,
                      .colour = kShadowColour,
                      .keep_characters = true});
  e.push_back(Text{.row = 2, .col = d.title_col, .text = std::string(d.title)});
  e.push_back(DisplayField{.row = kListRow,
                           .col = kMarkCol,
                           .var = up_mark_,
                           .picture = &values::kStringPicture<1>,
                           .colour = kMarkColour,
                           .id = kUpMark});
  e.push_back(DisplayField{.row = kListRow + kPageRows - 1,
                           .col = kMarkCol,
                           .var = down_mark_,
                           .picture = &values::kStringPicture<1>,
                           .colour = kMarkColour,
                           .id = kDownMark});
  e.push_back(Control{});  // kStart
  e.push_back(Control{});  // kBarCtl
  e.push_back(Repeat{.down = kPageRows, .row_step = 1, .index = bar_row_, .members = 2});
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
  e.push_back(
      Bar{.row = kListRow, .col = d.bar_col, .var = bar_row_, .width = d.bar_width, .back = field(kBarCtl)});
  return ScreenDef{.rows = d.rows,
                   .cols = d.cols,
                   .row = d.row,
                   .col = d.col,
                   .colour = kWindowColour,
                   .help = kHelpWindow,
                   .elements = std::move(e)};
}

// --- Page routines. They read COPY.DAT through the list's key, around the page, and pass over the copies
// the list does not show. ---

// Fills one row at the end of the page; false at the end of the file.
bool ChoiceList::fill_end() {
  for (;;) {
    if (AT_EOF(cop_)) return false;
    p_.display.check_break();
    NEXT(cop_);
    if (p_.error_code() != 0) return false;
    if (listed()) break;
  }
  page_.push_back(Row{cop_.CLIENT, cop_.NEEDEDBY, POINTER(cop_)});
  if (page_.size() > kPageRows) page_.pop_front();
  return true;
}

// Fills one row at the front of the page; false at the beginning of the file.
bool ChoiceList::fill_front() {
  for (;;) {
    if (AT_BOF(cop_)) return false;
    p_.display.check_break();
    PREVIOUS(cop_);
    if (p_.error_code() != 0) return false;
    if (listed()) break;
  }
  page_.push_front(Row{cop_.CLIENT, cop_.NEEDEDBY, POINTER(cop_)});
  if (page_.size() > kPageRows) page_.pop_back();
  return true;
}

// Shows table row `row` in list row `row`; the bar row is kept.
void ChoiceList::show_row(int row) {
  const std::uint8_t kept = bar_row_.get();
  bar_row_.set(static_cast<std::uint8_t>(row));
  const Row& r = page_[static_cast<std::size_t>(row - 1)];
  row_client_ = r.client;
  row_needed_ = r.needed;
  p_.ui.display_element(kRowValue);
  bar_row_.set(kept);
}

// Shows the rows of the table; the bar goes onto the target record when it is on the page.
void ChoiceList::show_page() {
  std::size_t noted = 0;
  for (std::size_t i = 1; i <= page_.size(); ++i) {
    show_row(static_cast<int>(i));
    if (page_[i - 1].record == target_) noted = i;
  }
  if (noted != 0) set_bar_row(noted);
  target_ = 0;
  cop_.clear();
}

void ChoiceList::first_page() {
  blank_list_area();
  page_.clear();
  set_lowest();
  SET(key_, key_);
  while (page_.size() < kPageRows) {
    if (!fill_end()) break;
  }
  set_bar_row(1);
  show_page();
  ends_check();
}

void ChoiceList::last_page() {
  const std::uint8_t kept = bar_row_.get();
  blank_list_area();
  page_.clear();
  set_highest();
  SET(key_, key_);
  while (page_.size() < kPageRows) {
    if (!fill_front()) break;
  }
  bar_row_.set(kept);
  show_page();
  ends_check();
}

// A page that would run short at the end of the file is replaced by the last full page; a page-down near the
// end scrolls by fewer rows.
void ChoiceList::next_page() {
  const bool was_empty = page_.empty();
  for (std::size_t i = 0; i < kPageRows; ++i) {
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

void ChoiceList::previous_page() {
  for (std::size_t i = 0; i < kPageRows; ++i) {
    if (!fill_front()) break;
  }
  show_page();
}

// Positions the file on the page's last row, so that the next NEXT reads the copy after it.
void ChoiceList::position_after_page() {
  if (page_.empty()) {
    SET(key_);
    return;
  }
  const Row& last = page_.back();
  put_back(last);
  SET(key_, key_, last.record);
  NEXT(cop_);
  // When another station has deleted that copy or changed its key, the read took the copy after its place:
  // step back over it, so that it is not passed over.
  if (p_.error_code() == 0 && POINTER(cop_) != last.record) PREVIOUS(cop_);
}

// Positions the file on the page's first row, so that the next PREVIOUS reads the copy before it.
void ChoiceList::position_before_page() {
  if (page_.empty()) {
    SET(key_);
    return;
  }
  const Row& first = page_.front();
  put_back(first);
  SET(key_, key_, first.record);
  PREVIOUS(cop_);
  if (p_.error_code() == 0 && POINTER(cop_) != first.record) NEXT(cop_);
}

// A page starting at the target record (or, with none, at the first copy at or after the key value in the
// record buffer), with the bar on it when it is listed; near the end of the file, the last page.
void ChoiceList::find_record() {
  if (target_ != 0) {
    SET(key_, key_, target_);
  } else {
    SET(key_, key_);
    NEXT(cop_);
    target_ = POINTER(cop_);
    PREVIOUS(cop_);  // step back, so that next page reads it again
  }
  page_.clear();
  next_page();
}

// Looks up the first and the last listed copy in key order for the scroll marks.
void ChoiceList::ends_check() {
  const bool restore = saved_request_ == program::kLookup && !ends_restored_;
  const std::uint32_t remembered = restore ? POINTER(cop_) : 0;
  const storage::CopyRecord saved = cop_;  // the whole record buffer, with the memo
  const values::String<storage::kCopyMemoSize> saved_memo = cop_.MEMO;

  set_lowest();
  SET(key_, key_);
  first_record_ = 0;
  while (!AT_EOF(cop_)) {
    p_.display.check_break();
    NEXT(cop_);
    if (p_.error_code() != 0) break;
    if (listed()) {
      first_record_ = POINTER(cop_);
      break;
    }
  }
  set_highest();
  SET(key_, key_);
  last_record_ = 0;
  while (!AT_BOF(cop_)) {
    p_.display.check_break();
    PREVIOUS(cop_);
    if (p_.error_code() != 0) break;
    if (listed()) {
      last_record_ = POINTER(cop_);
      break;
    }
  }
  counted_ = RECORDS(cop_);
  if (restore) {
    GET(cop_, remembered);  // the caller's current record again
    ends_restored_ = true;
  }
  static_cast<storage::CopyRecord&>(cop_) = saved;
  cop_.MEMO = saved_memo;
}

// --- Start and cycle ---

void ChoiceList::blank_list_area() {
  p_.display.blank(list_top_, list_left_, kPageRows, def_.bar_width);
}

// A row back into the record buffer, for positioning and as the answer when its copy cannot be read.
void ChoiceList::put_back(const Row& row) {
  cop_.CLIENT = row.client;
  cop_.NEEDEDBY = row.needed;
}

void ChoiceList::start() {
  counted_ = 0;
  ends_restored_ = false;
  saved_request_ = p_.request_code;
  set_bar_row(1);
  list_top_ = p_.ui.field_row(kBar);
  list_left_ = p_.ui.field_col(kBar);
  if (saved_request_ == program::kLookup) {
    target_ = POINTER(cop_);
    if (target_ == 0) {
      SET(key_, key_);
      NEXT(cop_);
      target_ = POINTER(cop_);
    }
    find_record();
  } else {
    first_page();
  }
  records_present_ = true;
}

void ChoiceList::show_marks() {
  const bool at_first = page_.empty() || page_.front().record == first_record_;
  const bool at_last = page_.size() < kPageRows || page_[kPageRows - 1].record == last_record_;
  up_mark_.assign(at_first ? " " : std::string(1, kUpArrow));
  down_mark_.assign(at_last ? " " : std::string(1, kDownArrow));
  p_.ui.display_element(kUpMark);
  p_.ui.display_element(kDownMark);
}

void ChoiceList::run() {
  screen::Ui& ui = p_.ui;
  screen::OpenScreen window = ui.open(screen_);
  p_.display.hide_cursor();
  start();
  for (;;) {
    p_.request_code = saved_request_;
    if (RECORDS(cop_) != counted_) ends_check();
    show_marks();
    ui.set_end_keys({key::kCtrlEsc, key::kCtrlEnter});
    const int field = ui.field_entry();
    const int code = ui.last_key();
    if (code == key::kCtrlEsc) break;
    if (field == kStart) {
      if (code == key::kEsc || !records_present_) break;
      continue;  // on to the bar
    }
    if (field == kBarCtl) {
      ui.select(code == key::kEsc ? kStart : kBar);
      continue;
    }
    if (field == kBar) {
      const After after = bar_field(code);
      if (after == After::kEnd) break;
      if (after == After::kOnBar) ui.select(kBar);
    }
  }
  page_.clear();
}

// True when the bar has no row to stand on: the page is empty, or every row of a client list shows a blank
// client (copies whose client is blank are in the key when they have a date). The bar then completes without
// reading a key, and the list would go round without end.
bool ChoiceList::nothing_to_choose() const {
  if (def_.order != ChoiceListDef::Order::kClient) return page_.empty();
  return std::all_of(page_.begin(), page_.end(), [](const Row& r) { return r.client.blank(); });
}

ChoiceList::After ChoiceList::bar_field(int code) {
  if (nothing_to_choose()) {
    // No copy to choose from: the list ends by itself.
    records_present_ = false;
    p_.ui.select(kStart);
    return After::kSelected;
  }

  switch (code) {
    case key::kEnter: {
      if (saved_request_ != program::kLookup) break;
      const std::size_t row = bar_row();
      if (row >= 1 && row <= page_.size()) {
        const Row& r = page_[row - 1];
        put_back(r);
        GET(cop_, r.record);
      }
      p_.request_code = program::kDone;  // the record read is the answer
      return After::kEnd;
    }
    case key::kDown: {
      const bool full = page_.size() == kPageRows;
      position_after_page();
      if (fill_end()) {
        if (full) {
          p_.display.scroll(list_top_, list_left_, kPageRows, def_.bar_width, 1);
          show_row(kPageRows);
        } else {
          // A short page (another station added a copy): the new row fits below, and the bar goes onto it.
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
        p_.display.scroll(list_top_, list_left_, kPageRows, def_.bar_width, -1);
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
      // No locator and no form: characters, Backspace, Ins, Del and Ctrl-Enter do nothing.
      break;
  }
  return After::kOnBar;
}

}  // namespace

void choice_list(program::Program& p, const ChoiceListDef& def) {
  ChoiceList list(p, def);
  list.run();
}

}  // namespace quillard::reports
