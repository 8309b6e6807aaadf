#pragma once

// The cycle of a scrolling list over its page table: the pick-list browses, the copy lists and the report
// choice lists run it. A list screen declares two invisible entry controls and then the selection bar over
// its page rows (fields 1, 2 and 3). The cycle puts the request code back at the top of every round, keeps
// the scroll marks right, ends at Ctrl-Esc or at Esc on field 1, leads from field 2 on to the bar, and acts
// on the keys the bar hands back: the locator that collects a typed start, the form that adds, changes and
// deletes (Ins, Enter and Ctrl-Enter, Del), Enter choosing in a lookup, and the page movements.
//
// What differs between the lists is a ListMode (lookup, form, locator, where the bar goes after a delete)
// and the few ListSteps a list implements.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "program/page_table.h"
#include "program/program.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/text.h"

namespace quillard::program {

// The fields of every list screen, in this order.
constexpr int kListStart = 1;    // reached at start, and backwards from the second control
constexpr int kListControl = 2;  // leads on to the bar (the locator then takes keys); Esc goes back
constexpr int kListBar = 3;      // the selection bar over the page rows; its back-field is kListControl

// The typed start of a list: the string field that shows it, the most characters it takes (0: the list has
// no locator), and where its first character stands, in rows and columns from the top-left corner of the
// list area.
struct ListLocator {
  int id = 0;
  int length = 0;
  int row = 0;
  int col = 0;
};

struct ListMode {
  // Called with the lookup request code, the list starts on the page of the file's current record and Enter
  // chooses the bar row's record.
  bool lookups = false;
  // Adds, changes and deletes the record in the record buffer by the request code, which it leaves at kDone
  // when it wrote the file. Null: Ins, Del, Ctrl-Enter and Enter outside a lookup do nothing, and an empty
  // list ends at once.
  void (*form)(Program& p) = nullptr;
  // Ctrl-Enter on the two entry controls copies the screen into its variables and passes on through them.
  bool ctrl_enter_passes = false;
  // After a delete the bar goes onto the new last row when the page got shorter; otherwise it keeps its row.
  bool bar_within_page = false;
  ListLocator locator{};
};

// What a list does beyond its page rows.
class ListSteps {
 public:
  // Copies the locator as typed into the field of the record buffer it searches by.
  virtual void copy_locator(std::string_view /*typed*/) {}
  // Whether the locator takes a character; one it refuses beeps and changes nothing.
  virtual bool locator_takes(int /*code*/) const { return true; }
  // True when the page holds rows but none the bar can stand on: the list ends as an empty one does.
  virtual bool no_row_to_choose() const { return false; }

 protected:
  ~ListSteps() = default;
};

template <PageRow Row>
class ListRun {
 public:
  ListRun(Program& p, PageTable<Row>& page, ListSteps& steps, const ListMode& mode)
      : p_(p), page_(page), steps_(steps), mode_(mode) {}

  // Opens the list's window, runs the cycle until the list ends and empties the page table; the window is
  // closed on return. The request code is as the cycle left it: the saved one, or kDone for a choice.
  void run(const screen::ScreenDef& screen);

 private:
  enum class After { kOnBar, kSelected, kEnd };
  After bar_field(int code);
  bool empty_list();
  bool form_key(int code);
  // Adds the key to the locator; true when it needs nothing more now: a refused character, or one of a burst
  // of typing with more of it waiting, collected before the list moves so that it costs one search.
  bool locator(int code);
  void call_form(std::int16_t request);
  void blank_locator();
  void show_locator_cursor();
  bool has_locator() const { return mode_.locator.length > 0; }
  void check_ends() {
    if (page_.has_marks()) page_.ends_check();
  }

  Program& p_;
  PageTable<Row>& page_;
  ListSteps& steps_;
  const ListMode mode_;

