#pragma once

// The due list: the copies that must be finished soon. A copy is due when its needed-by date falls no later
// than a number of days from today and it has no completion date; one needed before today is overdue. The
// list is in needed-by order (COP:NEEDKEY: the oldest first, copies of one date by record number). The due
// command and the browser view's due page both show this one selection.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/files.h"

namespace quillard::web {

inline constexpr int kDefaultDueDays = 7;
inline constexpr int kMostDueDays = 3660;

struct DueCopy {
  std::uint32_t record = 0;
  std::int32_t needed = 0;  // day number
  bool overdue = false;
  // As stored, in code page 437.
  std::string client;
  std::string product;
  std::string writer;
  std::string announcer;
  std::string salesperson;
};

struct DueList {
  std::int32_t today = 0;
  int days = kDefaultDueDays;
  std::int32_t last_day = 0;  // today + days
  std::vector<DueCopy> copies;

  std::size_t overdue() const;
};

// Reads the due copies through COP:NEEDKEY; COP must be open. The record buffer is left blank.
DueList due_list(storage::CopFile& COP, std::int32_t today, int days);

// The number of days of a command's or a page's argument: 0 to kMostDueDays; false for anything else.
bool parse_due_days(const std::string& text, int& days);

// The list as the due command prints it: a heading, one line per copy (UTF-8), and a count.
std::string due_text(const DueList& list);
// The list as CSV (UTF-8, RFC 4180), one row per copy after a row of column names; dates as MM/DD/YYYY.
std::string due_csv(const DueList& list);

}  // namespace quillard::web
