#pragma once

// The page table of a scrolling list: at most one page of list rows, each the record number of a record and
// what its row shows, read through one key of a file around the page. The page routines fill it at either
// end, show it with the bar on a target record, and move it: first, last, next and previous page, one row at
// either end, the same page after a delete, the page of a record or of a typed start. The ends check finds
// the first and the last record of the list for the scroll marks.
//
// The pick-list browses, the copy lists and the report choice lists are built on it, and run it through the
// list cycle (program/list_run.h). What differs between them is a PageDef (the page rows, the selection bar,
// the scroll marks) and the PageRows that a list implements: how a row is taken from the record buffer, put
// back into it and shown, the lowest and highest values of its key, and which records it lists.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/keys.h"
#include "program/program.h"
#include "storage/storage.h"
#include "values/types.h"

namespace quillard::program {

// What a list makes of the record just read: it lists it, passes over it, or the record lies beyond the
// records the list takes (a range of the key), which ends the reading in that direction.
enum class Listed { kYes, kNo, kBeyond };

struct PageDef {
  int page_rows = 1;  // the list rows, and the most rows the page table holds
  int bar_field = 0;  // the field of the selection bar: the list area starts at its row and column
  int bar_width = 1;  // the columns of the list area
  // The element ids of the up and down marks; 0: the list shows no marks and runs no ends check.
  int up_mark = 0;
  int down_mark = 0;
};

// How a list reads its key: what the page table asks of it beyond its rows.
class PageOrder {
 public:
  // The record buffer below (above) every key value of the list: the start (end) of its key order.
  virtual void set_lowest() = 0;
  virtual void set_highest() = 0;
  // Blanks the record buffer.
  virtual void clear_record() = 0;
  // Whether the list takes the record just read (reading forwards, or backwards); by default every record.
  virtual Listed listed(bool /*forward*/) const { return Listed::kYes; }

 protected:
  ~PageOrder() = default;
};

// What a list does with its rows. A Row is the list's own: what its row shows, and the record number in
// `record`, which the page table sets.
template <typename Row>
concept PageRow = std::copyable<Row> && requires(Row r) {
  r.record = std::uint32_t{};
};

template <PageRow Row>
class PageRows : public PageOrder {
 public:
  // The row of the record just read.
  virtual Row take_row() = 0;
  // Puts the row's key fields back into the record buffer, to position the file on its record.
  virtual void put_back(const Row& row) = 0;
  // Shows the row in the list row that the bar row names (the index of the list's repeat group).
  virtual void show(const Row& row) = 0;

 protected:
  ~PageRows() = default;
};

// The part of a page table that holds no rows: the bar row, the target record, the list area, the reads
// through the key and the ends check.
class PageTableBase {
 public:
  PageTableBase(const PageTableBase&) = delete;
  PageTableBase& operator=(const PageTableBase&) = delete;

  // The bar row, 1 ... page rows: the index of the list's repeat group and the variable of its bar.
  values::Byte& bar_row_var() { return bar_row_; }
  std::size_t bar_row() const { return bar_row_.get(); }
  void set_bar_row(std::size_t row) { bar_row_.set(static_cast<std::uint8_t>(row)); }
  // The scroll marks, for the list's display fields: the character 24 (25) or blank.
  values::String<1>& up_mark() { return up_mark_; }
  values::String<1>& down_mark() { return down_mark_; }
  // The record the next page display puts the bar on; 0: none.
  void set_target(std::uint32_t record) { target_ = record; }
  // The screen row and column of the list area, taken from the bar field when the list starts.
  int list_top() const { return list_top_; }
  int list_left() const { return list_left_; }

  // The ends check: the first and the last record of the list in key order, and the number of records in
  // the file. In lookup mode its first run puts the file's current record back as it found it. The record
  // buffer is kept.
  void ends_check();
  // True when the file holds another number of records than at the last ends check.
  bool records_changed();
  // Whether the list shows scroll marks and runs the ends check.
  bool has_marks() const { return def_.up_mark != 0; }
  // Blanks the record buffer and leaves the file without a current record (a read of record 0): what a form
  // that adds a record starts from.
  void blank_current();
  // The record number of the file's current record; 0: none.
  std::uint32_t current_record() { return storage::POINTER(file_); }

 protected:
  PageTableBase(Program& p, storage::Key& key, const PageDef& def, PageOrder& order);
  ~PageTableBase() = default;