  std::int16_t saved_request_ = 0;
  bool lookup_ = false;
  bool records_present_ = true;
  // The locator: the text shown, of which the first `length_` characters are the start typed so far.
  std::string typed_;
  std::size_t length_ = 0;
};

template <PageRow Row>
void ListRun<Row>::run(const screen::ScreenDef& screen) {
  namespace key = platform::key;
  screen::Ui& ui = p_.ui;
  screen::OpenScreen window = ui.open(screen);
  p_.display.hide_cursor();
  saved_request_ = p_.request_code;
  lookup_ = mode_.lookups && saved_request_ == kLookup;
  page_.start(lookup_);
  records_present_ = true;
  for (;;) {
    p_.request_code = saved_request_;
    if (page_.has_marks()) {
      if (page_.records_changed()) page_.ends_check();
      page_.show_marks();
    }
    ui.set_end_keys({key::kCtrlEsc, key::kCtrlEnter});
    const int field = ui.field_entry();
    const int code = ui.last_key();
    if (code == key::kCtrlEsc) break;
    if (mode_.ctrl_enter_passes && code == key::kCtrlEnter &&
        (field == kListStart || field == kListControl)) {
      ui.pass_through_from_current();
      continue;
    }
    if (field == kListStart) {
      if (code == key::kEsc || !records_present_) break;
      continue;  // on to the second control
    }
    if (field == kListControl) {
      if (code == key::kEsc) {
        ui.select(kListStart);
        if (has_locator()) blank_locator();
      } else {
        ui.select(kListBar);
        if (has_locator()) {
          length_ = 0;
          show_locator_cursor();
        }
      }
      continue;
    }
    if (field == kListBar) {
      const After after = bar_field(code);
      if (after == After::kEnd) break;
      // The list stays on the bar: the locator keeps what was typed so far.
      if (after == After::kOnBar) ui.select(kListBar);
    }
  }
  page_.clear();
}

template <PageRow Row>
void ListRun<Row>::blank_locator() {
  typed_.clear();
  length_ = 0;
  p_.ui.set_string(mode_.locator.id, typed_);
  p_.display.hide_cursor();
}

template <PageRow Row>
void ListRun<Row>::show_locator_cursor() {
  p_.display.set_cursor(page_.list_top() + mode_.locator.row,
                        page_.list_left() + mode_.locator.col + static_cast<int>(length_));
}

template <PageRow Row>
void ListRun<Row>::call_form(std::int16_t request) {
  p_.request_code = request;
  mode_.form(p_);
  if (has_locator()) show_locator_cursor();
}

template <PageRow Row>
bool ListRun<Row>::locator(int code) {
  namespace key = platform::key;
  const bool character = key::is_character(code);
  if (character) {
    if (!steps_.locator_takes(code)) {
      p_.ui.beep();
      return true;
    }
    if (length_ < static_cast<std::size_t>(mode_.locator.length)) {
      typed_.resize(length_);
      typed_.push_back(static_cast<char>(code));
      ++length_;
    }
  } else if (code == key::kBackspace) {
    if (length_ > 0) typed_.resize(--length_);
  } else {
    length_ = 0;
    typed_.clear();
  }
  p_.ui.set_string(mode_.locator.id, typed_);
  show_locator_cursor();
  steps_.copy_locator(values::clipped(typed_));
  const auto locator_key = [](int c) { return key::is_character(c) || c == key::kBackspace; };
  return locator_key(code) && locator_key(p_.ui.peek_key());
}

// The page is empty, or holds no row to choose: a list with a form adds a record at once; when none is added,
// or the list has no form, the list ends. True when the list goes on.
template <PageRow Row>
bool ListRun<Row>::empty_list() {
  if (mode_.form != nullptr && page_.empty()) {
    page_.blank_current();
    call_form(kAdd);
    page_.set_target(page_.current_record());
    page_.first_page();
    if (!page_.empty()) return true;
  }
  records_present_ = false;
  p_.ui.select(kListStart);
  return false;
}

template <PageRow Row>
typename ListRun<Row>::After ListRun<Row>::bar_field(int code) {
  namespace key = platform::key;
  if (page_.empty() || steps_.no_row_to_choose()) return empty_list() ? After::kOnBar : After::kSelected;

  if (has_locator()) {
    if (locator(code)) return After::kOnBar;
    // The page from the first record at or after the typed start; beyond the last record, the last page.
    if (length_ > 0) {
      steps_.copy_locator(values::clipped(typed_));
      page_.locate();
    }
  }
  if (code == key::kEnter && lookup_) {
    page_.read_bar_row();
    p_.request_code = kDone;  // the record read (or, gone, the row put back) is the answer
    return After::kEnd;
  }
  if (mode_.form != nullptr && form_key(code)) return After::kOnBar;
  page_.move(code);  // Down on the last row, Up on row 1, PgDn, PgUp, Ctrl-PgDn, Ctrl-PgUp
  return After::kOnBar;
}

// Ins adds, Enter and Ctrl-Enter change, Del deletes the bar row's record through the form; false for any
// other key.
template <PageRow Row>
bool ListRun<Row>::form_key(int code) {
  namespace key = platform::key;
  switch (code) {
    case key::kIns:
      page_.blank_current();
      call_form(kAdd);
      if (p_.request_code == kDone) {
        page_.find_record(page_.current_record());
        check_ends();
      }
      return true;
    case key::kEnter:
    case key::kCtrlEnter:
      if (page_.read_bar_row()) {
        call_form(kChange);
        if (p_.request_code != kDone) return true;
      }
      // Changed, or gone: the page is built again around the file's current record.
      page_.find_record(page_.current_record());
      check_ends();
      return true;
    case key::kDel:
      if (!page_.read_bar_row()) return true;
      call_form(kDelete);
      if (p_.request_code == kDone) {
        const std::size_t kept = page_.bar_row();
        page_.same_page();
        page_.set_bar_row(mode_.bar_within_page ? std::max<std::size_t>(1, std::min(kept, page_.size()))
                                                : kept);
        check_ends();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace quillard::program
