/*
 * Moves a file along one key for a list's page of rows, and finds the list's two ends for its
 * scroll marks. begin runs first and resets what the ends check keeps. read_onto and search set
 * the place that the following read_listed goes on from, and read_listed asks order_ about each
 * record it reads. The file position and the record buffer are shared by all of these, so a step
 * that moves the file must be followed by a new positioning before rows are read on.
 */
#include "program/page_table.h"

#include <cstring>
#include <vector>

namespace quillard::program {

using storage::AT_BOF;
using storage::AT_EOF;
using storage::GET;
using storage::NEXT;
using storage::POINTER;
using storage::PREVIOUS;
using storage::RECORDS;
using storage::SET;

namespace {

constexpr const char* kUpArrow = "\x18";
constexpr const char* kDownArrow = "\x19";

}  // namespace

PageTableBase::PageTableBase(Program& p, storage::Key& key, const PageDef& def, PageOrder& order)
    : p_(p),
      key_(key),
      file_(key.file()),
      def_(def),
      page_rows_(static_cast<std::size_t>(def.page_rows)),
      order_(order) {}

void PageTableBase::begin(bool lookup) {
  counted_ = 0;
  lookup_ = lookup;
  ends_restored_ = false;
  set_bar_row(1);
  list_top_ = p_.ui.field_row(def_.bar_field);
  list_left_ = p_.ui.field_col(def_.bar_field);
}

bool PageTableBase::read_listed(bool forward) {
  for (;;) {
    p_.display.check_break();
    // Tested before the read, so the end of the file gives false without a failing read. A kNo
    // record only loops: if 7 of the records 4, 7, 9 is not listed, reading forwards from 4
    // returns on 9.
    if (forward ? AT_EOF(file_) : AT_BOF(file_)) return false;
    if (forward) {
      NEXT(file_);
    } else {
      PREVIOUS(file_);
    }
    if (p_.error_code() != 0) return false;
    switch (order_.listed(forward)) {
      case Listed::kYes:
        return true;
      case Listed::kBeyond:
        return false;
      case Listed::kNo:
        break;
    }
  }
}

void PageTableBase::read_onto(std::uint32_t record, bool forward) {
  SET(key_, key_, record);
  if (forward) {
    NEXT(file_);
    if (p_.error_code() == 0 && POINTER(file_) != record) PREVIOUS(file_);
  } else {
    PREVIOUS(file_);
    if (p_.error_code() == 0 && POINTER(file_) != record) NEXT(file_);
  }
}

void PageTableBase::search() {
  SET(key_, key_);
  NEXT(file_);
  // No key at or after the value: with keys 10, 20, 30 and 35 in the buffer, the target becomes
  // the record of 30, read backwards from the end.
  if (p_.error_code() != 0) {
    SET(key_);
    PREVIOUS(file_);
  }
  target_ = POINTER(file_);
  PREVIOUS(file_);  // step back, so that next page reads it again
}

void PageTableBase::blank_list_area() {
  p_.display.blank(list_top_, list_left_, def_.page_rows, def_.bar_width);
}

void PageTableBase::scroll(int lines) {
  p_.display.scroll(list_top_, list_left_, def_.page_rows, def_.bar_width, lines);
}

void PageTableBase::ends_check() {
  // Only the first lookup run restores the current record; later runs leave the file where the
  // backward read ended.
  const bool restore = lookup_ && !ends_restored_;
  const std::uint32_t remembered = restore ? POINTER(file_) : 0;
  // The whole record buffer, with the memo.
  const std::size_t length = file_.decl().data_length();
  const std::vector<unsigned char> saved(file_.record(), file_.record() + length);
  std::vector<char> saved_memo(file_.memo_size());
  if (!saved_memo.empty()) std::memcpy(saved_memo.data(), file_.memo(), saved_memo.size());

  order_.set_lowest();
  SET(key_, key_);
  first_record_ = read_listed(true) ? POINTER(file_) : 0;
  order_.set_highest();
  SET(key_, key_);
  last_record_ = read_listed(false) ? POINTER(file_) : 0;
  counted_ = RECORDS(file_);
  if (restore) {
    GET(file_, remembered);  // the caller's current record again
    ends_restored_ = true;
  }
  // Must follow the GET above, which reads into the same buffer.
  std::memcpy(file_.record(), saved.data(), length);
  if (!saved_memo.empty()) std::memcpy(file_.memo(), saved_memo.data(), saved_memo.size());
}

void PageTableBase::blank_current() {
  order_.clear_record();
  GET(file_, 0);
}

bool PageTableBase::records_changed() {
  return RECORDS(file_) != counted_;
}

void PageTableBase::set_marks(bool at_first, bool at_last) {
  up_mark_.assign(at_first ? " " : kUpArrow);
  down_mark_.assign(at_last ? " " : kDownArrow);
  p_.ui.display_element(def_.up_mark);
  p_.ui.display_element(def_.down_mark);
}

}  // namespace quillard::program
