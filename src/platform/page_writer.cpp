/*
 * Turns the bytes a report sends to a printer into pages of text, and those pages into a PDF held
 * in memory. lay_out_pages replays the bytes on a grid of lines and columns; render_pdf then finds
 * a font, loads it, lets page_grid fit the sheet to the paper and draws line by line through
 * cairo. Page text stays in code page 437 until it is drawn or written out as UTF-8. Loaded fonts
 * and the answer from fontconfig are shared by the whole process, each behind its own mutex.
 */
#include "platform/page_writer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "platform/cp437.h"

namespace quillard::platform {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMillimetresPerInch = 25.4;
// The printer's own pitch: 10 characters and 6 lines to the inch.
constexpr double kPrinterCellWidthIn = 0.1;
constexpr double kPrinterCellHeightIn = 1.0 / 6.0;
constexpr double kMaxMarginIn = 2.0;

constexpr const char* kFontFamily = "DejaVu Sans Mono";
// The pattern is what fontconfig is asked for; kFontFamily is what its answer is compared with, so
// the two must name the same family.
constexpr const char* kFontPattern = "DejaVu Sans Mono:style=Book";
constexpr const char* kFontDebianPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A margin: a number of inches ("0.4", "0.4in") or of millimetres ("10mm"), from 0 to 2 inches.
bool parse_margin(std::string_view text, double& inches) {
  std::string value = lower(trim(text));
  // The unit decides the scale and is cut off before the number is read: "10mm" becomes 10 / 25.4,
  // about 0.39 inches. A bare "mm" is too short to count as a unit and fails as a number.
  double scale = 1.0;
  if (value.size() > 2 && value.compare(value.size() - 2, 2, "mm") == 0) {
    scale = 1.0 / kMillimetresPerInch;
    value.resize(value.size() - 2);
  } else if (value.size() > 2 && value.compare(value.size() - 2, 2, "in") == 0) {
    value.resize(value.size() - 2);
  }
  value = std::string(trim(value));
  if (value.empty()) return false;
  double number = 0;
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, number);
  // The number must use up the whole text, so "0.4x" is refused rather than read as 0.4.
  if (ec != std::errc() || ptr != end) return false;
  number *= scale;
  // Written as a negated range so that NaN, which from_chars accepts, fails too. On every refusal
  // `inches` keeps its old value, which from_environment relies on for its default.
  if (!(number >= 0 && number <= kMaxMarginIn)) return false;
  inches = number;
  return true;
}

// --- The font ---

// One font file, loaded once for the life of the process: its FreeType face, cairo's face over it, its
// metrics and the glyph of every code page 437 character.
struct LoadedFont {
  FT_Face face = nullptr;
  cairo_font_face_t* cairo = nullptr;
  // The three metrics are fractions of the em, so multiplying by a font size gives points. The two
  // tables below are indexed by the code page 437 byte.
  double advance_em = 0.6;
  double ascent_em = 0.8;
  double descent_em = -0.2;  // below the baseline: negative
  std::array<unsigned long, 256> glyph{};
  std::array<std::string, 256> utf8{};
};

// Held by render_pdf from start to end, because the font cache and the FreeType objects it shares
// have no locking of their own.
std::mutex& render_mutex() {
  static std::mutex m;
  return m;
}

