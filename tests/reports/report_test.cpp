// The report layer: bands as printed text, the page handling of a report, and the three layouts as declared.

#include "reports/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture.h"
#include "reports/layouts.h"
#include "values/picture.h"

namespace quillard::testing {
namespace {

using reports::Band;
using reports::Item;
using reports::Line;

TEST(BandTest, LinesEndWithALineFeedAndACarriageReturnAndAnEmptyLineWithALineFeed) {
  values::String<10> name;
  name.assign("ABCDEFGHIJ");
  values::Long date;
  date.set(day(1, 1, 2000));
  values::Short page;
  page.set(7);
  const Band band{{
      Line{{Item{.col = 3, .text = "Hi"}, Item{.col = 8, .width = 4, .var = name}}},
      Line{},
      Line{{Item{.col = 1, .width = 8, .var = date, .picture = &values::kDatePicture},
            Item{.col = 10, .width = 3, .var = page, .picture = &values::kNumber3Picture},
            Item{.col = 14, .width = 6, .text = "ab"}}},
      Line{.advances = false},
  }};
  // Strings are cut or padded to their width; a line reaches to the end of its last item.
  EXPECT_EQ(reports::band_text(band), "  Hi   ABCD\n\r\n 1/01/00   7 ab    \n\r\r");
  EXPECT_EQ(band.line_count(), 3);
  name.assign("XY");
  EXPECT_EQ(reports::band_text(Band{{Line{{Item{.col = 2, .width = 4, .var = name}}}}}), " XY  \n\r")
      << "the variable is read when the band is printed";
}

TEST(ReportTest, ABandThatDoesNotFitRunsThePageOutAndStartsTheNext) {
  DataFolder folder;
  ReportStation st(folder.path());
  reports::Counters counters;
  const reports::ReportDef def{
      .page_length = 5,
      .header = Band{{Line{
          {Item{.col = 1, .text = "H"},
           Item{.col = 3, .width = 3, .var = counters.page_number, .picture = &values::kNumber3Picture}}}}},
      .footer = Band{{Line{{Item{.col = 1, .text = "F"}}}}},
  };
  const Band two{{Line{{Item{.col = 1, .text = "a"}}}, Line{{Item{.col = 1, .text = "b"}}}}};
  reports::Report report(st.p->printer, def, counters);
  report.open();
  EXPECT_EQ(counters.page_number.get(), 1);
  report.print(two);
  report.print(two);  // 4 of 5 body lines
  report.send("\r");
  report.print(two);  // does not fit: the page is run out with one line feed
  EXPECT_EQ(counters.page_number.get(), 2);
  EXPECT_EQ(report.body_lines(), 2);
  EXPECT_EQ(st.printed(), "") << "nothing reaches the printer before the report is closed";
  EXPECT_EQ(report.close(), 0);
  EXPECT_EQ(st.printed(),
            "H   1\n\ra\n\rb\n\ra\n\rb\n\r\r\r\nF\n\r"
            "H   2\n\ra\n\rb\n\r\r\n\n\nF\n\r");
  EXPECT_FALSE(report.is_open());
}

// The three layouts, as printed with empty records: every line within 80 columns, no two items on one column,
// the bands' line counts, and pages of 66 lines.
TEST(LayoutTest, TheLayoutsFitTheirPages) {
  DataFolder folder;
  ReportStation st(folder.path());
  struct Case {
    reports::ReportKind kind;
    int page_length, header, footer, block;
  };
  const Case cases[] = {{reports::ReportKind::kProductionOrder, 59, 7, 0, 11},
                        {reports::ReportKind::kAffidavit, 50, 5, 11, 10},
                        {reports::ReportKind::kCoopAffidavit, 50, 5, 11, 10}};
  for (const Case& c : cases) {
    reports::RunData run;
    const reports::Layout l = reports::layout_of(c.kind, *st.p, run);
    EXPECT_EQ(l.report.page_length, c.page_length);
    EXPECT_EQ(l.report.header.line_count(), c.header);
    EXPECT_EQ(l.report.footer.line_count(), c.footer);
    EXPECT_EQ(l.copy_block.line_count(), c.block);
    EXPECT_EQ(l.memo_line.line_count(), 1);
    EXPECT_EQ(c.header + c.page_length + c.footer, 66);
    for (const Band* band : {&l.report.header, &l.report.footer, &l.copy_block, &l.memo_line}) {
      for (const Line& line : band->lines) {
        std::string used(81, ' ');
        for (const Item& item : line.items) {
          const int width = item.width > 0 ? item.width : static_cast<int>(item.text.size());
          ASSERT_GE(item.col, 1);
          ASSERT_LE(item.col + width - 1, reports::kPageColumns) << item.text;
          for (int col = item.col; col < item.col + width; ++col) {
            EXPECT_EQ(used[static_cast<std::size_t>(col)], ' ') << "two items at column " << col;
            used[static_cast<std::size_t>(col)] = 'x';
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillard::testing
