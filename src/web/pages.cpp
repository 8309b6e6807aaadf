/*
 * Answers the browser's requests with pages read from the data files. Site::get hands path and
 * query to route, which picks one page function; that function checks its input, opens the files
 * it needs through a ReadStation of its own, reads records and joins the HTML as one string for
 * page(). The file calls share one record buffer per file: fields are filled, SET positions on a
 * key, and NEXT or PREVIOUS overwrites the buffer with the record read, so values are copied out
 * before the next read. Texts stay in code page 437 until they are written into the HTML, where
 * they are converted and escaped.
 */
#include "web/pages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "admin/fields.h"
#include "copy/list.h"
#include "copy/memo_edit.h"
#include "platform/cp437.h"
#include "reports/collect.h"
#include "reports/layouts.h"
#include "storage/storage.h"
#include "values/dates.h"
#include "values/picture.h"
#include "values/text.h"
#include "web/due.h"
#include "web/html.h"
#include "web/station.h"

namespace quillard::web {

namespace {

using copy::Column;
using copy::ListDef;
using storage::AT_BOF;
using storage::AT_EOF;
using storage::NEXT;
using storage::POINTER;
using storage::PREVIOUS;
using storage::SET;

// The rows shown on one list page. The readers ask for one or two rows more than this to learn
// whether the list goes on, and cut the surplus off again.
constexpr std::size_t kPageRows = 15;

// A missing parameter and an empty one look the same to the callers, who take both as not given.
std::string param(const Params& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// A query text typed in the browser (UTF-8) as the files hold it.
std::string typed_cp437(const std::string& utf8) {
  return platform::utf8_to_cp437(utf8);
}

// Title and message are escaped here, so callers pass plain UTF-8 text and must not escape it
// themselves.
Response error_page(int status, std::string_view title, std::string_view message) {
  return Response{.status = status,
                  .body = page(escape(title), "<h1>" + escape(title) + "</h1><p class=\"error\">" +
                                                  escape(message) + "</p>")};
}

// The formatted date is trimmed of its padding but not escaped; callers do that when they put it
// into HTML.
std::string date_shown(std::int32_t day) {
  return std::string(trimmed(values::format(values::Value(day), values::kDatePicture)));
}

// A date typed in a query: MM/DD/YYYY, or as a date field takes it (M/D/YY, the two-digit year as the
// program expands it). 0 for no valid date.
std::int32_t date_typed(const std::string& text, platform::Clock& clock) {
  // The full form is tried first. Its result counts only if it is neither of the two marker values
  // and lies in the range of valid days; otherwise the text is read again through the date
  // picture.
  const std::int32_t day = admin::date_value(text);
  if (day != values::kNoDate && day != values::kInvalidDate && values::valid_day_number(day)) return day;
  const values::Value v = values::read_back(text, values::kDatePicture, values::two_digit_year_base(clock));
  // The 0 returned for an unreadable date is what run_report takes as no date given.
  return v.is_integer() && values::valid_day_number(v.integer()) ? v.integer() : 0;
}

// ---- The copy lists ----

struct NamedList {
  std::string_view name;
  const ListDef* def;
};

// The names are the last part of the /list/ addresses and go into links without escaping or
// encoding, so a new one has to be made of plain letters or digits.
const NamedList kLists[] = {{"client", &copy::kCompanyName},
                            {"date", &copy::kDateNeeded},
                            {"salesperson", &copy::kSalesperson},
                            {"announcer", &copy::kAnnouncer},
                            {"product", &copy::kProduct}};

// The span covers the field itself and not a copy: take reads the key bytes through it, and
// put_back writes them back through it into the field that SET then uses.
std::span<unsigned char> field_bytes(storage::CopFile& c, Column column) {
  auto bytes = [](auto& field) {
    return std::span<unsigned char>(reinterpret_cast<unsigned char*>(&field), sizeof field);
  };
  switch (column) {
    case Column::kClient:
      return bytes(c.CLIENT);
    case Column::kProduct:
      return bytes(c.PRODUCT);
    case Column::kNeededBy:
      return bytes(c.NEEDEDBY);
    case Column::kCoop:
      return bytes(c.COOP);
    case Column::kSalesperson:
      return bytes(c.SALESPERSON);
    case Column::kAnnouncer:
      return bytes(c.ANNOUNCER);
  }
  return {};
}

// Gives code page 437 text, neither trimmed nor escaped; list_page does both through cp437_html.
std::string column_text(storage::CopFile& c, Column column) {
  switch (column) {
    case Column::kClient:
      return std::string(c.CLIENT.view());
    case Column::kProduct:
      return std::string(c.PRODUCT.view());
    case Column::kNeededBy:
      return values::format(values::Value(c.NEEDEDBY.get()), values::kDatePicture);
    case Column::kCoop:
      return std::string(c.COOP.view());
    case Column::kSalesperson:
      return std::string(c.SALESPERSON.view());
    case Column::kAnnouncer:
      return std::string(c.ANNOUNCER.view());
  }
  return {};
}

// Lower case on purpose of the way back: put_back accepts only 0-9 and a-f, so digits from A to F
// would make every place that holds them invalid.
constexpr char kHex[] = "0123456789abcdef";

// One row of a list page: the copy's record number, its columns and its place in the key order (the record
// number and the key fields, as the page table keeps them to position the file on the row again).
struct Row {
  std::uint32_t record = 0;
  std::vector<std::string> columns;
  // The record number in decimal, a dot, then two hex digits for each key byte. Record 17 with the
  // key bytes 0x41 0x4A gives 17.414a.
  std::string place;
};

// The two flags decide which links stand under the table. A target of 0 marks no row, as 0 is not
// accepted as a record number by put_back or copy_page.
struct ListPage {
  std::vector<Row> rows;
  bool before = false;  // copies come before the page
  bool after = false;   // and after it
  std::uint32_t target = 0;
};

// Reads one page of a copy list in the order of the list's key. Each public method fills the key
// fields in the record buffer, positions with SET and then walks with read, so none of them
// depends on where an earlier call left the file. The file must be open before the first of these
// calls.
class Lister {
 public:
  // Keeps references only: the file and the list definition must outlive the Lister, and the key
  // belongs to this same file object.
  Lister(storage::CopFile& cop, const ListDef& def) : cop_(cop), def_(def), key_(def.key(cop)) {}

  ListPage first_page() {
    set_lowest();
    SET(key_, key_);
    ListPage page;
    // The sixteenth row is read only to see that there is one. With 16 rows read, after is true
    // and 15 remain; with 7 read, after stays false and all 7 are shown.
    page.rows = read(true, kPageRows + 1);
    page.after = page.rows.size() > kPageRows;
    page.rows.resize(std::min(page.rows.size(), kPageRows));
    return page;
  }

  ListPage last_page() {
    set_highest();
    SET(key_, key_);
    ListPage page;
    page.rows = read(false, kPageRows + 1);
    page.before = page.rows.size() > kPageRows;
    // The rows arrive from the highest key downwards, so the surplus one at the end is the lowest.
    // It has to be cut before the reversal; afterwards the cut would take the last copy of the
    // list instead.
    page.rows.resize(std::min(page.rows.size(), kPageRows));
    std::reverse(page.rows.begin(), page.rows.end());
    return page;
  }

  // The page after (or before) the row at `place`. A page that would run short at the end (the start) of
  // the order is the last (first) page, as PgDn near the end of a list shows the last full page.
  ListPage beside(const std::string& place, bool forward, bool& valid) {
    std::uint32_t record = 0;
    valid = put_back(place, record);
    // The page returned here is only a filler: list_page sees valid as false and answers with an
    // error.
    if (!valid) return first_page();
    // put_back has filled the key fields, and the record number picks the right copy among those
    // with equal keys.
    SET(key_, key_, record);
    // Seventeen rows: the row at the place itself, the 15 to show and one more to prove that the
    // list goes on beyond them.
    std::vector<Row> rows = read(forward, kPageRows + 2);
    // The walk starts on the row the browser already shows, so it is dropped. The record number is
    // compared first because that copy may no longer be the one found at this position.
    if (!rows.empty() && rows.front().record == record) rows.erase(rows.begin());
    // With 17 read and one dropped, 16 remain and a normal page follows. With 16 read, only 15
    // remain, nothing lies beyond them, and the end page is built afresh with its own flags.
    if (rows.size() <= kPageRows) return forward ? last_page() : first_page();
    ListPage page;
    // The starting row lies on one side of this page and the surplus row on the other, so both
    // directions have more.
    page.before = page.after = true;
    rows.resize(kPageRows);
    // Rows read backwards are turned round to stand in key order, after the cut has kept the 15
    // nearest to the starting row.
    if (!forward) std::reverse(rows.begin(), rows.end());
    page.rows = std::move(rows);
    return page;
  }

  // The page from the first copy at or after the typed start of a key value, the copy marked; beyond the
  // last copy, the last page with the last copy marked.
  ListPage locate(const std::string& typed, platform::Clock& clock) {
    // Cleared first, so that the key fields the locator does not fill hold nothing left from an
    // earlier record.
    cop_.clear();
    copy_locator(typed, clock);
    SET(key_, key_);
    NEXT(cop_);
    // A failed read means that no copy lies at or after the typed value. In an empty list the last
    // page has no rows either, and target stays 0.
    if (error() != 0) {
      ListPage page = last_page();
      if (!page.rows.empty()) page.target = page.rows.back().record;
      return page;
    }
    const std::uint32_t target = POINTER(cop_);
    // NEXT has already passed the target, so the file is positioned on it again; otherwise the
    // page would start one copy too late. The buffer now holds the target's own key fields.
    SET(key_, key_, target);
    std::vector<Row> rows = read(true, kPageRows + 1);
    ListPage page;
    // Fewer than 15 rows from the target on means that it lies among the last 14 copies, so the
    // last full page contains it. With exactly 15 the page can start at the target and still be
    // full.
    if (rows.size() < kPageRows) {
      page = last_page();
    } else {
      page.after = rows.size() > kPageRows;
      rows.resize(kPageRows);
      page.rows = std::move(rows);
      // Reading the page left the key fields of its last row in the buffer, so those of the first
      // row are restored before SET. page.target only receives the record number here and gets its
      // final value below.
      put_back(page.rows.front().place, page.target);
      SET(key_, key_, target);
      // The first row read backwards is the target itself; only a second one shows that copies
      // come before the page.
      page.before = read(false, 2).size() == 2;
    }
    page.target = target;
    return page;
  }

 private:
  // The code of the latest file operation, so it must be asked before another one runs.
  int error() const { return cop_.storage().error_code(); }

  // The record buffer below (above) every key value: strings of the lowest (highest) byte, the needed-by
  // date the lowest (highest) number.
  void set_lowest() {
    std::memset(cop_.record(), 0x00, sizeof(storage::CopyRecord));
    // Set apart from the strings, since four zero bytes make the number 0, and dates stored below
    // that would then sort before the starting point.
    cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  }
  void set_highest() {
    std::memset(cop_.record(), 0xFF, sizeof(storage::CopyRecord));
    // Bytes of 0xFF make -1 in a two's complement number and not the highest one, so the date
    // needs its own value here too.
    cop_.NEEDEDBY.set(std::numeric_limits<std::int32_t>::max());
  }

  void copy_locator(const std::string& typed, platform::Clock& clock) {
    // The text is in code page 437 by now, one byte to a character, so the limit counts
    // characters. A shorter text is taken whole.
    const std::string cut = typed.substr(0, static_cast<std::size_t>(def_.locator_length));
    switch (def_.locator_target) {
      case Column::kNeededBy: {
        const values::Date today = values::date_of(values::today(clock));
        cop_.NEEDEDBY.set(copy::locator_day(cut, today.year, values::two_digit_year_base(clock)));
        break;
      }
      case Column::kClient:
        cop_.CLIENT.assign(values::clipped(cut));
        break;
      case Column::kProduct:
        cop_.PRODUCT.assign(values::clipped(cut));
        break;
      case Column::kSalesperson:
        cop_.SALESPERSON.assign(values::clipped(cut));
        break;
      case Column::kAnnouncer:
        cop_.ANNOUNCER.assign(values::clipped(cut));
        break;
      // Fills no field, so the search starts from the cleared key.
      case Column::kCoop:
        break;
    }
  }

  // Takes the record that is in the buffer now, so it belongs directly after a read that
  // succeeded.
  Row take() {
    Row row;
    row.record = POINTER(cop_);
    for (const copy::ColumnAt& c : def_.columns)
      row.columns.push_back(column_text(cop_, c.column));
    // The place is made of the stored bytes and not of the shown columns, since formatting and
    // trimming would lose what is needed to find the exact key again.
    row.place = std::to_string(row.record) + ".";
    for (Column c : def_.key_fields) {
      for (unsigned char b : field_bytes(cop_, c)) {
        row.place += kHex[b >> 4];
        row.place += kHex[b & 0x0F];
      }
    }
    return row;
  }

  // The key fields of a row's place back into the record buffer; false for a place that is not one.
  bool put_back(const std::string& place, std::uint32_t& record) {
    // The place comes from the address line, so it is checked in full before the record buffer is
    // touched; a refused one leaves the buffer as it was.
    const std::size_t dot = place.find('.');
    if (dot == std::string::npos || dot == 0) return false;
    auto [end, ec] = std::from_chars(place.data(), place.data() + dot, record);
    // The number has to fill everything up to the dot. 12x, a sign, 0 and a value too large for 32
    // bits are all refused.
    if (ec != std::errc{} || end != place.data() + dot || record == 0) return false;
    std::string_view hex = std::string_view(place).substr(dot + 1);
    std::vector<std::span<unsigned char>> fields;
    std::size_t length = 0;
    // The same fields in the same order as in take, since the hex digits carry no names or
    // separators.
    for (Column c : def_.key_fields) {
      fields.push_back(field_bytes(cop_, c));
      length += fields.back().size();
    }
    // Two digits for each key byte: a key of a 30-byte and a 4-byte field needs exactly 68. This
    // also makes the length even, so that hex[i + 1] below exists.
    if (hex.size() != 2 * length) return false;
    auto nibble = [](char ch) {
      // Digits give 0 to 9, a to f give 10 to 15, anything else -1. So 4a becomes 4 * 16 + 10 =
      // 74.
      return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
    };
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int high = nibble(hex[i]);
      const int low = nibble(hex[i + 1]);
      if (high < 0 || low < 0) return false;
      bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    // Must come before the copying, as it would wipe the key fields afterwards. The spans stay
    // usable because they point at the fields themselves.
    cop_.clear();
    std::size_t at = 0;
    for (std::span<unsigned char> field : fields) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), field.size(), field.begin());
      at += field.size();
    }
    return true;
  }

