/*
 * Selects the unfinished copies needed by a given day and prints them as a table or as CSV.
 * due_list walks the file in needed-by order and copies what it needs into a DueList, which
 * due_text and due_csv then format without touching the file. Texts stay in code page 437 in the
 * list and become UTF-8 only on output. parse_due_days checks the number of days before a caller
 * passes it on.
 */
#include "web/due.h"

#include <algorithm>
#include <charconv>

#include "admin/csv.h"
#include "admin/fields.h"
#include "platform/cp437.h"
#include "storage/storage.h"
#include "values/dates.h"
#include "values/picture.h"
#include "values/text.h"

namespace quillard::web {

namespace {

// Makes a string of its own, because the record buffer is reused for the next record.
std::string stored(std::string_view text) {
  return std::string(values::clipped(text));
}

std::string date_shown(std::int32_t day) {
  return values::format(values::Value(day), values::kDatePicture);
}

// A code page 437 text as UTF-8, cut or padded with blanks to `width` characters.
std::string column(const std::string& cp437, std::size_t width) {
  // Cut and padded before the conversion, while one byte is one character; in UTF-8 a character
  // may take several bytes and the columns would shift.
  std::string text = cp437.substr(0, width);
  text.resize(width, ' ');
  return platform::cp437_to_utf8(text);
}

}  // namespace

std::size_t DueList::overdue() const {
  return static_cast<std::size_t>(
      std::count_if(copies.begin(), copies.end(), [](const DueCopy& c) { return c.overdue; }));
}

// With today 100 and days 7, last_day is 107: a copy needed on day 99 is overdue, those of 100 to
// 107 are due, and 108 ends the list.
DueList due_list(storage::CopFile& COP, std::int32_t today, int days) {
  DueList list;
  list.today = today;
  list.days = days;
  list.last_day = today + days;
  // Day numbers start at 1: a copy without a needed-by date (0) is never due.
  COP.clear();
  COP.NEEDEDBY.set(1);
  storage::SET(COP.NEEDKEY, COP.NEEDKEY);
  while (!storage::AT_EOF(COP)) {
    storage::NEXT(COP);
    if (COP.storage().error_code() != 0) break;
    const std::int32_t needed = COP.NEEDEDBY.get();
    // The records come in date order, so nothing after this one can be due. A completed copy, by
    // contrast, is only skipped, as later ones may still qualify.
    if (needed > list.last_day) break;
    if (COP.DATECOMPLE.get() != values::kNoDate) continue;
    list.copies.push_back(DueCopy{.record = storage::POINTER(COP),
                                  .needed = needed,
                                  .overdue = needed < today,
                                  .client = stored(COP.CLIENT.view()),
                                  .product = stored(COP.PRODUCT.view()),
                                  .writer = stored(COP.WRITER.view()),
                                  .announcer = stored(COP.ANNOUNCER.view()),
                                  .salesperson = stored(COP.SALESPERSON.view())});
  }
  COP.clear();
  return list;
}

// from_chars takes no leading blank or '+', and at != end turns down a tail as in "7d". days is
// written only on success, so run_due keeps its default when the argument is refused.
bool parse_due_days(const std::string& text, int& days) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || at != end || value < 0 || value > kMostDueDays) return false;
  days = value;
  return true;
}

std::string due_text(const DueList& list) {
  std::string out = "COPY DUE BY " + values::clip(date_shown(list.last_day)) + " (" +
                    std::to_string(list.days) + " DAYS FROM " + values::clip(date_shown(list.today)) + ")\n";
  out += "NEEDED BY  CLIENT                          PRODUCT               WRITER                ANNOUNCER\n";
  for (const DueCopy& c : list.copies) {
    // The widths of 30 and 20 and the gaps between them match the fixed heading above, so they
    // must change together.
    std::string line = date_shown(c.needed) + "   " + column(c.client, 30) + "  " + column(c.product, 20) +
                       "  " + column(c.writer, 20) + "  " + column(c.announcer, 20);
    if (c.overdue) line += "  OVERDUE";
    // Trimmed only after the mark is added, so that OVERDUE lines up whatever the length of the
    // announcer.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out += line + "\n";
  }
  out += std::to_string(list.copies.size()) + (list.copies.size() == 1 ? " copy" : " copies") + " due, " +
         std::to_string(list.overdue()) + " overdue\n";
  return out;
}

std::string due_csv(const DueList& list) {
  std::string out = admin::csv_row(
      {"NEEDEDBY", "CLIENT", "PRODUCT", "WRITER", "ANNOUNCER", "SALESPERSON", "OVERDUE", "RECORD"});
  for (const DueCopy& c : list.copies) {
    // The values must stay in the order of the column names above. Unlike the table, the texts are
    // not cut, and the salesperson and record number are included.
    out += admin::csv_row({admin::date_text(c.needed), admin::cp437_text_to_utf8(c.client),
                           admin::cp437_text_to_utf8(c.product), admin::cp437_text_to_utf8(c.writer),
                           admin::cp437_text_to_utf8(c.announcer), admin::cp437_text_to_utf8(c.salesperson),
                           c.overdue ? "Y" : "N", std::to_string(c.record)});
  }
  return out;
}

}  // namespace quillard::web
