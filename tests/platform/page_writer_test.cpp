/*
 * Checks the way from a printer's byte stream to laid-out pages and on to text or PDF. Layout,
 * settings and grid are tested as plain functions with tables of values. The PDF tests render into
 * a temporary folder and read the file back with the poppler tools, and they are skipped where
 * those or a font are missing. The test of the corners takes its expected positions from
 * page_grid, whose margins, centring and proportions have a test of their own.
 */
#include "platform/page_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf_tools.h"
#include "platform/cp437.h"
#include "temp_folder.h"

namespace quillard::platform {
namespace {

using testing::pdf_info;
using testing::pdf_page_lines;
using testing::pdf_pages;

// The non-blank lines of a list, in order.
std::vector<std::string> non_blank(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // An empty line and one made of blanks both have no first character that is not a blank, so both
  // are dropped.
  for (const std::string& l : lines)
    if (l.find_first_not_of(' ') != std::string::npos) out.push_back(l);
  return out;
}

// A page of the reports' kind: `lines` printed lines, each ended by a line feed and a carriage return, then
// line feeds to the end of the page.
std::string report_page(const std::vector<std::string>& lines) {
  // Each printed line brings one line feed and the padding adds the rest: 5 lines get 61 more, 66
  // in all, so the next page starts at its top. There must not be more lines than kSheetLines, or
  // the unsigned difference wraps round to a huge count.
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n\r";
  out.append(static_cast<std::size_t>(kSheetLines) - lines.size(), '\n');
  return out;
}

using ::quillard::testing::TempFolder;

TEST(PageLayout, ReadsTheBytesAsThePrinterDoes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t pages;
    // Lists just the lines with text. The loop below demands that a line missing from the map is
    // empty.
    std::map<int, std::string> lines;  // line (0-based, across pages) -> text
  };
  // In the overprinting row the return goes back to column 0, the blank passes over a, and x
  // replaces b, giving axcd. Pages come from printing and line feeds: a return after exactly 66
  // feeds opens no second page, but a z there does.
  const std::vector<Case> cases = {
      {"nothing", "", 0, {}},
      {"carriage returns only make no page", "\r\r", 0, {}},
      {"a line and its end", "abc\n\r", 1, {{0, "abc"}}},
      {"a line feed keeps the column", "ab\ncd", 1, {{0, "ab"}, {1, "  cd"}}},
      {"a carriage return overprints; a blank leaves what is there", "abcd\r x", 1, {{0, "axcd"}}},
      {"beyond column 80 is lost", std::string(85, 'x') + "\n\ry", 1, {{0, std::string(80, 'x')}, {1, "y"}}},
      {"66 line feeds fill a page, the 67th line is on page 2",
       std::string(66, '\n') + "\rz",
       2,
       {{66, "z"}}},
      {"exactly 66 line feeds are one page", "top" + std::string(66, '\n') + "\r", 1, {{0, "top"}}},
      {"a form feed starts the next page",
       "a\f"
       "b",
       2,
       {{0, "a"}, {66, "b"}}},
      {"code page 437 bytes stay as they are",
       "\xC9\xCD\xBB \x82\xF8\xAB",
       1,
       {{0, "\xC9\xCD\xBB \x82\xF8\xAB"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PrintedPage> pages = lay_out_pages(c.bytes);
    ASSERT_EQ(pages.size(), c.pages);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      for (int l = 0; l < kSheetLines; ++l) {
        // Turns page and line into the running number that the map uses: the first line of the
        // second page is 1 * 66 + 0 = 66.
        const int at = static_cast<int>(p) * kSheetLines + l;
        const auto it = c.lines.find(at);
        EXPECT_EQ(pages[p].lines[static_cast<std::size_t>(l)], it == c.lines.end() ? "" : it->second)
            << "line " << at;
      }
    }
  }
}

TEST(PageLayout, TextIsUtf8WithAFormFeedAfterEveryPage) {
  // The blank line between two printed ones must stay, while the 63 empty lines that fill up the
  // first page vanish before its form feed.
  const std::string bytes = report_page({"Caf\x82 \xC9\xCD\xBB", "", "\xAB mile"}) + report_page({"two"});
  EXPECT_EQ(pages_as_text(lay_out_pages(bytes)), "Café ╔═╗\n\n½ mile\n\ftwo\n\f");
}

TEST(PageSetupSettings, PaperMarginAndFont) {
  TempFolder dir;
  const std::string papersize = dir.file("papersize");
  struct Case {
    std::map<std::string, std::string> env;
    std::string system_paper;  // the contents of the papersize file; empty: no file
    Paper paper;
    double margin;
    std::size_t problems;
  };
  // A usable variable goes before the papersize file, and the file before the defaults of Letter
  // and 0.4 inch. An unknown paper in the file is passed over silently, but a bad variable falls
  // back and is reported as a problem. Millimetres are turned into inches: 12.7 / 25.4 = 0.5.
  const std::vector<Case> cases = {
      {{}, "", Paper::kLetter, 0.4, 0},
      {{}, "a4\n", Paper::kA4, 0.4, 0},
      {{}, "legal\n", Paper::kLetter, 0.4, 0},
      {{{"QUILLARD_PAPER", "A4"}}, "letter\n", Paper::kA4, 0.4, 0},
      {{{"QUILLARD_PAPER", "letter"}}, "a4\n", Paper::kLetter, 0.4, 0},
      {{{"QUILLARD_PAPER", "tabloid"}}, "", Paper::kLetter, 0.4, 1},
      {{{"QUILLARD_PRINT_MARGIN", "0.25"}}, "", Paper::kLetter, 0.25, 0},
      {{{"QUILLARD_PRINT_MARGIN", "0.5in"}}, "", Paper::kLetter, 0.5, 0},
      {{{"QUILLARD_PRINT_MARGIN", "12.7mm"}}, "", Paper::kLetter, 0.5, 0},
      {{{"QUILLARD_PRINT_MARGIN", "3"}}, "", Paper::kLetter, 0.4, 1},
      {{{"QUILLARD_PRINT_MARGIN", "-1"}}, "", Paper::kLetter, 0.4, 1},
      {{{"QUILLARD_PRINT_MARGIN", "wide"}}, "", Paper::kLetter, 0.4, 1},
  };
  for (const Case& c : cases) {
    // Clears away the file of the row before. Removing a file that is not there is no error.
    std::filesystem::remove(papersize);
    if (!c.system_paper.empty()) testing::write_file(papersize, c.system_paper);
    // The environment is handed in as a function, so the real variables of the process play no
    // part. The pointers it returns point into the row's own strings, which outlive the call.
    const PageSetup setup = PageSetup::from_environment(
        [&](const char* name) -> const char* {
          auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        papersize);
    EXPECT_EQ(setup.paper, c.paper);
    EXPECT_NEAR(setup.margin_in, c.margin, 1e-9);
    EXPECT_EQ(setup.problems.size(), c.problems);
  }
}

TEST(PageGridOnPaper, TheWholeGridFitsInsideTheMarginsAndIsCentred) {
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    for (double margin : {0.0, 0.4, 1.0}) {
      PageSetup setup;
      setup.paper = paper;
      setup.margin_in = margin;
      // The 80 columns and 66 lines at 10 and 6 to the inch would need 8 by 11 inches, so the grid
      // is scaled to fit. Letter with margins of 0.4 leaves 7.7 by 10.2 inches; height is the
      // tighter side, at 10.2 / 11 = 0.927, so the grid touches top and bottom and has room at the
      // sides.
      const PageGrid g = page_grid(setup, 0.6, 1.0);
      const PaperSize size = paper_size(paper);
      const double right = g.left_pt + kSheetColumns * g.cell_width_pt;
      const double bottom = g.top_pt + kSheetLines * g.cell_height_pt;
      // There are 72 points to the inch. The small tolerance allows for rounding when a side lies
      // exactly on its margin.
      EXPECT_GE(g.left_pt + 1e-6, margin * 72);
      EXPECT_GE(g.top_pt + 1e-6, margin * 72);
      EXPECT_LE(right, size.width_pt - margin * 72 + 1e-6);
      EXPECT_LE(bottom, size.height_pt - margin * 72 + 1e-6);
      EXPECT_NEAR(g.left_pt, size.width_pt - right, 1e-6);
      EXPECT_NEAR(g.top_pt, size.height_pt - bottom, 1e-6);
      // One side touches its margins: the grid is as large as it can be.
      EXPECT_TRUE(std::abs(g.left_pt - margin * 72) < 1e-6 || std::abs(g.top_pt - margin * 72) < 1e-6);
      // The printer's proportions: 10 characters and 6 lines to the inch.
      EXPECT_NEAR(g.cell_height_pt / g.cell_width_pt, 10.0 / 6.0, 1e-9);
      EXPECT_NEAR(g.font_size_pt * 0.6, g.cell_width_pt, 1e-9);
    }
  }
}

TEST(PageWriterPdf, AMissingFontIsNamed) {
  PageSetup setup;
  // A font named in the setup must not be replaced silently by another one: rendering fails, the
  // message gives the path, and the output stays empty.
  setup.font_file = "/nonexistent/NoSuchFont.ttf";
  std::string pdf, error;
  EXPECT_FALSE(render_report_pdf(report_page({"x"}), setup, "t", pdf, error));
  EXPECT_NE(error.find("/nonexistent/NoSuchFont.ttf"), std::string::npos) << error;
  EXPECT_TRUE(pdf.empty());
}

class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so render can count on the tools and a
    // font being there.
    if (!testing::have_poppler()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    std::string error;
    if (find_print_font(PageSetup{}, error).empty()) GTEST_SKIP() << error;
  }
  // Renders `bytes` on `paper` into a file and returns its path.
  std::string render(const std::string& bytes, Paper paper) {
    PageSetup setup;
    setup.paper = paper;
    std::string pdf, error;
    EXPECT_TRUE(render_report_pdf(bytes, setup, "Quillard test", pdf, error)) << error;
    // Named after the paper, so a second render on the same paper within a test replaces the first
    // file.
    const std::string path = dir_.file(std::string(paper_name(paper)) + ".pdf");
    testing::write_file(path, pdf);
    return path;
  }
  TempFolder dir_;
};

TEST_F(PdfTest, EveryPrintableCharacterOfTheCodePageComesBackAsItsUnicodeText) {
  // Every character from 1 to 254 but the line controls, 32 to a line.
  std::vector<std::string> lines;
  std::string line;
  for (int ch = 1; ch <= 254; ++ch) {
    // These three controls move the printing position and a blank leaves no mark, so none of them
    // could be found again in the PDF's text.
    if (ch == '\n' || ch == '\r' || ch == '\f' || ch == ' ') continue;
    line += static_cast<char>(ch);
    // The blank keeps neighbouring characters apart and makes 32 of them fill 64 columns, inside
    // the 80 that are printed.
    line += ' ';
    if (line.size() >= 64) {
      lines.push_back(line);
      line.clear();
    }
  }
  // Of the 254 characters 250 remain after the skipped ones: seven lines of 32, and this last line
  // with 26.
  lines.push_back(line);
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    SCOPED_TRACE(paper_name(paper));
    const std::string path = render(report_page(lines), paper);
    ASSERT_EQ(pdf_pages(path), 1);
    std::vector<std::string> want;
    for (const std::string& l : lines) {
      std::string t = cp437_to_utf8(l);
      // The blank after the last character is not expected back. Cutting by byte position works in
      // UTF-8 too, since the blank is a single byte.
      t.resize(t.find_last_not_of(' ') + 1);
      want.push_back(t);
    }
    EXPECT_EQ(non_blank(pdf_page_lines(path, 1)), want);
  }
}

TEST_F(PdfTest, OneSheetPerPageOfThePaperAskedForWithEveryLineInPlace) {
  std::string bytes;
  std::vector<std::vector<std::string>> pages;
  for (int p = 1; p <= 3; ++p) {
    std::vector<std::string> lines = {
        "                                  Production Order", "",
        "KXYZ RADIO                                                           PAGE   " + std::to_string(p),
        std::string(80, '-'), "   Client ACME \x82L\x82GANT \xC9\xCD\xCD\xBB \xAB\xF8"};
    // With the five heading lines this makes 60, and report_page fills up the other six.
    for (int i = 0; i < 55; ++i)
      lines.push_back("            memo line " + std::to_string(i) + " of page " + std::to_string(p));
    bytes += report_page(lines);
    pages.push_back(lines);
  }
  struct Size {
    Paper paper;
    const char* info;
  };
  // The sizes in points follow from the paper: 8.5 by 11 inches times 72 is 612 by 792, and 210 mm
  // / 25.4 * 72 is 595.276.
  for (const Size& s :
       {Size{Paper::kLetter, "612 x 792 pts (letter)"}, Size{Paper::kA4, "595.276 x 841.89 pts (A4)"}}) {
    SCOPED_TRACE(paper_name(s.paper));
    const std::string path = render(bytes, s.paper);
    ASSERT_EQ(pdf_pages(path), 3);
    EXPECT_EQ(pdf_info(path, "Page size"), s.info);
    for (int p = 0; p < 3; ++p) {
      std::vector<std::string> want;
      for (const std::string& l : pages[static_cast<std::size_t>(p)])
        want.push_back(cp437_to_utf8(l));
      // Compares words, so the width of the gaps between them does not count here; positions are
      // checked in the test of the corners.
      EXPECT_EQ(testing::words_of_lines(pdf_page_lines(path, p + 1)), testing::words_of_lines(want))
          << "page " << p + 1;
    }
  }
}

TEST_F(PdfTest, TheCornersOfTheGridLieInsideTheMarginsWhereTheGridPutsThem) {
  // A character in the first and last column of the first and last line.
  std::vector<std::string> lines(kSheetLines, "");
  // One letter, 78 blanks and one letter make the full 80 columns. Index 65 is the last of the 66
  // lines.
  lines[0] = "A" + std::string(78, ' ') + "B";
  lines[65] = "C" + std::string(78, ' ') + "D";
  std::string bytes;
  for (const std::string& l : lines)
    bytes += l + "\n\r";
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    SCOPED_TRACE(paper_name(paper));
    const std::string path = render(bytes, paper);
    PageSetup setup;
    setup.paper = paper;
    // DejaVu Sans Mono's advance and glyph box.
    const PageGrid grid = page_grid(setup, 1233.0 / 2048.0, (1901.0 + 483.0) / 2048.0);
    std::map<std::string, testing::PdfWord> words;
    for (const testing::PdfWord& w : testing::pdf_words(path, 1))
      words[w.text] = w;
    // Must hold before the lookups below, because operator[] would quietly add an empty word for a
    // letter that was not found.
    ASSERT_EQ(words.size(), 4u);
    // The left edge of the last column, which has 79 cells before it. B is checked against this
    // edge, and D against the cell's right edge.
    const double right = grid.left_pt + 79 * grid.cell_width_pt;
    EXPECT_NEAR(words["A"].x_min, grid.left_pt, 0.5);
    EXPECT_NEAR(words["C"].x_min, grid.left_pt, 0.5);
    EXPECT_NEAR(words["B"].x_min, right, 0.5);
    EXPECT_NEAR(words["D"].x_max, right + grid.cell_width_pt, 0.5);
    // Every glyph lies within the margins of 0.4 in.
    const PaperSize size = paper_size(paper);
    for (const auto& [text, w] : words) {
      EXPECT_GE(w.x_min, 0.4 * 72 - 0.5) << text;
      EXPECT_GE(w.y_min, 0.4 * 72 - 0.5) << text;
      EXPECT_LE(w.x_max, size.width_pt - 0.4 * 72 + 0.5) << text;
      EXPECT_LE(w.y_max, size.height_pt - 0.4 * 72 + 0.5) << text;
    }
    EXPECT_NEAR(words["C"].y_min - words["A"].y_min, 65 * grid.cell_height_pt, 0.5);
  }
}

TEST_F(PdfTest, SixtyPagesRenderInMemory) {
  std::string bytes;
  for (int p = 0; p < 60; ++p) {
    std::vector<std::string> lines;
    // Each line comes to 76 or 77 characters, so nothing is lost at column 80.
    for (int i = 0; i < 60; ++i)
      lines.push_back("line " + std::to_string(i) + std::string(70, '\xCD'));
    bytes += report_page(lines);
  }
  const auto start = std::chrono::steady_clock::now();
  std::string pdf, error;
  ASSERT_TRUE(render_report_pdf(bytes, PageSetup{}, "sixty", pdf, error)) << error;
  // The time is printed and not tested, so a slow machine cannot make the test fail.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("60 full pages rendered to %zu bytes of PDF in %.1f ms\n", pdf.size(), ms);
  const std::string path = dir_.file("sixty.pdf");
  testing::write_file(path, pdf);
  EXPECT_EQ(pdf_pages(path), 60);
}

}  // namespace
}  // namespace quillard::platform