  // Returns up to most rows in the order they are met, so descending when reading backwards. The
  // caller positions with SET first; afterwards the buffer holds the last record read and no
  // longer the starting key.
  std::vector<Row> read(bool forward, std::size_t most) {
    std::vector<Row> rows;
    while (rows.size() < most) {
      if (forward ? AT_EOF(cop_) : AT_BOF(cop_)) break;
      if (forward) {
        NEXT(cop_);
      } else {
        PREVIOUS(cop_);
      }
      // An error ends the page quietly with the rows read so far.
      if (error() != 0) break;
      rows.push_back(take());
    }
    return rows;
  }

  storage::CopFile& cop_;
  const ListDef& def_;
  storage::Key& key_;
};

std::string list_links() {
  std::string out = "<nav class=\"pages\">";
  for (const NamedList& l : kLists)
    out += "<a href=\"/list/" + std::string(l.name) + "\">" + escape(l.def->title) + "</a> ";
  return out + "</nav>";
}

// One request gives one page of a list. A typed search text comes first, then after, before and
// end; if several are given, the rest are ignored, and with none the first page is shown.
Response list_page(const Site& site, const NamedList& list, const Params& params) {
  const ListDef& def = *list.def;
  ReadStation station(site.directory(), site.settings(), site.page());
  // The file has to be open before the Lister positions in it.
  station.open({&station.COP()});
  Lister lister(station.COP(), def);

  const std::string typed = typed_cp437(param(params, "q"));
  const std::string after = param(params, "after");
  const std::string before = param(params, "before");
  ListPage shown;
  bool valid = true;
  if (!values::all_blank(typed)) {
    shown = lister.locate(typed, station.clock());
  } else if (!after.empty()) {
    shown = lister.beside(after, true, valid);
  } else if (!before.empty()) {
    shown = lister.beside(before, false, valid);
  } else if (param(params, "end") == "1") {
    shown = lister.last_page();
  } else {
    shown = lister.first_page();
  }
  // Only beside can clear valid, so this answers a malformed after or before value.
  if (!valid) return error_page(400, def.title, "The page asked for is not a place in this list.");

  const std::string self = "/list/" + std::string(list.name);
  std::string body = list_links();
  body += "<h1>" + escape(def.title) + "</h1>";
  body += "<form method=\"get\" action=\"" + self + "\"><label for=\"q\">" + escape(def.prompt) +
          "</label> <input type=\"text\" id=\"q\" name=\"q\" maxlength=\"" +
          std::to_string(def.locator_length) + "\" value=\"" +
          escape(platform::cp437_to_utf8(std::string(values::clipped(typed)))) +
          "\"> <input type=\"submit\" value=\"Find\"></form>";
  body += "<div class=\"scroll\"><table><thead><tr>";
  for (const copy::Heading& h : def.headings)
    body += "<th>" + escape(h.text) + "</th>";
  body += "</tr></thead><tbody>";
  for (const Row& row : shown.rows) {
    body += row.record == shown.target ? "<tr class=\"target\">" : "<tr>";
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
      std::string cell = cp437_html(row.columns[i]);
      // The first column carries the link to the copy. An empty cell gets a dash, since a link
      // without text could not be clicked.
      if (i == 0)
        cell = "<a href=\"/copy/" + std::to_string(row.record) + "\">" + (cell.empty() ? "-" : cell) + "</a>";
      body += "<td>" + cell + "</td>";
    }
    body += "</tr>";
  }
  body += "</tbody></table></div>";
  if (shown.rows.empty()) body += "<p>No copies.</p>";
  body += "<nav class=\"pages\">";
  // Both flags are set only together with a full page of 15 rows, so front() and back() always
  // find a row here.
  if (shown.before) {
    body += "<a href=\"" + self + "\">First</a>";
    // A place consists of digits, one dot and the letters a to f, so it needs neither URL encoding
    // nor escaping.
    body += "<a href=\"" + self + "?before=" + shown.rows.front().place + "\">Previous</a>";
  }
  if (shown.after) {
    body += "<a href=\"" + self + "?after=" + shown.rows.back().place + "\">Next</a>";
    body += "<a href=\"" + self + "?end=1\">Last</a>";
  }
  body += "</nav>";
  return Response{.body = page(escape(def.title), body)};
}

