#pragma once

// The page writer: a report's printer bytes laid out as the sheets a dot-matrix printer would have made of
// them, and those sheets as a PDF or as UTF-8 text for the printers of today.
//
// The reports advance their pages by line feeds only (66 to a page) and move back with carriage returns, so
// the bytes are read as a printer reads them: a line feed moves down one line (the column kept), a carriage
// return back to column 1, a form feed to the top of the next page; any other byte is a code page 437
// character printed at the carriage and moves it right. A character printed over another replaces it (a blank
// over a character leaves the character); what falls beyond column 80 is lost, as on an 80-column printer.
//
// In the PDF every report page is one PDF page: the 80 by 66 grid of the printer (10 characters and 6 lines
// to the inch) scaled evenly to fit inside the margins of the paper and centred there, each character a glyph
// of DejaVu Sans Mono placed in its cell, the font embedded (the glyphs used), and the text written with its
// Unicode characters so that the PDF can be searched and its text copied.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillard::platform {

inline constexpr int kSheetLines = 66;
inline constexpr int kSheetColumns = 80;

// One report page: its 66 lines as code page 437 text, each without trailing blanks.
struct PrintedPage {
  std::array<std::string, kSheetLines> lines{};
};

// The pages the bytes make; a page is made only when a character is printed on it or a line feed passes its
// end (bytes that only move the carriage back make none).
std::vector<PrintedPage> lay_out_pages(std::string_view printer_bytes);

// The pages as UTF-8 text: each page's lines down to its last line that is not blank, each ended by a line
// feed, then a form feed.
std::string pages_as_text(const std::vector<PrintedPage>& pages);

enum class Paper { kLetter, kA4 };

struct PaperSize {
  double width_pt;  // PostScript points, 72 to the inch
  double height_pt;
};

PaperSize paper_size(Paper paper);
// "Letter" or "A4".
const char* paper_name(Paper paper);

// How report pages are put on paper: the paper, the margin on every side, and the font file (empty: DejaVu
// Sans Mono, found by fontconfig or at its Debian path).
struct PageSetup {
  Paper paper = Paper::kLetter;
  double margin_in = 0.4;
  std::string font_file{};

  // What could not be read, one line each (the default is kept).
  std::vector<std::string> problems{};

  using Lookup = std::function<const char*(const char* name)>;
  // QUILLARD_PAPER ("letter", "a4"; unset: the first word of /etc/papersize, then Letter),
  // QUILLARD_PRINT_MARGIN (inches, or millimetres with "mm": 0 to 2 in) and QUILLARD_PRINT_FONT (a font
  // file), as `lookup` gives them (Settings::from_environment passes the environment). `papersize_file` is
  // where the system's paper is named (/etc/papersize).
  static PageSetup from_environment(const Lookup& lookup, const std::string& papersize_file);
};

// The paper a name stands for ("letter", "A4", "a4 " ...); false for any other.
bool parse_paper(std::string_view name, Paper& paper);

// Where a page's character grid lies on the paper, in points from the top left corner.
struct PageGrid {
  double left_pt;
  double top_pt;
  double cell_width_pt;
  double cell_height_pt;
  double font_size_pt;
};

// The grid of a page on `setup`'s paper for a font whose characters advance `advance_em` of its size and
// whose glyphs stand `box_em` high (ascent to descent): the largest that keeps every glyph inside the
// margins.
PageGrid page_grid(const PageSetup& setup, double advance_em, double box_em = 0);

// Renders the pages as a PDF into `pdf`, with `title` in its document information. False, with the reason in
// `error` ("the font DejaVu Sans Mono was not found ..."), when it cannot be made. Safe to call from several
// threads (renders take turns).
bool render_pdf(const std::vector<PrintedPage>& pages, const PageSetup& setup, std::string_view title,
                std::string& pdf, std::string& error);

// A report's printer bytes as PDF bytes: lay_out_pages, then render_pdf.
bool render_report_pdf(std::string_view printer_bytes, const PageSetup& setup, std::string_view title,
                       std::string& pdf, std::string& error);

// The font file the PDF pages use under `setup`; empty, with the reason in `error`, when there is none.
std::string find_print_font(const PageSetup& setup, std::string& error);

}  // namespace quillard::platform
