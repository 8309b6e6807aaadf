#pragma once

// The report layer: printed pages of 80 columns and 66 lines, advanced by line feeds, made from a declared
// layout. A layout (ReportDef) gives the number of body lines of a page, the page header band and the page
// footer band; a procedure declares its body bands beside it and prints them one after the other:
//
//   Counters counters;
//   const ReportDef kLayout{.page_length = 59, .header = {...}, .footer = {...}};
//   Report report(p.printer, kLayout, counters);
//   report.open();                 // page 1's header
//   report.print(kCopyBlock);      // a new page first when the band does not fit
//   report.send("\r");             // bytes of its own, no line advance
//   report.close();                // the page run out; the job goes to the printer
//
// A band is a list of lines, and a line a list of items, each a text or a variable through its display
// picture at a column and in a width. The items are read when the band is printed, so a band shows what its
// variables hold at that moment.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"
#include "values/picture.h"
#include "values/types.h"
#include "values/variable.h"

namespace quillard::reports {

// The width of a printed line.
inline constexpr int kPageColumns = 80;

// One item of a printed line: a text as it stands, or a variable through its display picture (without one,
// its plain text), at a column (1-based) in a width (0: the text's own length). Strings are left-aligned and
// cut or padded with blanks to the width.
struct Item {
  int col = 1;
  int width = 0;
  std::string text{};
  values::VarRef var{};
  const values::Picture* picture = nullptr;
};

// One printed line. A line with items ends with a line feed followed by a carriage return, an empty line with
// a single line feed. A line that does not advance sends its items and a carriage return only, and is no line
// of the page (the footer of the production order is one carriage return).
struct Line {
  std::vector<Item> items{};
  bool advances = true;
};

struct Band {
  std::vector<Line> lines{};

  // The lines of the page the band takes.
  int line_count() const;
};

struct ReportDef {
  int page_length = 59;  // body lines of a page, between the header and the footer
  Band header{};
  Band footer{};
};

// The page number and the line number of the report being printed: the header shows the page number.
struct Counters {
  values::Short page_number;
  values::Short line_number;
};

// The text of a band as it is printed, with its items filled in and every line end.
std::string band_text(const Band& band);

// One report being printed. The pages are collected and go to the printer as one job when the report is
// closed: two stations printing to one file never mix their pages, and a run that ends before its close (the
// program ended at the stop screen or at the critical-error prompt) prints nothing of itself.
class Report {
 public:
  Report(platform::Printer& printer, const ReportDef& def, Counters& counters)
      : printer_(printer), def_(def), counters_(counters) {}
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Page 1: the line number 1, the page number 0, then the page header.
  void open();
  // Prints a body band; a band that does not fit in the body lines left starts a new page (the page is run
  // out first).
  void print(const Band& band);
  // Bytes of their own, without page handling (a carriage return that does not advance a line).
  void send(std::string_view bytes);
  // Runs out the page and prints the job. 0, or the printer's error when the job could not be printed (the
  // user gave up at the critical-error prompt).
  int close();
  // Runs out the page and hands the job over instead of printing it.
  std::string close_unprinted();

  bool is_open() const { return open_; }
  // The body lines printed on the current page.
  int body_lines() const { return body_; }
  // What has been collected and not yet printed.
  const std::string& job() const { return job_; }

 private:
  void page_header();
  void run_out();

  platform::Printer& printer_;
  const ReportDef& def_;
  Counters& counters_;
  std::string job_;
  int body_ = 0;
  bool open_ = false;
};

// Prints `bytes` as one job of their own, opened and closed at once (the carriage return sent before a
// report). 0 or the printer's error.
int print_alone(platform::Printer& printer, std::string_view bytes);

}  // namespace quillard::reports