// ---- One copy ----

struct Labelled {
  std::string_view label;
  std::string value;  // code page 437
};

std::string shown(const values::Value& value, const values::Picture& picture) {
  return values::format(value, picture);
}

// Shows one copy by its record number. The number is checked before any file is opened: an empty
// text, 0, 12a or a number beyond 32 bits gets the same answer as a copy that does not exist.
Response copy_page(const Site& site, const std::string& number) {
  std::uint32_t record = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), record);
  if (number.empty() || ec != std::errc{} || end != number.data() + number.size() || record == 0)
    return error_page(404, "Copy", "There is no copy of that number.");
  ReadStation station(site.directory(), site.settings(), site.page());
  storage::CopFile& COP = station.COP();
  station.open({&COP});
  storage::GET(COP, record);
  if (const int code = COP.storage().error_code(); code != 0)
    return error_page(404, "Copy " + number, std::string(platform::error_text(code)));

  using values::VarRef;
  // A date or a number that was never entered is shown empty.
  auto date = [](const values::Long& d) {
    return d.get() == values::kNoDate ? std::string() : shown(values::Value(d.get()), values::kDatePicture);
  };
  auto amount = [](const values::Value& v, const values::Picture& picture) {
    return v.as_long() == 0 ? std::string() : shown(v, picture);
  };
  // Each value is copied into a string of its own, in the order the page shows them; escaping
  // waits until the HTML is built.
  const std::vector<Labelled> fields{
      {"CLIENT:", std::string(COP.CLIENT.view())},
      {"PRODUCT:", std::string(COP.PRODUCT.view())},
      {"SALESPERSON:", std::string(COP.SALESPERSON.view())},
      {"AM CART #:", amount(VarRef(COP.AMCARTNUM).get(), values::kCartNumberPicture)},
      {"FM CART #:", amount(VarRef(COP.FMCARTNUM).get(), values::kCartNumberPicture)},
      {"LENGTH:", amount(VarRef(COP.LENGTH).get(), values::kLengthPicture)},
      {"CO-OP:", std::string(COP.COOP.view())},
      {"START DATE:", date(COP.START)},
      {"STOP DATE:", date(COP.STOP)},
      {"NEEDED BY:", date(COP.NEEDEDBY)},
      {"WRITER:", std::string(COP.WRITER.view())},
      {"DATE ASSIGNED:", date(COP.DATEASSIGN)},
      {"ANNOUNCER:", std::string(COP.ANNOUNCER.view())},
      {"DATE COMPLETED:", date(COP.DATECOMPLE)},
      {"MUSIC:", std::string(COP.MUSIC.view())},
      {"MASTER:", std::string(COP.MASTER.view())},
      {"CUT:", std::string(COP.CUT.view())},
      {"CASSETTE:", std::string(COP.CASSETTE.view())},
  };

  std::string body =
      "<h1>" + cp437_html(COP.CLIENT.view()) + " &mdash; " + cp437_html(COP.PRODUCT.view()) + "</h1>";
  body += "<p>Written by <b>" + cp437_html(COP.WRITER.view()) + "</b>, voiced by <b>" +
          cp437_html(COP.ANNOUNCER.view()) + "</b>.</p>";
  body += "<dl class=\"fields\">";
  for (const Labelled& f : fields)
    body += "<dt>" + escape(f.label) + "</dt><dd>" + cp437_html(f.value) + "</dd>";
  body += "</dl><h2>Ad Copy</h2><pre class=\"copy\">";
  const std::string_view memo = COP.MEMO.view();
  for (int line = 1; line <= copy::kLines; ++line) {
    // A memo can end before this offset. Without the min below, substr would throw; with it, such
    // a line has its ruler and no text.
    const std::size_t from = static_cast<std::size_t>((line - 1) * copy::kLineLength);
    // The ruler in columns 3-11, the text from column 16, as the editor shows them.
    const std::string row =
        "  " + copy::ruler_beside(line) + "    " +
        std::string(memo.substr(std::min(from, memo.size()), static_cast<std::size_t>(copy::kLineLength)));
    // Only blanks at the end are cut. Those in front hold the ruler and the text in their columns,
    // so the variant that keeps blanks is used.
    body += cp437_html_kept(values::clipped(row)) + "\n";
  }
  body += "</pre>";
  return Response{.body = page("Copy " + escape(number), body)};
}