// Started once. A failed start is remembered as null as well, so it is not tried again in this
// process.
FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// Loads `path` (under render_mutex); null with the reason when it cannot be used.
const LoadedFont* load_font(const std::string& path, std::string& error) {
  // Never freed: cairo may keep its face over ours until the process ends.
  static auto* fonts = new std::map<std::string, LoadedFont>();
  // Only fonts that loaded fully are in the map, so a failed path is tried afresh next time. Map
  // entries never move, which keeps the returned pointers valid as more fonts are added.
  if (auto it = fonts->find(path); it != fonts->end()) return &it->second;
  FT_Library library = freetype();
  if (library == nullptr) {
    error = "FreeType could not be started";
    return nullptr;
  }
  LoadedFont font;
  if (FT_New_Face(library, path.c_str(), 0, &font.face) != 0) {
    error = "the font file " + path + " cannot be read";
    return nullptr;
  }
  const double em = font.face->units_per_EM > 0 ? font.face->units_per_EM : 2048.0;
  // FT_LOAD_NO_SCALE gives the advance in font units, which the division by the em below needs.
  // One letter is enough to measure, since a font not marked as fixed width is refused here.
  if (FT_Load_Char(font.face, 'M', FT_LOAD_NO_SCALE) != 0 || !FT_IS_FIXED_WIDTH(font.face)) {
    FT_Done_Face(font.face);
    error = "the font file " + path + " is not a monospaced font";
    return nullptr;
  }
  font.advance_em = static_cast<double>(font.face->glyph->advance.x) / em;
  font.ascent_em = font.face->ascender / em;
  font.descent_em = font.face->descender / em;
  const FT_UInt question = FT_Get_Char_Index(font.face, '?');
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(ch));
    // NUL and the no-break space are drawn and recorded as a plain space.
    const char32_t shown = (u == 0 || u == 0xA0) ? U' ' : u;
    FT_UInt index = FT_Get_Char_Index(font.face, shown);
    std::string text;
    // A character the font lacks becomes a question mark both as glyph and as text, so what is
    // copied from the PDF agrees with what is seen. A missing space is let through, as it shows
    // nothing.
    if (index == 0 && shown != U' ') {
      index = question;
      text = "?";
    } else {
      append_utf8(text, shown);
    }
    font.glyph[static_cast<std::size_t>(ch)] = index;
    font.utf8[static_cast<std::size_t>(ch)] = text;
  }
  font.cairo = cairo_ft_font_face_create_for_ft_face(font.face, 0);
  if (cairo_font_face_status(font.cairo) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo cannot use the font: ") +
            cairo_status_to_string(cairo_font_face_status(font.cairo));
    return nullptr;
  }
  return &fonts->emplace(path, font).first->second;
}

// The file of DejaVu Sans Mono as fontconfig names it; empty when fontconfig has no such font.
std::string ask_fontconfig() {
  std::string file;
  if (FcInit() == FcFalse) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontPattern));
  if (pattern == nullptr) return file;
  // Both substitutions must come before the match: they apply the configured rules and fill in the
  // values the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // fontconfig always offers some font: only the family asked for will do.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(family)) == kFontFamily &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    // The family and path strings belong to the match, so the path has to be copied into `file`
    // before this call.
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  // The page writer asks fontconfig nothing more: its configuration and caches are given back.
  FcFini();
  return file;
}

// ask_fontconfig, once for the life of the process.
std::string fontconfig_file() {
  static std::mutex m;
  static std::string file;
  static bool asked = false;
  // The lock is held during the question itself, so callers arriving together wait for one answer.
  // An empty answer is remembered too.
  std::lock_guard<std::mutex> guard(m);
  if (!asked) file = ask_fontconfig();
  asked = true;
  return file;
}

// Cairo calls this with each piece of the PDF in order; `closure` is the string that render_pdf
// handed over with the surface.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The glyphs and text of one line, with a cluster for every character: the PDF maps each glyph to its
// character.
void show_line(cairo_t* cr, const LoadedFont& font, const PageGrid& grid, double baseline,
               const std::string& line) {
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  glyphs.reserve(line.size());
  clusters.reserve(line.size());
  for (std::size_t col = 0; col < line.size(); ++col) {
    const auto ch = static_cast<unsigned char>(line[col]);
    const std::string& utf8 = font.utf8[ch];
    // The position comes from the grid column, not from adding up advances, so columns line up
    // exactly from one line to the next.
    glyphs.push_back(cairo_glyph_t{font.glyph[ch],
                                   grid.left_pt + static_cast<double>(col) * grid.cell_width_pt, baseline});
    // A cluster ties a number of UTF-8 bytes to one glyph. The byte 0xC4, a horizontal box line,
    // is three bytes in UTF-8 and gives {3, 1}. The byte counts must add up to the size of `text`,
    // or cairo reports an error.
    clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size()), 1});
    text += utf8;
  }
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                         cairo_text_cluster_flags_t{});
}

}  // namespace

// --- The pages ---

