#pragma once

// The layouts of the three printed reports: the production order, the affidavit and the co-op affidavit.
// Each is a page layout (body length, header, footer) with its two body bands, the copy block and the memo
// line, bound to the copy record buffer, the station record and the working data of a print run.

#include <cstdint>
#include <string_view>

#include "program/program.h"
#include "reports/report.h"
#include "values/types.h"

namespace quillard::reports {

// The text of a commercial is printed as 20 lines of 60 characters.
inline constexpr int kMemoLines = 20;
inline constexpr int kMemoLineWidth = 60;

// The working data of one print run that the bands show.
struct RunData {
  Counters counters;
  values::Long today;                        // a day number, taken before the first page and after each copy
  values::String<15> cassette_note;          // "Cassette Needed" or blank
  values::String<8> coop_note;               // "Co-Op Ad" or blank
  values::String<kMemoLineWidth> memo_line;  // the memo line being printed
};

struct Layout {
  ReportDef report;
  Band copy_block;
  Band memo_line;
};

enum class ReportKind : std::uint8_t { kProductionOrder, kAffidavit, kCoopAffidavit };

// The title a report's header prints ("Production Order").
std::string_view report_title(ReportKind kind);
// The report's short name: the word of the report command and of a PDF file's name ("single", "affidavit",
// "coop").
std::string_view report_name(ReportKind kind);

// The layout of a report over the program's record buffers and a run's data; both must outlive it.
Layout layout_of(ReportKind kind, program::Program& p, RunData& run);

}  // namespace quillard::reports