// ---- The pick lists ----

template <class FileT>
std::vector<std::string> names_of(FileT& file, storage::Key& key, std::string_view (*name)(const FileT&)) {
  // Reads one pick file from the start of its key to the end. The function passed in tells which
  // field holds the name, which lets the four files share this loop.
  std::vector<std::string> names;
  // Zero bytes sort before any other string, so SET starts at the first record.
  std::memset(file.record(), 0x00, file.decl().data_length());
  SET(key, key);
  while (!AT_EOF(file)) {
    NEXT(file);
    if (file.storage().error_code() != 0) break;
    // Stored as a string of its own, because the view points into the buffer that the next NEXT
    // overwrites.
    names.emplace_back(name(file));
  }
  return names;
}

// Reads the four lists completely before any HTML is written, each in the order of its own key.
Response picks_page(const Site& site) {
  ReadStation station(site.directory(), site.settings(), site.page());
  storage::Files& f = station.program().files;
  station.open({&f.PER, &f.ANN, &f.WRI, &f.PRO});
  struct Section {
    std::string_view title;
    std::vector<std::string> names;
  };
  // The file type is named in each call because it cannot be deduced from a lambda; once it is
  // fixed, the lambda converts to the function pointer that names_of expects.
  const Section sections[] = {
      {"Account Executive Picklist",
       names_of<storage::PerFile>(f.PER, f.PER.PERSONKEY,
                                  [](const storage::PerFile& r) { return r.SALESPERSON.view(); })},
      {"Announcer Picklist",
       names_of<storage::AnnFile>(f.ANN, f.ANN.NAMEKEY,
                                  [](const storage::AnnFile& r) { return r.NAME.view(); })},
      {"CopyWriter Picklist",
       names_of<storage::WriFile>(f.WRI, f.WRI.WRITEKEY,
                                  [](const storage::WriFile& r) { return r.WRITER.view(); })},
      {"Product Picklist",
       names_of<storage::ProFile>(f.PRO, f.PRO.PRODKEY,
                                  [](const storage::ProFile& r) { return r.PRODUCT.view(); })},
  };
  std::string body = "<h1>Pick lists</h1>";
  for (const Section& s : sections) {
    body += "<h2>" + escape(s.title) + "</h2><ul>";
    for (const std::string& n : s.names)
      body += "<li>" + cp437_html(n) + "</li>";
    body += "</ul>";
    if (s.names.empty()) body += "<p>None.</p>";
  }
  return Response{.body = page("Pick lists", body)};
}