std::vector<PrintedPage> lay_out_pages(std::string_view printer_bytes) {
  std::vector<PrintedPage> pages;
  std::size_t line = 0;  // the line of the report, from its first page on
  std::size_t col = 0;
  // Adds pages up to the one that holds line `at`, so pages skipped over exist as blank ones. The
  // reference holds only until the next call, which may move the vector.
  auto page_for = [&](std::size_t at) -> PrintedPage& {
    while (pages.size() <= at / kSheetLines)
      pages.emplace_back();
    return pages[at / kSheetLines];
  };
  for (const char byte : printer_bytes) {
    switch (byte) {
      case '\n':
        // A line feed moves down without going back to column 0; that takes a carriage return.
        // When it completes a sheet, the sheet is created even if nothing was printed on it.
        ++line;
        if (line % kSheetLines == 0) page_for(line - 1);
        break;
      case '\r':
        col = 0;
        break;
      case '\f':
        line = (line / kSheetLines + 1) * kSheetLines;
        page_for(line - 1);
        col = 0;
        break;
      default:
        // Characters past the right edge are dropped, yet the column still counts on, so nothing
        // wraps to the next line.
        if (col < static_cast<std::size_t>(kSheetColumns)) {
          std::string& text = page_for(line).lines[line % kSheetLines];
          if (text.size() <= col) text.resize(col + 1, ' ');
          // A space moves on without erasing, as on paper: "abc", a carriage return and " x" leave
          // "axc". Any other character replaces what was there.
          if (byte != ' ') text[col] = byte;
        }
        ++col;
        break;
    }
  }
  for (PrintedPage& page : pages) {
    for (std::string& text : page.lines) {
      // Trailing spaces go, and a line of nothing but spaces becomes empty, which is the test
      // pages_as_text and render_pdf use for a blank line.
      const std::size_t end = text.find_last_not_of(' ');
      text.resize(end == std::string::npos ? 0 : end + 1);
    }
  }
  return pages;
}

std::string pages_as_text(const std::vector<PrintedPage>& pages) {
  std::string out;
  for (const PrintedPage& page : pages) {
    std::size_t last = page.lines.size();
    while (last > 0 && page.lines[last - 1].empty())
      --last;
    for (std::size_t i = 0; i < last; ++i) {
      for (const char c : page.lines[i])
        append_cp437_utf8(out, static_cast<std::uint8_t>(c));
      out += '\n';
    }
    // Each page ends in a form feed that stands in for its blank last lines; a blank page is the
    // form feed alone.
    out += '\f';
  }
  return out;
}

// --- The paper ---

PaperSize paper_size(Paper paper) {
  // A4 is 210 by 297 millimetres; Letter 8.5 by 11 inches.
  if (paper == Paper::kA4)
    return {210.0 / kMillimetresPerInch * kPointsPerInch, 297.0 / kMillimetresPerInch * kPointsPerInch};
  return {8.5 * kPointsPerInch, 11.0 * kPointsPerInch};
}

const char* paper_name(Paper paper) {
  return paper == Paper::kA4 ? "A4" : "Letter";
}

// `paper` is written only on success, so a caller's default survives an unknown name.
bool parse_paper(std::string_view name, Paper& paper) {
  const std::string value = lower(trim(name));
  if (value == "letter") {
    paper = Paper::kLetter;
    return true;
  }
  if (value == "a4") {
    paper = Paper::kA4;
    return true;
  }
  return false;
}

PageSetup PageSetup::from_environment(const Lookup& lookup, const std::string& papersize_file) {
  // An empty lookup counts as an environment with nothing set.
  auto get = [&](const char* name) -> const char* { return lookup ? lookup(name) : nullptr; };
  PageSetup setup;
  const char* paper = get("QUILLARD_PAPER");
  // The file is read only when the variable is unset or blank. A wrong value in the variable is
  // reported and leaves the default, without turning to the file.
  if (paper != nullptr && !trim(paper).empty()) {
    if (!parse_paper(paper, setup.paper))
      setup.problems.push_back(std::string("QUILLARD_PAPER: \"") + paper + "\" is not letter or a4; using " +
                               paper_name(setup.paper));
  } else {
    std::ifstream in(papersize_file);
    std::string word;
    // The system's paper, when it is one of the two; any other is passed over for Letter.
    if (in >> word) parse_paper(word, setup.paper);
  }
  const char* margin = get("QUILLARD_PRINT_MARGIN");
  if (margin != nullptr && !trim(margin).empty() && !parse_margin(margin, setup.margin_in))
    setup.problems.push_back(std::string("QUILLARD_PRINT_MARGIN: \"") + margin +
                             "\" is not a margin of 0 to 2 in (or mm); using 0.4 in");
  const char* font = get("QUILLARD_PRINT_FONT");
  if (font != nullptr) setup.font_file = std::string(trim(font));
  return setup;
}

