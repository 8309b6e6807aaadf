/*
 * Builds the three reports as data: bands of lines whose items are either fixed text or references
 * to variables, each at a column. layout_of picks the builder; both builders start the copy block
 * from copy_lines and add the first line of the memo, while the later memo lines go through a band
 * of their own. No record is read here: the items refer to the record buffers and the run's data,
 * so one layout, built before the first copy is found, prints whatever those hold at that moment.
 */
#include "reports/layouts.h"

#include <string>

#include "values/picture.h"
#include "values/variable.h"

namespace quillard::reports {

namespace {

// The parentheses matter: with braces the count would be taken as a character, giving a string of
// two characters.
const std::string kHyphens(kPageColumns, '-');

// A text item, and a variable item through a picture (strings without one).
Item text(int col, std::string_view t) {
  return Item{.col = col, .text = std::string(t)};
}
// The item keeps a reference, so the variable must still exist when the band is printed; fixed
// text is copied into its item instead.
Item value(int col, int width, values::VarRef var, const values::Picture* picture = nullptr) {
  return Item{.col = col, .width = width, .var = var, .picture = picture};
}
Item date(int col, values::Long& day) {
  return value(col, values::kDatePicture.width(), day, &values::kDatePicture);
}
const Line kEmpty{};

// STA:PHONE holds the number as the text of its picture; it is printed through the phone picture.
values::VarRef phone_of(storage::StaFile& STA) {
  return values::VarRef(&STA.PHONE,
                        values::picture_string_type(sizeof STA.PHONE, values::kStoredPhonePicture));
}

// The first 60 characters of the memo: memo line 1, printed in the copy block.
values::VarRef first_memo_line(storage::CopFile& COP) {
  return values::VarRef(COP.MEMO.chars.data(), values::string_type(kMemoLineWidth));
}

// Where the call letters and the cart numbers stand on line 2 of the copy block.
struct CallColumns {
  int am_calls, am_suffix, am_cart;
  int fm_calls, fm_suffix, fm_cart;
};
// Each suffix stands 4 columns after its call letters and each cart number 4 after its suffix:
// letters in 47-50, "-AM" in 51-53, a blank, then the cart number in 55-57.
constexpr CallColumns kProductionCalls{47, 51, 55, 65, 69, 73};
constexpr CallColumns kAffidavitCalls{48, 52, 56, 65, 69, 73};
constexpr CallColumns kCoopCalls{47, 51, 55, 64, 68, 72};

// Lines 1-9 of the copy block, the same in the three reports but for the call letters.
std::vector<Line> copy_lines(program::Program& p, RunData& run, const CallColumns& c) {
  storage::CopFile& COP = p.COP;
  storage::StaFile& STA = p.STA;
  return {
      Line{{text(1, kHyphens.c_str())}},
      Line{{text(4, "Client"), value(11, 30, COP.CLIENT), value(c.am_calls, 4, STA.AMCALLS),
            text(c.am_suffix, "-AM"), value(c.am_cart, 3, COP.AMCARTNUM, &values::kNumber3Picture),
            value(c.fm_calls, 4, STA.FMCALLS), text(c.fm_suffix, "-FM"),
            value(c.fm_cart, 3, COP.FMCARTNUM, &values::kNumber3Picture)}},
      Line{{text(3, "Product"), value(11, 20, COP.PRODUCT), text(32, "Length"),
            value(39, 5, COP.LENGTH, &values::kLengthPicture), value(47, 15, run.cassette_note),
            value(68, 8, run.coop_note)}},
      Line{{text(5, "Start"), date(11, COP.START), text(31, "Stop"), date(36, COP.STOP),
            text(57, "Needed By"), date(67, COP.NEEDEDBY)}},
      Line{{text(4, "Writer"), value(11, 20, COP.WRITER), text(53, "Date Assigned"),
            date(67, COP.DATEASSIGN)}},
      Line{{text(1, "Announcer"), value(11, 20, COP.ANNOUNCER), text(52, "Date Completed"),
            date(67, COP.DATECOMPLE)}},
      Line{{text(5, "Music"), value(11, 50, COP.MUSIC)}},
      Line{{text(1, "Master Archive Reel #"), value(23, 6, COP.MASTER), text(31, "Cut"),
            value(35, 5, COP.CUT)}},
      Line{{text(1, kHyphens.c_str())}},
  };
}

// The production order: a header of 7 lines, 59 body lines, a footer of one carriage return.
Layout production_order(program::Program& p, RunData& run) {
  storage::StaFile& STA = p.STA;
  Layout l;
  // Counts body lines only: 7 header lines and 59 body lines make 66, the same total as the
  // affidavits' 5, 50 and 11. A line added to a header or footer has to be taken off here to keep
  // that total.
  l.report.page_length = 59;
  l.report.header.lines = {
      Line{{text(35, report_title(ReportKind::kProductionOrder))}},
      kEmpty,
      Line{{value(1, 30, STA.STATIONNAME1), text(70, "PAGE"),
            value(75, 3, run.counters.page_number, &values::kNumber3Picture)}},
      Line{{value(1, 30, STA.ADDRESS), date(70, run.today)}},
      Line{{value(1, 30, STA.ADDRESS2)}},
      Line{{value(1, 14, phone_of(STA), &values::kPhonePicture)}},
      kEmpty,
  };
  l.report.footer.lines = {Line{.advances = false}};
  l.copy_block.lines = copy_lines(p, run, kProductionCalls);
  l.copy_block.lines.push_back(kEmpty);
  l.copy_block.lines.push_back(Line{{value(13, kMemoLineWidth, first_memo_line(p.COP))}});
  l.memo_line.lines = {Line{{value(13, kMemoLineWidth, run.memo_line)}}};
  return l;
}

// The affidavit block at the foot of every page of the affidavits.
Band affidavit_block() {
  return Band{{
      Line{{text(1, kHyphens.c_str())}},
      Line{{text(1, "This announcement was broadcast ____ times, as entered in the stations program")}},
      Line{{text(1, "log.  The times this announcement was broadcast were billed to this station's")}},
      Line{{text(1, "client on our invoice(s) numbered/dated ___________  at their earned rate of:")}},
      Line{{text(4, "$______________ each for ____ Announcements, for a total of $______________")}},
      Line{{text(4, "$______________ each for ____ Announcements, for a total of $______________")}},
      Line{{text(4, "$______________ each for ____ Announcements, for a total of $______________")}},
      kEmpty,
      Line{{text(4, "Notarized ______________________________ Bookkeeper ______________________")}},
      kEmpty,
      kEmpty,
  }};
}

// The affidavit and the co-op affidavit: a header of 5 lines, 50 body lines, the affidavit block of 11 lines.
Layout affidavit(program::Program& p, RunData& run, bool coop) {
  storage::StaFile& STA = p.STA;
  Layout l;
  l.report.page_length = 50;
  // The co-op title is 6 characters longer and so starts 3 columns earlier: 25-56 against 28-53,
  // both with the same centre.
  l.report.header.lines = {
      coop ? Line{{text(25, report_title(ReportKind::kCoopAffidavit))}}
           : Line{{text(28, report_title(ReportKind::kAffidavit))}},
      kEmpty,
      Line{{value(1, 30, STA.STATIONNAME1), text(72, "PAGE"),
            value(77, 3, run.counters.page_number, &values::kNumber3Picture)}},
      Line{{value(1, 30, STA.ADDRESS), date(72, run.today)}},
      Line{{value(1, 30, STA.ADDRESS2), value(35, 14, phone_of(STA), &values::kPhonePicture)}},
  };
  l.report.footer = affidavit_block();
  l.copy_block.lines = copy_lines(p, run, coop ? kCoopCalls : kAffidavitCalls);
  // No blank line before the memo here, so the block has 10 lines and a copy with a full memo
  // takes 29 of the 50.
  l.copy_block.lines.push_back(Line{{value(11, kMemoLineWidth, first_memo_line(p.COP))}});
  l.memo_line.lines = {Line{{value(11, kMemoLineWidth, run.memo_line)}}};
  return l;
}

}  // namespace

std::string_view report_title(ReportKind kind) {
  switch (kind) {
    case ReportKind::kAffidavit:
      return "Affidavit Production Order";
    case ReportKind::kCoopAffidavit:
      return "CO-OP Affidavit Production Order";
    default:
      return "Production Order";
  }
}

std::string_view report_name(ReportKind kind) {
  switch (kind) {
    case ReportKind::kAffidavit:
      return "affidavit";
    case ReportKind::kCoopAffidavit:
      return "coop";
    default:
      return "single";
  }
}

Layout layout_of(ReportKind kind, program::Program& p, RunData& run) {
  // Without a default label, a compiler that checks enum switches can point out a kind added
  // later; until it gets a case, it would print as a production order.
  switch (kind) {
    case ReportKind::kAffidavit:
      return affidavit(p, run, false);
    case ReportKind::kCoopAffidavit:
      return affidavit(p, run, true);
    case ReportKind::kProductionOrder:
      break;
  }
  return production_order(p, run);
}

}  // namespace quillard::reports