// ---- The due list ----

Response due_page(const Site& site, const Params& params) {
  // Without the parameter the default stands. A value that parse_due_days refuses is answered
  // before any file is opened.
  int days = kDefaultDueDays;
  const std::string asked = param(params, "days");
  if (!asked.empty() && !parse_due_days(asked, days))
    return error_page(400, "Due",
                      "The number of days is a whole number from 0 to " + std::to_string(kMostDueDays) + ".");
  ReadStation station(site.directory(), site.settings(), site.page());
  station.open({&station.COP()});
  // Today is read from the station's clock once, and the list carries it along, so the heading,
  // the overdue marks and the line below speak of the same day.
  const DueList list = due_list(station.COP(), values::today(station.clock()), days);

  std::string body = "<h1>Due by " + escape(date_shown(list.last_day)) + "</h1>";
  body +=
      "<form method=\"get\" action=\"/due\"><label for=\"days\">Days from today</label> "
      "<input type=\"number\" id=\"days\" name=\"days\" min=\"0\" max=\"" +
      std::to_string(kMostDueDays) + "\" value=\"" + std::to_string(days) +
      "\"> <input type=\"submit\" value=\"Show\"></form>";
  body += "<p>" + std::to_string(list.copies.size()) + " due, " + std::to_string(list.overdue()) +
          " overdue (today is " + escape(date_shown(list.today)) + ").</p>";
  body +=
      "<div class=\"scroll\"><table><thead><tr><th>NEEDED BY:</th><th>CLIENT:</th><th>PRODUCT:</th>"
      "<th>WRITER:</th><th>ANNOUNCER:</th><th></th></tr></thead><tbody>";
  for (const DueCopy& c : list.copies) {
    body += c.overdue ? "<tr class=\"overdue\">" : "<tr>";
    body += "<td><a href=\"/copy/" + std::to_string(c.record) + "\">" + escape(date_shown(c.needed)) +
            "</a></td><td>" + cp437_html(c.client) + "</td><td>" + cp437_html(c.product) + "</td><td>" +
            cp437_html(c.writer) + "</td><td>" + cp437_html(c.announcer) + "</td><td>" +
            (c.overdue ? "<span class=\"mark\">OVERDUE</span>" : "") + "</td></tr>";
  }
  body += "</tbody></table></div>";
  return Response{.body = page("Due", body)};
}