PageGrid page_grid(const PageSetup& setup, double advance_em, double box_em) {
  const PaperSize size = paper_size(setup.paper);
  const double margin = setup.margin_in * kPointsPerInch;
  const double width = std::max(size.width_pt - 2 * margin, 1.0);
  const double height = std::max(size.height_pt - 2 * margin, 1.0);
  const double sheet_width = kSheetColumns * kPrinterCellWidthIn * kPointsPerInch;
  const double sheet_height = kSheetLines * kPrinterCellHeightIn * kPointsPerInch;
  if (advance_em <= 0) advance_em = 0.6;
  // A glyph box taller than its line reaches over the first and the last line of the page by half the
  // difference: that too must stay inside the margins.
  const double cell_width = kPrinterCellWidthIn * kPointsPerInch;
  const double cell_height = kPrinterCellHeightIn * kPointsPerInch;
  // At full size the font is 7.2 / advance_em points. With an advance of 0.6 that is 12, so a box
  // of 1.16 em is 13.92 points high in a 12 point line and overhangs by 1.92.
  const double overhang = std::max(box_em * cell_width / advance_em - cell_height, 0.0);
  // The smaller ratio makes the sheet fit both ways and keeps the proportions of the cells. It may
  // also exceed 1 and enlarge the sheet.
  const double scale = std::min(width / sheet_width, height / (sheet_height + overhang));
  PageGrid grid{};
  grid.cell_width_pt = kPrinterCellWidthIn * kPointsPerInch * scale;
  grid.cell_height_pt = kPrinterCellHeightIn * kPointsPerInch * scale;
  grid.left_pt = (size.width_pt - sheet_width * scale) / 2;
  grid.top_pt = (size.height_pt - sheet_height * scale) / 2;
  // Chosen so that one advance fills one cell exactly.
  grid.font_size_pt = grid.cell_width_pt / advance_em;
  return grid;
}

// --- The PDF ---

std::string find_print_font(const PageSetup& setup, std::string& error) {
  // A font file that was set explicitly is used or reported; it never gives way to another font
  // without a word.
  if (!setup.font_file.empty()) {
    if (::access(setup.font_file.c_str(), R_OK) == 0) return setup.font_file;
    error = "the font file " + setup.font_file + " (QUILLARD_PRINT_FONT) cannot be read";
    return {};
  }
  std::string file = fontconfig_file();
  if (!file.empty() && ::access(file.c_str(), R_OK) == 0) return file;
  if (::access(kFontDebianPath, R_OK) == 0) return kFontDebianPath;
  error = std::string("the font ") + kFontFamily + " was not found (fontconfig has none and " +
          kFontDebianPath + " is missing; install the package fonts-dejavu-core)";
  return {};
}

bool render_pdf(const std::vector<PrintedPage>& pages, const PageSetup& setup, std::string_view title,
                std::string& pdf, std::string& error) {
  std::lock_guard<std::mutex> guard(render_mutex());
  // Cleared first, so `pdf` is empty after any failure; it is filled only once cairo has reported
  // success.
  pdf.clear();
  const std::string path = find_print_font(setup, error);
  if (path.empty()) return false;
  const LoadedFont* font = load_font(path, error);
  if (font == nullptr) return false;

  const PaperSize size = paper_size(setup.paper);
  const PageGrid grid = page_grid(setup, font->advance_em, font->ascent_em - font->descent_em);
  std::string out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append_to_string, &out, size.width_pt, size.height_pt);
  const std::string title_text(title);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title_text.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Quillard");
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, font->cairo);
  cairo_set_font_size(cr, grid.font_size_pt);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would round shapes and metrics to whole pixels; switched off, they stay true to the
  // fractional cell sizes of the grid.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // The glyph box (ascent to descent) centred in its cell: box-drawing characters, which fill the box, meet
  // the ones above and below.
  const double baseline_offset =
      grid.cell_height_pt / 2 + (font->ascent_em + font->descent_em) / 2 * grid.font_size_pt;
  for (const PrintedPage& page : pages) {
    for (std::size_t line = 0; line < page.lines.size(); ++line) {
      if (page.lines[line].empty()) continue;
      show_line(cr, *font, grid,
                grid.top_pt + static_cast<double>(line) * grid.cell_height_pt + baseline_offset,
                page.lines[line]);
    }
    // Called for blank pages too, so the PDF has as many pages as the report.
    cairo_show_page(cr);
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF into `out`, so it must come before `out` is moved, and
  // the surface status is read after it to catch an error in that last step.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo could not make the PDF: ") + cairo_status_to_string(status);
    return false;
  }
  pdf = std::move(out);
  return true;
}

bool render_report_pdf(std::string_view printer_bytes, const PageSetup& setup, std::string_view title,
                       std::string& pdf, std::string& error) {
  return render_pdf(lay_out_pages(printer_bytes), setup, title, pdf, error);
}

}  // namespace quillard::platform
