#pragma once

// One design for the five copy lists: a ListDef says what differs between them (the key, the texts of row 3,
// the headings and columns, the selection bar, the locator), and copy_list() runs the design over it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "program/program.h"
#include "storage/storage.h"

namespace quillard::copy {

// The fields of a copy that a list shows, positions on and searches by.
enum class Column { kClient, kProduct, kNeededBy, kCoop, kSalesperson, kAnnouncer };

struct Heading {
  std::string_view text;
  int col = 1;
};

struct ColumnAt {
  Column column = Column::kClient;
  int col = 1;
};

struct ListDef {
  storage::Key& (*key)(storage::CopFile& cop) = nullptr;
  // Only the copies of the needed-date selection (all dates, or the last needed date) are listed.
  bool by_needed_date = false;

  // Row 3: the title, the locator prompt and the locator field.
  std::string_view title{};
  int title_col = 1;
  std::string_view prompt{};
  int prompt_col = 1;
  int locator_col = 1;
  int locator_length = 20;
  Column locator_target = Column::kClient;  // the field the typed start goes into

  // The key fields put back into the record buffer to position the file on a page row.
  std::vector<Column> key_fields{};

  std::vector<Heading> headings{};  // row 5
  std::vector<ColumnAt> columns{};  // of each list row
  int bar_col = 3;
  int bar_width = 76;
};

void copy_list(program::Program& p, const ListDef& def);

// The five lists: COMPANYNAME, DATENEEDED, SALESPERSON, ANNOUNCER and PRODUCT.
extern const ListDef kCompanyName;
extern const ListDef kDateNeeded;
extern const ListDef kSalesperson;
extern const ListDef kAnnouncer;
extern const ListDef kProduct;

// The day number a partly typed date stands for in the needed-date list's locator: month, day and year as
// typed (separated by "/", "-" or ".", or two digits each), the first day of the month when no day is typed,
// this year when no two-digit year is typed; a month or day beyond its range is taken as the nearest that
// exists. 0 when no digit is typed.
std::int32_t locator_day(std::string_view typed, int this_year, int year_base);

}  // namespace quillard::copy