// ---- The reports ----

struct NamedReport {
  std::string_view name;
  std::string_view title;
  reports::ReportKind kind;
};

const NamedReport kReports[] = {
    {"production", "Production Order", reports::ReportKind::kProductionOrder},
    {"affidavit", "Affidavit Production Order", reports::ReportKind::kAffidavit},
    {"coop", "CO-OP Affidavit Production Order", reports::ReportKind::kCoopAffidavit},
};

// Made for use inside an href attribute, hence the ampersand written as a reference. run_report
// reads both values back under the same names.
std::string report_query(std::string_view client_cp437, std::int32_t day) {
  return "client=" + cp437_url(client_cp437) + "&amp;date=" + url_encode(admin::date_text(day));
}

// Every client and needed-by date that has copies, in COP:CLIENTKEY order, as the client choice list shows
// them.
Response reports_index(const Site& site) {
  // Counts the copies of each client and date in a single pass. This works only because the key
  // order puts equal pairs next to each other; in another order a pair would appear in several
  // rows.
  ReadStation station(site.directory(), site.settings(), site.page());
  storage::CopFile& COP = station.COP();
  station.open({&COP});
  // The lowest key: zero bytes for the strings and the smallest number for the date, as in
  // Lister::set_lowest.
  std::memset(COP.record(), 0x00, sizeof(storage::CopyRecord));
  COP.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  SET(COP.CLIENTKEY, COP.CLIENTKEY);
  std::string body =
      "<h1>Reports</h1><div class=\"scroll\"><table><thead><tr><th>CLIENT:</th>"
      "<th>NEEDED:</th><th>Copies</th><th></th></tr></thead><tbody>";
  std::string client;
  std::int32_t needed = 0;
  int count = 0;
  // Writes the row of the group just finished. On the first call no group exists yet, and the
  // count of 0 keeps an empty row out.
  auto flush = [&] {
    if (count == 0) return;
    body += "<tr><td>" + cp437_html(client) + "</td><td>" + escape(date_shown(needed)) + "</td><td>" +
            std::to_string(count) + "</td><td>";
    for (const NamedReport& r : kReports)
      body += "<a href=\"/report/" + std::string(r.name) + "?" + report_query(client, needed) + "\">" +
              escape(r.title) + "</a> (<a href=\"/report/" + std::string(r.name) + ".pdf?" +
              report_query(client, needed) + "\">PDF</a>)<br>";
    body += "</td></tr>";
  };
  while (!AT_EOF(COP)) {
    NEXT(COP);
    if (COP.storage().error_code() != 0) break;
    // For the copies A, A, B of one date, the first A starts a group, the second raises it to 2,
    // and B writes the row for A with 2 before starting its own with 1.
    if (count > 0 && COP.CLIENT.view() == client && COP.NEEDEDBY.get() == needed) {
      ++count;
      continue;
    }
    flush();
    // Copied out of the buffer, since the comparison needs it after the next record has been read.
    client = std::string(COP.CLIENT.view());
    needed = COP.NEEDEDBY.get();
    count = 1;
  }
  // The last group has no successor to trigger its row, so it is written here.
  flush();
  body += "</tbody></table></div>";
  return Response{.body = page("Reports", body)};
}