  // The start of a list: no records counted, the bar on row 1, the list area from the bar field.
  void begin(bool lookup);
  // Reads on (forwards or backwards) to the next record the list takes; false at the end (beginning) of the
  // file, after an error, or beyond the records the list takes. Looks for Ctrl-Break before every read.
  bool read_listed(bool forward);
  // Positions the file at the key value in the record buffer and that record, and reads it (forwards or
  // backwards), so that the next read in that direction returns the record beyond it. When another station
  // has deleted the record or changed its key, the read took the record beyond its place: the file steps
  // back over it, so that it is not passed over.
  void read_onto(std::uint32_t record, bool forward);
  // Positions the file at the first record at or after the key value in the record buffer and steps back
  // before it; beyond the last record, before the last record. That record is the target.
  void search();
  void blank_list_area();
  void scroll(int lines);  // the list area: up (1) or down (-1)
  // Sets and shows the marks.
  void set_marks(bool at_first, bool at_last);

  Program& p_;
  storage::Key& key_;
  storage::File& file_;
  const PageDef def_;
  const std::size_t page_rows_;
  PageOrder& order_;

  values::Byte bar_row_;
  values::String<1> up_mark_;
  values::String<1> down_mark_;
  std::uint32_t target_ = 0;
  std::uint32_t first_record_ = 0;
  std::uint32_t last_record_ = 0;
  std::uint32_t counted_ = 0;
  bool lookup_ = false;
  bool ends_restored_ = false;
  int list_top_ = 0;
  int list_left_ = 0;
};

template <PageRow Row>
class PageTable final : public PageTableBase {
 public:
  PageTable(Program& p, storage::Key& key, const PageDef& def, PageRows<Row>& rows)
      : PageTableBase(p, key, def, rows), rows_(rows) {}

  // The rows of the table; row i of the table is list row i.
  const std::deque<Row>& rows() const { return page_; }
  bool empty() const { return page_.empty(); }
  std::size_t size() const { return page_.size(); }
  // Empties the table (when the list ends).
  void clear() { page_.clear(); }

  // The start of a list: the list area, then the first page, or in lookup mode the page of the file's
  // current record (with none, of the first record at or after the key value in the record buffer).
  void start(bool lookup);

  // --- The page routines ---
  // Fills one row at the end (front); false when the list has no further (earlier) record.
  bool fill_end();
  bool fill_front();
  // Shows table row `row` in list row `row`; the bar row is kept.
  void show_row(std::size_t row);
  // Shows the rows of the table; the bar goes onto the target record when it is on the page. The target is
  // then none, and the record buffer blank.
  void show_page();
  void first_page();
  void last_page();
  // A page that would run short at the end of the list is replaced by the last full page; a page-down near
  // the end moves by fewer rows than a page.
  void next_page();
  void previous_page();
  // Positions the file on the page's last (first) row, so that the next forward (backward) read returns the
  // record after (before) it.
  void position_after_page();
  void position_before_page();
  // The page again from its first row (after a delete).
  void same_page();
  // A page starting at the target record (or, with none, at the first record at or after the key value in
  // the record buffer), with the bar on it; near the end of the list, the last page.
  void find_record();
  void find_record(std::uint32_t target);
  // The page from the first record at or after the key value in the record buffer (a typed start); beyond
  // the last record, the last page.
  void locate();
  // Reads the bar row's record by its record number; false when it cannot be read. The row's key fields are
  // in the record buffer either way.
  bool read_bar_row();

  // --- The movements of the bar field ---
  // Down on the last row: the page scrolls up by one row onto the next record, the bar staying on the last
  // row; a short page (another station added a record) takes it below, with the bar on it.
  void scroll_down();
  // Up on row 1: the page scrolls down by one row onto the record before.
  void scroll_up();
  // Down (on the last row), PgDn, Ctrl-PgDn, Up (on row 1), PgUp and Ctrl-PgUp move the page; false for any
  // other key.
  bool move(int code);

  // Sets and shows the scroll marks: up unless the page starts with the first record, down unless it holds
  // its page rows and ends with the last record.
  void show_marks() {
    set_marks(page_.empty() || page_.front().record == first_record_,
              page_.size() < page_rows_ || page_[page_rows_ - 1].record == last_record_);
  }

 private:
  // Puts the row back into the record buffer and positions the file at its key value and record number.
  void position_at(const Row& row);