// Everything is held by value, so the result stays usable after the ReadStation that produced it
// is gone.
struct ReportRun {
  std::string title;
  std::string client;  // code page 437
  std::int32_t day = 0;
  bool asked = false;  // a client and a date were given
  std::string text;    // the report's bytes as the printer gets them
  platform::PrintJobInfo job;
};

// Runs the report of `kind` for the client and date of the query through the report procedures' own print
// run (reports::collect_report): the same copies and the same pages as the Reports pull-down prints.
ReportRun run_report(const Site& site, const NamedReport& report, const Params& params) {
  ReportRun run;
  run.title = std::string(report.title);
  ReadStation station(site.directory(), site.settings(), site.page());
  run.client = typed_cp437(param(params, "client"));
  run.day = date_typed(param(params, "date"), station.clock());
  run.asked = !values::all_blank(run.client) && run.day != 0;
  // Leaves before any file is opened, with text and job still empty. Callers have to look at asked
  // before they use either.
  if (!run.asked) return run;
  program::Program& p = station.program();
  station.open({&p.COP, &p.STA});
  storage::GET(p.STA, 1);
  // The report still runs if record 1 cannot be read, then with a cleared station record.
  if (p.error_code() != 0) p.STA.clear();
  // collect_report is given only the program and the kind of report, so client and date reach it
  // through these two fields and must be set before the call.
  p.last_client.assign(run.client);
  p.last_needed_date.set(run.day);
  const reports::CollectedReport collected = reports::collect_report(p, report.kind);
  // The lead bytes go before the job, and both the page and the PDF are made from the joined text.
  run.text = collected.lead + collected.job;
  run.job = reports::job_info(report.kind, p);
  return run;
}

// Shows the form in any case, filled with what was understood of the query, and the report below
// it once client and date are both there. An unreadable date leaves its box empty.
Response report_page(const Site& site, const NamedReport& report, const Params& params) {
  const ReportRun run = run_report(site, report, params);
  std::string body = "<h1>" + escape(run.title) + "</h1>";
  body += "<form method=\"get\" action=\"/report/" + std::string(report.name) +
          "\"><label for=\"client\">COMPANY:</label> <input type=\"text\" id=\"client\" name=\"client\" "
          "maxlength=\"30\" value=\"" +
          escape(platform::cp437_to_utf8(std::string(values::clipped(run.client)))) +
          "\"> <label for=\"date\">NEEDED:</label> <input type=\"text\" id=\"date\" name=\"date\" "
          "maxlength=\"10\" value=\"" +
          (run.day != 0 ? escape(admin::date_text(run.day)) : std::string()) +
          "\"> <input type=\"submit\" value=\"Show\"></form>";
  if (run.asked) {
    body += "<p><a href=\"/report/" + std::string(report.name) + ".pdf?" + report_query(run.client, run.day) +
            "\">As PDF</a></p>";
    // Kept in code page 437 up to here and converted line by line, so that the columns of the
    // printed report hold in the pre element.
    body += "<pre class=\"report\">" + cp437_html_lines(run.text) + "</pre>";
  } else {
    body +=
        "<p>Name the client and the needed-by date, or choose them on the <a href=\"/reports\">reports</a> "
        "page.</p>";
  }
  return Response{.body = page(escape(run.title), body)};
}

// The report as the PDF printers print it: each page of the report one PDF page (platform/page_writer.h).
Response report_pdf(const Site& site, const NamedReport& report, const Params& params) {
  const ReportRun run = run_report(site, report, params);
  // There is no form to fall back on as in report_page, so an incomplete query is an error here.
  if (!run.asked) return error_page(400, run.title, "A PDF needs the client and the needed-by date.");
  std::string pdf;
  std::string error;
  // A false result leaves its reason in error, which goes into the message; the pdf string is used
  // only on success.
  if (!platform::render_report_pdf(run.text, site.page(), run.job.title, pdf, error))
    return error_page(500, run.title, "The PDF could not be made: " + error);
  return Response{.content_type = "application/pdf",
                  .body = std::move(pdf),
                  .filename = platform::pdf_file_name(run.job, std::time(nullptr))};
}

// ---- The start page ----

Response index_page(const Site& site) {
  // The start page takes its heading from record 1 of the station file. If that record cannot be
  // read, the page still comes, with a plain heading and the same links.
  ReadStation station(site.directory(), site.settings(), site.page());
  program::Program& p = station.program();
  station.open_all();
  storage::GET(p.STA, 1);
  std::string body;
  std::string title = "Quillard";
  if (p.error_code() == 0) {
    // Already escaped by cp437_html, so it goes to page() as it is; escaping it again would show
    // the references as text.
    title = cp437_html(p.STA.STATIONNAME1.view());
    body += "<h1>" + cp437_html(p.STA.STATIONNAME1.view()) + "</h1><p>" + cp437_html(p.STA.AMCALLS.view()) +
            "-AM &middot; " + cp437_html(p.STA.FMCALLS.view()) + "-FM<br>" +
            cp437_html(p.STA.ADDRESS.view()) + "<br>" + cp437_html(p.STA.ADDRESS2.view()) + "<br>" +
            cp437_html(p.STA.PHONE.view()) + "</p>";
  } else {
    body += "<h1>Quillard</h1>";
  }
  body += "<h2>Copy</h2><ul>";
  for (const NamedList& l : kLists)
    body += "<li><a href=\"/list/" + std::string(l.name) + "\">" + escape(l.def->title) + "</a></li>";
  body += "</ul><h2>Production</h2><ul><li><a href=\"/due\">Due in the next " +
          std::to_string(kDefaultDueDays) +
          " days</a></li><li><a href=\"/reports\">Reports</a></li><li><a href=\"/picks\">Pick "
          "lists</a></li></ul>";
  return Response{.body = page(title, body)};
}

// Compares the path as it stands, without its query. A known prefix with an unknown name after it,
// such as /list/xyz, falls through its loop to the answer at the end.
Response route(const Site& site, const std::string& path, const Params& params) {
  if (path == "/" || path.empty()) return index_page(site);
  constexpr std::string_view kList = "/list/";
  constexpr std::string_view kCopy = "/copy/";
  // The closing slash keeps /reports, which is the index, apart from the single reports.
  constexpr std::string_view kReport = "/report/";
  if (path.starts_with(kList)) {
    const std::string_view name = std::string_view(path).substr(kList.size());
    for (const NamedList& l : kLists) {
      if (l.name == name) return list_page(site, l, params);
    }
  } else if (path.starts_with(kCopy)) {
    // The rest of the path is passed on unchecked, as copy_page tests that it is a whole number.
    return copy_page(site, path.substr(kCopy.size()));
  } else if (path == "/picks") {
    return picks_page(site);
  } else if (path == "/due") {
    return due_page(site, params);
  } else if (path == "/reports") {
    return reports_index(site);
  } else if (path.starts_with(kReport)) {
    const std::string_view name = std::string_view(path).substr(kReport.size());
    for (const NamedReport& r : kReports) {
      if (r.name == name) return report_page(site, r, params);
      // The same name with .pdf added asks for the PDF: production is the page, production.pdf the
      // file.
      if (std::string(r.name) + ".pdf" == name) return report_pdf(site, r, params);
    }
  }
  return error_page(404, "Not found", "There is no such page.");
}

}  // namespace

// The way in for each request. A ReadFailure raised while a page is being built becomes a 503
// answer and the half-made page is dropped; other exceptions go on to the caller.
Response Site::get(const std::string& path, const Params& params) const {
  try {
    return route(*this, path, params);
  } catch (const ReadFailure& failure) {
    return error_page(503, "The data files cannot be read", failure.text());
  }
}

}  // namespace quillard::web