  PageRows<Row>& rows_;
  std::deque<Row> page_;
};

template <PageRow Row>
void PageTable<Row>::start(bool lookup) {
  begin(lookup);
  if (!lookup) {
    first_page();
    return;
  }
  target_ = storage::POINTER(file_);
  if (target_ == 0) {
    storage::SET(key_, key_);
    storage::NEXT(file_);
    target_ = storage::POINTER(file_);
  }
  find_record();
}

template <PageRow Row>
bool PageTable<Row>::fill_end() {
  if (!read_listed(true)) return false;
  Row row = rows_.take_row();
  row.record = storage::POINTER(file_);
  page_.push_back(row);
  if (page_.size() > page_rows_) page_.pop_front();
  return true;
}

template <PageRow Row>
bool PageTable<Row>::fill_front() {
  if (!read_listed(false)) return false;
  Row row = rows_.take_row();
  row.record = storage::POINTER(file_);
  page_.push_front(row);
  if (page_.size() > page_rows_) page_.pop_back();
  return true;
}

template <PageRow Row>
void PageTable<Row>::show_row(std::size_t row) {
  const std::uint8_t kept = bar_row_.get();
  set_bar_row(row);
  rows_.show(page_[row - 1]);
  bar_row_.set(kept);
}

template <PageRow Row>
void PageTable<Row>::show_page() {
  std::size_t noted = 0;
  for (std::size_t i = 1; i <= page_.size(); ++i) {
    show_row(i);
    if (page_[i - 1].record == target_) noted = i;
  }
  if (noted != 0) set_bar_row(noted);
  target_ = 0;
  rows_.clear_record();
}

template <PageRow Row>
void PageTable<Row>::first_page() {
  blank_list_area();
  page_.clear();
  rows_.set_lowest();
  storage::SET(key_, key_);
  while (page_.size() < page_rows_) {
    if (!fill_end()) break;
  }
  set_bar_row(1);
  show_page();
  if (has_marks()) ends_check();
}

template <PageRow Row>
void PageTable<Row>::last_page() {
  const std::uint8_t kept = bar_row_.get();
  blank_list_area();
  page_.clear();
  rows_.set_highest();
  storage::SET(key_, key_);
  while (page_.size() < page_rows_) {
    if (!fill_front()) break;
  }
  bar_row_.set(kept);
  show_page();
  if (has_marks()) ends_check();
}

template <PageRow Row>
void PageTable<Row>::next_page() {
  const bool was_empty = page_.empty();
  for (std::size_t i = 0; i < page_rows_; ++i) {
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

template <PageRow Row>
void PageTable<Row>::previous_page() {
  for (std::size_t i = 0; i < page_rows_; ++i) {
    if (!fill_front()) break;
  }
  show_page();
}

template <PageRow Row>
void PageTable<Row>::position_at(const Row& row) {
  rows_.put_back(row);
  storage::SET(key_, key_, row.record);
}

template <PageRow Row>
void PageTable<Row>::position_after_page() {
  if (page_.empty()) {
    storage::SET(key_);
    return;
  }
  const Row last = page_.back();
  rows_.put_back(last);
  read_onto(last.record, true);
}

template <PageRow Row>
void PageTable<Row>::position_before_page() {
  if (page_.empty()) {
    storage::SET(key_);
    return;
  }
  const Row first = page_.front();
  rows_.put_back(first);
  read_onto(first.record, false);
}

template <PageRow Row>
void PageTable<Row>::same_page() {
  if (page_.empty()) {
    first_page();
    return;
  }
  const Row first = page_.front();
  position_at(first);
  page_.clear();
  next_page();
}

template <PageRow Row>
void PageTable<Row>::find_record() {
  if (target_ != 0) {
    storage::SET(key_, key_, target_);
  } else {
    storage::SET(key_, key_);
    storage::NEXT(file_);
    target_ = storage::POINTER(file_);
    storage::PREVIOUS(file_);  // step back, so that next page reads it again
  }
  page_.clear();
  next_page();
}

template <PageRow Row>
void PageTable<Row>::find_record(std::uint32_t target) {
  target_ = target;
  find_record();
}

template <PageRow Row>
void PageTable<Row>::locate() {
  search();
  page_.clear();
  next_page();
}

template <PageRow Row>
bool PageTable<Row>::read_bar_row() {
  const std::size_t row = bar_row();
  if (row < 1 || row > page_.size()) return false;
  const Row& r = page_[row - 1];
  rows_.put_back(r);
  storage::GET(file_, r.record);
  return p_.error_code() == 0;
}

template <PageRow Row>
void PageTable<Row>::scroll_down() {
  const bool full = page_.size() == page_rows_;
  position_after_page();
  if (!fill_end()) return;
  if (full) {
    scroll(1);
    show_row(page_rows_);
  } else {
    show_page();
    set_bar_row(page_.size());
  }
}

template <PageRow Row>
void PageTable<Row>::scroll_up() {
  position_before_page();
  if (!fill_front()) return;
  scroll(-1);
  show_row(1);
}

template <PageRow Row>
bool PageTable<Row>::move(int code) {
  namespace key = platform::key;
  switch (code) {
    case key::kDown:
      scroll_down();
      return true;
    case key::kPgDn:
      position_after_page();
      next_page();
      return true;
    case key::kCtrlPgDn:
      last_page();
      if (!page_.empty()) set_bar_row(page_.size());
      return true;
    case key::kUp:
      scroll_up();
      return true;
    case key::kPgUp:
      position_before_page();
      previous_page();
      return true;
    case key::kCtrlPgUp:
      first_page();
      set_bar_row(1);
      return true;
    default:
      return false;
  }
}

}  // namespace quillard::program
