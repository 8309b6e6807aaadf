// The pages of the browser view, asked in-process: what each shows, in which order, and that reading never
// changes the folder.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <tuple>
#include <vector>

#include "admin/fields.h"
#include "copy/memo_edit.h"
#include "fixture.h"
#include "pdf_tools.h"
#include "platform/cp437.h"
#include "reports/collect.h"
#include "reports/layouts.h"
#include "values/picture.h"
#include "web/due.h"
#include "web/html.h"

namespace quillard::testing {
namespace {

// The record numbers of the rows of a list page, in order (each row's first cell links to its copy).
std::vector<std::uint32_t> rows_of(const std::string& body) {
  std::vector<std::uint32_t> out;
  // The class is optional so that the row marked by the locator is listed like the others. The
  // match is tied to the first cell, so links to copies elsewhere on the page do not count as
  // rows.
  static const std::regex row(R"re(<tr(?: class="target")?><td><a href="/copy/(\d+)">)re");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
    out.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1])));
  return out;
}

// Gives the record number of the row marked as the locator's find, or 0 when no row is marked.
std::uint32_t target_of(const std::string& body) {
  static const std::regex target(R"re(<tr class="target"><td><a href="/copy/(\d+)">)re");
  std::smatch m;
  return std::regex_search(body, m, target) ? static_cast<std::uint32_t>(std::stoul(m[1])) : 0;
}

// The query of a paging link ("after" or "before"), or empty.
std::string link_of(const std::string& body, const std::string& which) {
  // The place is made of hex digits and dots and must be followed at once by the closing quote, so
  // the link has to carry it as its one and only parameter. Callers use the empty result as the
  // sign that there is no further page in that direction.
  const std::regex link("\\?" + which + "=([0-9a-f.]+)\"");
  std::smatch m;
  return std::regex_search(body, m, link) ? std::string(m[1]) : std::string();
}

// Asks for each page once with data that gives it something to show, and checks a text that
// belongs to that page. The loop also holds what is common to all of them: status 200, UTF-8 HTML,
// a viewport for phones and no script.
TEST_F(WebTest, EveryPageAnswersWithWhatItShows) {
  const std::uint32_t n = copy({.client = "ACME FEED",
                                .product = "LAYER MASH",
                                .needed = today_day() + 2,
                                .salesperson = "ALICE",
                                .announcer = "BOB",
                                .writer = "CAROL",
                                .memo = "Buy the mash."});
  add_name(p.WRI, p.WRI.WRITER, "CAROL");
  add_name(p.ANN, p.ANN.NAME, "BOB");
  add_name(p.PER, p.PER.SALESPERSON, "ALICE");
  add_name(p.PRO, p.PRO.PRODUCT, "LAYER MASH");
  struct Case {
    std::string path;
    web::Params params;
    std::string shows;
  };
  const Case cases[] = {
      {"/", {}, "WQ Radio"},
      {"/list/client", {}, "BROWSE BY CLIENT"},
      {"/list/date", {}, "BROWSE BY DATE NEEDED"},
      {"/list/salesperson", {}, "BROWSE BY SALESPERSON"},
      {"/list/announcer", {}, "BROWSE BY ANNOUNCER"},
      {"/list/product", {}, "BROWSE BY PRODUCT"},
      {"/copy/" + std::to_string(n), {}, "Buy the mash."},
      {"/picks", {}, "CAROL"},
      {"/due", {}, "ACME FEED"},
      {"/reports", {}, "ACME FEED"},
      {"/report/production",
       {{"client", "ACME FEED"}, {"date", admin::date_text(today_day() + 2)}},
       "Production Order"},
      {"/report/affidavit",
       {{"client", "ACME FEED"}, {"date", admin::date_text(today_day() + 2)}},
       "This announcement was broadcast ____ times"},
      {"/report/coop",
       {{"client", "ACME FEED"}, {"date", admin::date_text(today_day() + 2)}},
       "CO-OP Affidavit Production Order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const web::Response r = get(c.path, c.params);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
    EXPECT_NE(r.body.find(c.shows), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<meta name=\"viewport\""), std::string::npos);
    EXPECT_EQ(r.body.find("<script"), std::string::npos);
  }
  // An unknown page, a record that does not exist and a record number that is no number are all
  // 404, while a known page with an unusable parameter is 400. In "1.zz" the part after the dot is
  // not hex, so it cannot be a place from a paging link.
  EXPECT_EQ(get("/nothing").status, 404);
  EXPECT_EQ(get("/copy/999").status, 404);
  EXPECT_EQ(get("/copy/x1").status, 404);
  EXPECT_EQ(get("/due", {{"days", "-1"}}).status, 400);
  EXPECT_EQ(get("/list/client", {{"after", "1.zz"}}).status, 400);
}

// Forty copies whose clients, salespeople and dates sort differently in each key.
class ListOrderTest : public WebTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 40; ++i) {
      // 17 and 40 have no common factor, so k takes each value from 0 to 39 once: i = 0, 1, 2, 3
      // gives 0, 17, 34, 11. The order of record numbers therefore says nothing about the order of
      // clients.
      const int k = (i * 17) % 40;  // added out of order
      char client[32];
      std::snprintf(client, sizeof client, "%s %02d", k % 2 == 0 ? "Client" : "CLIENT", k);
      // Case alternates with k and the other fields repeat often, which gives each key many equal
      // values. For k = 17 the copy is "CLIENT 17", "SEED", October 3, "BEN", "Dee"; for k = 0 it
      // is "Client 00", "feed", October 1, "ann" and a blank announcer.
      CopySpec c{.client = client,
                 .product = k % 3 == 0 ? "feed" : "SEED",
                 .needed = day(10, 1 + k % 5, 1991),
                 .salesperson = k % 2 == 0 ? "ann" : "BEN",
                 .announcer = k % 4 == 0 ? "" : "Dee"};
      // The specification is kept beside its record number so that the expected orders can be
      // worked out in memory, without reading any key file.
      records.push_back({add_copy(p, c), c});
    }
  }
  // The records in the order of a comparison of copies (then by record number, as every key orders
  // equal values).
  template <class Less>
  std::vector<std::uint32_t> ordered(Less less) {
    // Sorts a copy, so the member stays in the order of adding. The comparison is asked both ways
    // round; when neither copy is less, their keys are equal and the lower record number goes
    // first. This lets the callers compare only the key's own fields.
    std::vector<std::pair<std::uint32_t, CopySpec>> r = records;
    std::stable_sort(r.begin(), r.end(), [&](const auto& a, const auto& b) {
      if (less(a.second, b.second)) return true;
      if (less(b.second, a.second)) return false;
      return a.first < b.first;
    });
    std::vector<std::uint32_t> out;
    for (const auto& x : r)
      out.push_back(x.first);
    return out;
  }
  std::vector<std::pair<std::uint32_t, CopySpec>> records;
};

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for a negative char.
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Walks every list forwards and backwards through its own paging links and compares each page with
// the order worked out from the added copies. With 40 copies and 15 rows a page, the page ends
// fall inside runs of equal values: the first 20 rows by salesperson are all "ann", so only the
// record number decides where page one stops.
TEST_F(ListOrderTest, EachListIsInItsKeyOrderAsTheTerminalsLists) {
  struct Case {
    std::string list;
    std::vector<std::uint32_t> order;
  };
  const std::vector<Case> cases = {
      // COP:CLIENTKEY compares byte for byte: "CLIENT" before "Client".
      {"client", ordered([](const CopySpec& a, const CopySpec& b) {
         return std::tie(a.client, a.needed) < std::tie(b.client, b.needed);
       })},
      {"date", ordered([](const CopySpec& a, const CopySpec& b) { return a.needed < b.needed; })},
      // The other keys ignore case.
      {"salesperson", ordered([](const CopySpec& a, const CopySpec& b) {
         return upper(a.salesperson) < upper(b.salesperson);
       })},
      {"announcer",
       ordered([](const CopySpec& a, const CopySpec& b) { return upper(a.announcer) < upper(b.announcer); })},
      {"product", ordered([](const CopySpec& a, const CopySpec& b) {
         // The product key goes on to the client within equal products, with case ignored in both.
         // make_tuple is used here because upper() returns temporaries, which std::tie cannot
         // bind.
         return std::make_tuple(upper(a.product), upper(a.client)) <
                std::make_tuple(upper(b.product), upper(b.client));
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Page by page with Next: 0-14, 15-29, then the last full page 25-39.
    const std::string path = "/list/" + c.list;
    web::Response r = get(path);
    std::vector<std::uint32_t> page1 = rows_of(r.body);
    EXPECT_EQ(page1, std::vector<std::uint32_t>(c.order.begin(), c.order.begin() + 15));
    // The first page offers no way back, as nothing stands before it.
    EXPECT_TRUE(link_of(r.body, "before").empty());
    r = get(path, {{"after", link_of(r.body, "after")}});
    EXPECT_EQ(rows_of(r.body), std::vector<std::uint32_t>(c.order.begin() + 15, c.order.begin() + 30));
    r = get(path, {{"after", link_of(r.body, "after")}});
    // Only ten copies are left after position 29, yet the page is filled to 15 rows by reaching
    // back to position 25, so five rows are seen a second time.
    EXPECT_EQ(rows_of(r.body), std::vector<std::uint32_t>(c.order.begin() + 25, c.order.end()));
    EXPECT_TRUE(link_of(r.body, "after").empty());
    // And back with Previous: 10-24, then the first page.
    r = get(path, {{"before", link_of(r.body, "before")}});
    // The 15 copies before position 25 are 10 to 24. The next step back has only ten copies before
    // it, and the page is filled forwards instead, which makes it the same as the first page.
    EXPECT_EQ(rows_of(r.body), std::vector<std::uint32_t>(c.order.begin() + 10, c.order.begin() + 25));
    r = get(path, {{"before", link_of(r.body, "before")}});
    EXPECT_EQ(rows_of(r.body), page1);
    // The end parameter opens the last full page directly, without walking there.
    EXPECT_EQ(rows_of(get(path, {{"end", "1"}}).body),
              std::vector<std::uint32_t>(c.order.begin() + 25, c.order.end()));
  }
}

TEST_F(ListOrderTest, TheLocatorFindsTheFirstCopyAtOrAfterTheTypedStart) {
  const auto by_client = ordered([](const CopySpec& a, const CopySpec& b) {
    return std::tie(a.client, a.needed) < std::tie(b.client, b.needed);
  });
  // Gives a client's position in the expected order, from which the cases derive both the marked
  // copy and the rows around it.
  auto index_of = [&](const std::string& client) {
    for (std::size_t i = 0; i < by_client.size(); ++i) {
      for (const auto& r : records)
        if (r.first == by_client[i] && r.second.client == client) return i;
    }
    return by_client.size();
  };
  struct Case {
    std::string list;
    std::string typed;
    std::uint32_t target;
    std::vector<std::uint32_t> rows;
  };
  // The 20 odd numbers in capitals come first, as capitals have lower byte values, so "CLIENT 21"
  // is at position 10 and its page runs from 10 to 24. "Client 36" is at position 38, too close to
  // the end for a full page to start there.
  const std::size_t at = index_of("CLIENT 21");
  const std::vector<Case> cases = {
      // The client key is case-sensitive: "CLIENT 2" finds "CLIENT 21", not "Client 20".
      {"client", "CLIENT 2", by_client[at],
       std::vector<std::uint32_t>(by_client.begin() + static_cast<long>(at),
                                  by_client.begin() + static_cast<long>(at) + 15)},
      // Near the end: the last full page, the copy marked on it.
      {"client", "Client 36", by_client[index_of("Client 36")],
       std::vector<std::uint32_t>(by_client.begin() + 25, by_client.end())},
      // Beyond every copy: the last page, the last copy marked.
      {"client", "zzz", by_client.back(),
       std::vector<std::uint32_t>(by_client.begin() + 25, by_client.end())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const web::Response r = get("/list/" + c.list, {{"q", c.typed}});
    EXPECT_EQ(rows_of(r.body), c.rows);
    EXPECT_EQ(target_of(r.body), c.target);
  }
  // The salesperson list ignores case; the date list takes a date as the terminal's locator does.
  EXPECT_EQ(p.COP.storage().error_code(), 0);
  // A small b has to reach "BEN", which a comparison byte for byte would place before it.
  const web::Response ben = get("/list/salesperson", {{"q", "b"}});
  ASSERT_FALSE(rows_of(ben.body).empty());
  for (const auto& r : records)
    if (r.first == target_of(ben.body)) {
      EXPECT_EQ(r.second.salesperson, "BEN");
    }
  // Eight copies are needed on October 3, so the check is on the date of the marked copy and not
  // on one record number.
  const web::Response oct3 = get("/list/date", {{"q", "10/3/91"}});
  for (const auto& r : records)
    if (r.first == target_of(oct3.body)) {
      EXPECT_EQ(r.second.needed, day(10, 3, 1991));
    }
}

TEST(Ruler, IsTheEditorsRulerLineByLine) {
  const std::pair<int, std::string> cases[] = {
      {1, "3 Seconds"},    {2, "6       \xB3"},           {4, "12      \xB3"},  {5, "15   \x11\xC4\xC4\xB4"},
      {9, "27      \xB3"}, {10, "30   \x11\xC4\xC4\xB4"}, {19, "57      \xB3"}, {20, "60   \x11\xC4\xC4\xB4"},
  };
  for (const auto& [line, text] : cases)
    EXPECT_EQ(copy::ruler_beside(line), text) << line;
}

TEST_F(WebTest, ACopyShowsEveryFieldAndItsTextBesideTheRuler) {
  // Rows are 60 columns wide, so the texts land on the first, fifth and twentieth lines, beside 3,
  // 15 and 60 seconds. The last row is filled to show that the page goes all the way down.
  std::string memo(1200, ' ');
  memo.replace(0, 13, "Buy the mash.");
  memo.replace(4 * 60, 10, "Fifth line");
  memo.replace(19 * 60, 4, "Last");
  p.COP.clear();
  const std::uint32_t n = copy({.client = "ACME FEED",
                                .product = "LAYER MASH",
                                .needed = day(10, 25, 1991),
                                .salesperson = "ALICE",
                                .announcer = "BOB",
                                .writer = "CAROL",
                                .coop = "Y",
                                .memo = memo,
                                .completed = day(10, 24, 1991),
                                .music = "Upbeat"});
  const std::string body = get("/copy/" + std::to_string(n)).body;
  // LENGTH, AM CART # and CASSETTE are not filled in, and only their labels are looked for: an
  // empty field still has its place on the page.
  for (const char* shows : {"<dt>CLIENT:</dt><dd>ACME FEED</dd>", "<dt>NEEDED BY:</dt><dd>10/25/91</dd>",
                            "<dt>DATE COMPLETED:</dt><dd>10/24/91</dd>", "<dt>CO-OP:</dt><dd>Y</dd>",
                            "<dt>MUSIC:</dt><dd>Upbeat</dd>", "<dt>LENGTH:</dt>", "<dt>AM CART #:</dt>",
                            "<dt>CASSETTE:</dt>", "Written by <b>CAROL</b>, voiced by <b>BOB</b>"})
    EXPECT_NE(body.find(shows), std::string::npos) << shows;
  // The ruler in columns 3-11, the text from column 16.
  EXPECT_NE(body.find("<pre class=\"copy\">  3 Seconds    Buy the mash.\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\n  15   \u25C4\u2500\u2500\u2524    Fifth line\n"), std::string::npos);
  EXPECT_NE(body.find("\n  60   \u25C4\u2500\u2500\u2524    Last\n"), std::string::npos);
  // The second memo row is blank, and the line ends right after the bar. Blanks at the end of a
  // row are left off the page, as they are after the texts above, although each row holds 60
  // characters.
  EXPECT_NE(body.find("\n  6       \u2502\n"), std::string::npos);
}

// Builds each report twice, once by the report procedure on the writing station and once through
// the page, and expects the same text. Two copies share the client and date, and only CHICK
// STARTER is marked co-op, so the co-op report must leave LAYER MASH out. OTHER DAY is needed one
// day later and belongs to none of them.
TEST_F(WebTest, AReportIsTheReportProceduresOwnText) {
  copy(
      {.client = "ACME FEED", .product = "LAYER MASH", .needed = day(10, 25, 1991), .memo = "Buy the mash."});
  copy({.client = "ACME FEED", .product = "CHICK STARTER", .needed = day(10, 25, 1991), .coop = "Y"});
  copy({.client = "ACME FEED", .product = "OTHER DAY", .needed = day(10, 26, 1991)});
  struct Case {
    std::string name;
    reports::ReportKind kind;
  };
  for (const Case& c : {Case{"production", reports::ReportKind::kProductionOrder},
                        Case{"affidavit", reports::ReportKind::kAffidavit},
                        Case{"coop", reports::ReportKind::kCoopAffidavit}}) {
    SCOPED_TRACE(c.name);
    // collect_report is given only the program and the kind, so the client and date have to be put
    // into the program's own fields first, and the station's record read, before each call.
    GET(p.STA, 1);
    p.last_client.assign("ACME FEED");
    p.last_needed_date.set(day(10, 25, 1991));
    const reports::CollectedReport collected = reports::collect_report(p, c.kind);
    std::string text = collected.lead + collected.job;
    // The collected text has carriage returns, starting with its first character, while the page
    // ends its lines with line feeds alone. They are taken out before the two are compared.
    EXPECT_EQ(text.front(), '\r');
    std::erase(text, '\r');
    // The page's report is dated today, the writing station's by its fake clock.
    const std::string then = values::format(values::Value(values::today(writer.clock)), values::kDatePicture);
    const std::string now = values::format(values::Value(today_day()), values::kDatePicture);
    for (std::size_t at = text.find(then); at != std::string::npos; at = text.find(then, at + 1))
      text.replace(at, then.size(), now);
    // A year typed with two digits must find the same copies as one with four.
    for (const char* date : {"10/25/1991", "10/25/91"}) {
      const std::string body = get("/report/" + c.name, {{"client", "ACME FEED"}, {"date", date}}).body;
      // Line by line, every line end kept.
      std::string lines;
      // Each line is converted by itself because code page 437 also has a picture for byte 10, and
      // a line feed passed through the conversion could come out as that picture. The loop runs
      // while from <= size so that a text ending in a line feed gets its last, empty piece: "a\n"
      // gives "a" with its line end, then nothing more. Escaping comes after the conversion, as on
      // the page.
      for (std::size_t from = 0, end; from <= text.size(); from = end + 1) {
        end = std::min(text.find('\n', from), text.size());
        lines += web::escape(platform::cp437_to_utf8(text.substr(from, end - from)));
        if (end < text.size()) lines += "\n";
      }
      EXPECT_NE(body.find("<pre class=\"report\">" + lines + "</pre>"), std::string::npos) << body;
      EXPECT_EQ(count_of(body, "\u25D9"), 0u);  // no line feed shown as the PC's picture character
      EXPECT_EQ(count_of(body, "CHICK STARTER"), 1u);
      EXPECT_EQ(count_of(body, "OTHER DAY"), 0u);
      EXPECT_EQ(count_of(body, "LAYER MASH"), c.kind == reports::ReportKind::kCoopAffidavit ? 0u : 1u);
    }
  }
  // Without a client and a date the page only asks for them.
  EXPECT_EQ(get("/report/production").body.find("<pre"), std::string::npos);
}

// Puts markup into the stored fields, the station's name, a writer's name and the query, then asks
// for every kind of page. The values try different ways out of the text: a tag, a quote that would
// end an attribute, and a closing pre that would end the block of the copy.
TEST_F(WebTest, HostileTextsAreShownAsTextOnEveryPage) {
  const std::uint32_t n = copy({.client = "<script>alert(1)</script>",
                                .product = "\"><img src=x>",
                                .needed = today_day(),
                                .salesperson = "O'Brien & Sons",
                                .announcer = "<evil>",
                                .writer = "</pre><x-inject>",
                                .memo = "<script>alert(2)</script>"});
  add_name(p.WRI, p.WRI.WRITER, "<script>w</script>");
  p.STA.STATIONNAME1.assign("<script>s</script>");
  PUT(p.STA);
  const std::vector<std::pair<std::string, web::Params>> pages = {
      {"/", {}},
      {"/list/client", {}},
      {"/list/client", {{"q", "<script>"}}},
      {"/list/date", {}},
      {"/list/salesperson", {{"q", "\"><x-inject>"}}},
      {"/list/announcer", {}},
      {"/list/product", {}},
      {"/copy/" + std::to_string(n), {}},
      {"/picks", {}},
      {"/due", {}},
      {"/reports", {}},
      {"/report/production",
       {{"client", "<script>alert(1)</script>"}, {"date", admin::date_text(today_day())}}},
      {"/report/coop", {{"client", "\"><x-inject>x</script>"}, {"date", "<script>"}}},
  };
  // Status 200 is expected throughout, even for the co-op report whose date is no date at all: on
  // the HTML pages such a value is not an error.
  for (const auto& [path, params] : pages) {
    SCOPED_TRACE(path);
    const web::Response r = get(path, params);
    EXPECT_EQ(r.status, 200);
    for (const char* never : {"<script", "<img", "<evil", "<x-inject", "</pre><"})
      EXPECT_EQ(r.body.find(never), std::string::npos) << never << "\n" << r.body;
  }
  // The loop would also pass if the texts were dropped, so this shows that they are there in
  // escaped form. Quotes are escaped too, since the same text may stand inside an attribute.
  const std::string copy_page = get("/copy/" + std::to_string(n)).body;
  EXPECT_NE(copy_page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(copy_page.find("O&#39;Brien &amp; Sons"), std::string::npos);
  EXPECT_NE(copy_page.find("&quot;&gt;&lt;img src=x&gt;"), std::string::npos);
}

TEST_F(WebTest, TextsOfCodePage437AreShownAsUtf8) {
  // The record holds one byte for each character, 0x90 and 0x9A in the client's name, and the page
  // must send the matching UTF-8 sequences. The memo adds shading characters and byte 1, a control
  // code that code page 437 shows as a face.
  const std::uint32_t n = copy({.client = "CAF\x90 M\x9ANCHEN", .memo = "\x82t\x82 \xB0\xB1\xB2 \x01"});
  const std::string body = get("/copy/" + std::to_string(n)).body;
  EXPECT_NE(body.find("CAF\u00C9 M\u00DCNCHEN"), std::string::npos);
  EXPECT_NE(body.find("\u00E9t\u00E9 \u2591\u2592\u2593 \u263A"), std::string::npos);
  // A typed search in UTF-8 finds the copy by its code page 437 name.
  EXPECT_EQ(target_of(get("/list/client", {{"q", "CAF\u00C9"}}).body), n);
}

TEST_F(WebTest, ReadingChangesNoByteOfTheFolder) {
  const std::uint32_t n = copy({.client = "ACME", .needed = today_day(), .memo = "text"});
  // The station closes its files before the first snapshot, so that between the two only the site
  // touches the folder. The snapshots hold names as well as bytes, and a file created by a read
  // would show up too.
  for (storage::File* f : p.files.all)
    storage::CLOSE(*f);
  const auto before = folder_bytes(folder.path());
  for (const char* path : {"/", "/list/client", "/list/date", "/list/salesperson", "/list/announcer",
                           "/list/product", "/picks", "/due", "/reports", "/report/production"}) {
    EXPECT_EQ(get(path, {{"client", "ACME"}, {"date", admin::date_text(today_day())}}).status, 200) << path;
  }
  EXPECT_EQ(get("/copy/" + std::to_string(n)).status, 200);
  EXPECT_EQ(folder_bytes(folder.path()), before);
  // The fixture's destructor closes every file, so they are opened again to leave the station as
  // it was found.
  for (storage::File* f : p.files.all)
    open_shared(*f);
}

// Does without the WebTest fixture, whose constructor opens a station's files in its folder; here
// the folder has to start empty. The read failure handler that the fixture would install is
// therefore installed by hand.
TEST(WebFolder, AMissingFileIsAnErrorPageAndIsNeverCreated) {
  web::install_read_failure_handler();
  DataFolder empty;
  web::Site site(empty.path(), platform::Settings{});
  for (const char* path : {"/", "/list/client", "/copy/1", "/picks", "/due", "/reports"}) {
    const web::Response r = site.get(path, {});
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_NE(r.body.find("FILE NOT FOUND"), std::string::npos) << r.body;
  }
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));

  // A missing key file is not rebuilt either.
  {
    // Opening the files through a station fills the folder. The inner block ends the station
    // before a key file is removed, so nothing of it is left to work on the folder while the site
    // reads.
    Station s(empty.path());
    for (storage::File* f : s.p->files.all)
      open_shared(*f);
  }
  std::filesystem::remove(empty.file("COPY.K02"));
  const auto before = folder_bytes(empty.path());
  EXPECT_EQ(site.get("/list/date", {}).status, 503);
  EXPECT_EQ(folder_bytes(empty.path()), before);
}

// Uses one site for the whole test, so a list remembered from an earlier request would show. The
// renamed copy moves from first to last, because "THIRD" sorts after "SECOND".
TEST_F(WebTest, EveryRequestSeesTheOtherStationsChanges) {
  const std::uint32_t n = copy({.client = "FIRST", .needed = today_day()});
  EXPECT_EQ(rows_of(get("/list/client").body), std::vector<std::uint32_t>{n});
  const std::uint32_t m = copy({.client = "SECOND", .needed = today_day()});
  EXPECT_EQ(rows_of(get("/list/client").body), (std::vector<std::uint32_t>{n, m}));
  GET(p.COP, n);
  HOLD(p.COP);
  GET(p.COP, n);
  p.COP.CLIENT.assign("THIRD");
  PUT(p.COP);
  ASSERT_EQ(p.error_code(), 0);
  EXPECT_EQ(rows_of(get("/list/client").body), (std::vector<std::uint32_t>{m, n}));
  EXPECT_NE(get("/copy/" + std::to_string(n)).body.find("THIRD"), std::string::npos);
  // DELETE works on the record the station has current, which is still copy n from the GET before
  // the PUT.
  DELETE(p.COP);
  EXPECT_EQ(rows_of(get("/list/client").body), std::vector<std::uint32_t>{m});
  EXPECT_EQ(get("/copy/" + std::to_string(n)).status, 404);
}

TEST_F(WebTest, TheDueListTakesUnfinishedCopiesWithinTheDaysOldestFirst) {
  const std::int32_t today = today_day();
  struct Case {
    std::string client;
    std::int32_t needed;
    std::int32_t completed;
    bool due;
    bool overdue;
  };
  // The cases stand on both sides of each limit: seven days ahead is still due and eight is not,
  // and a copy needed today is due but not overdue. A finished copy is left out even when its date
  // has passed, and so is a copy without a date.
  const Case cases[] = {
      {"WEEK AWAY", today + 7, 0, true, false},     {"TOMORROW", today + 1, 0, true, false},
      {"LATE", today - 3, 0, true, true},           {"TODAY", today, 0, true, false},
      {"DONE", today - 1, today - 2, false, false}, {"NO DATE", 0, 0, false, false},
      {"TOO FAR", today + 8, 0, false, false},      {"LATE TOO", today - 3, 0, true, true},
  };
  std::map<std::string, std::uint32_t> record;
  for (const Case& c : cases)
    record[c.client] = copy({.client = c.client, .needed = c.needed, .completed = c.completed});

  web::ReadStation station(folder.path(), platform::Settings{});
  station.open({&station.COP()});
  const web::DueList list = web::due_list(station.COP(), today, 7);
  std::vector<std::string> clients;
  for (const web::DueCopy& c : list.copies) {
    clients.push_back(c.client);
    EXPECT_EQ(c.record, record[c.client]);
    EXPECT_EQ(c.overdue, c.needed < today);
  }
  // LATE and LATE TOO are needed on the same day and come in the order in which they were added.
  EXPECT_EQ(clients, (std::vector<std::string>{"LATE", "LATE TOO", "TODAY", "TOMORROW", "WEEK AWAY"}));
  EXPECT_EQ(list.overdue(), 2u);
  // With zero days the list still reaches back: the two late copies and today's make three.
  EXPECT_EQ(web::due_list(station.COP(), today, 0).copies.size(), 3u);

  const std::string text = web::due_text(list);
  EXPECT_NE(text.find("LATE TOO"), std::string::npos);
  EXPECT_EQ(count_of(text, "OVERDUE"), 2u);
  EXPECT_NE(text.find("5 copies due, 2 overdue"), std::string::npos);
  const std::string csv = web::due_csv(list);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "NEEDEDBY,CLIENT,PRODUCT,WRITER,ANNOUNCER,SALESPERSON,OVERDUE,RECORD");
  // The four empty columns are product, writer, announcer and salesperson, which the case does not
  // set. The header and five copies make the six line ends counted below.
  EXPECT_NE(csv.find(admin::date_text(today - 3) + ",LATE,,,,,Y," + std::to_string(record["LATE"]) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(count_of(csv, "\r\n"), 6u);

  const std::string page = get("/due").body;
  EXPECT_EQ(count_of(page, "<tr class=\"overdue\">"), 2u);
  EXPECT_EQ(count_of(page, "OVERDUE</span>"), 2u);
  EXPECT_EQ(page.find("TOO FAR"), std::string::npos);
  // Without a parameter the page left out the copy needed in eight days, so asking for eight must
  // bring it in.
  EXPECT_NE(get("/due", {{"days", "8"}}).body.find("TOO FAR"), std::string::npos);

  int days = 0;
  // The whole text must be a number in range: an empty one, a sign, a letter after the digits and
  // a number too large are all refused.
  for (const char* bad : {"", "-1", "x", "7x", "99999"})
    EXPECT_FALSE(web::parse_due_days(bad, days)) << bad;
  EXPECT_TRUE(web::parse_due_days("30", days));
  EXPECT_EQ(days, 30);
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

// A station's operation holds the header lock of its file (a write lock on byte 0); the view's reads take it
// as a read lock, so a page is not made from a file in the middle of another station's operation.
TEST_F(WebTest, APageWaitsForAnotherStationsOperationOnTheFile) {
  // Takes the header lock through the station's own file system, asks for a page from a second
  // thread and checks that no answer comes until the lock is given back. The flag is atomic
  // because both threads use it.
  copy({.client = "ACME", .needed = today_day()});
  const int fd = p.COP.state.data.handle.fd;
  ASSERT_EQ(writer.fs.lock(fd, platform::LockType::kWrite, 0, 1, false), 0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    EXPECT_EQ(get("/list/client").status, 200);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the page was read while the station held the header lock";
  // The lock must go before the join, as the reader cannot finish while it is held.
  ASSERT_EQ(writer.fs.lock(fd, platform::LockType::kUnlock, 0, 1, false), 0);
  reader.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

// A page's neighbour is found by the place of its last row (key value and record number), so a copy deleted
// or added by another station between two pages neither repeats a copy nor skips one.
TEST_F(ListOrderTest, NextFindsItsPlaceAfterAnotherStationsChanges) {
  const auto by_client = ordered([](const CopySpec& a, const CopySpec& b) {
    return std::tie(a.client, a.needed) < std::tie(b.client, b.needed);
  });
  const web::Response first = get("/list/client");
  const std::string after = link_of(first.body, "after");
  ASSERT_EQ(rows_of(first.body).back(), by_client[14]);
  // A copy of the last row's client and date (a higher record number) comes right after it.
  CopySpec same;
  // Takes over the whole specification of the row at position 14, so that client and date are
  // equal and only the new record number sets the two apart.
  for (const auto& r : records)
    if (r.first == by_client[14]) same = r.second;
  const std::uint32_t added = copy(same);
  std::vector<std::uint32_t> expected{added};
  // The new copy takes one of the 15 rows, so 14 of the old ones follow it: positions 15 to 28.
  expected.insert(expected.end(), by_client.begin() + 15, by_client.begin() + 29);
  EXPECT_EQ(rows_of(get("/list/client", {{"after", after}}).body), expected);
  // The last row itself deleted: the page after its place is the same.
  GET(p.COP, by_client[14]);
  // The link's place still works when its copy is gone, because it is compared with the key and
  // need not be found in it.
  DELETE(p.COP);
  ASSERT_EQ(p.error_code(), 0);
  EXPECT_EQ(rows_of(get("/list/client", {{"after", after}}).body), expected);
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

TEST_F(WebTest, AReportAsPdfIsThePageWritersPdfOfTheSameReport) {
  copy(
      {.client = "ACME FEED", .product = "LAYER MASH", .needed = day(10, 25, 1991), .memo = "Buy the mash."});
  const web::Params query{{"client", "ACME FEED"}, {"date", "10/25/1991"}};
  for (const char* name : {"production", "affidavit", "coop"}) {
    SCOPED_TRACE(name);
    const web::Response r = get(std::string("/report/") + name + ".pdf", query);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.content_type, "application/pdf");
    EXPECT_TRUE(r.body.starts_with("%PDF-"));
    EXPECT_TRUE(r.filename.ends_with(".pdf")) << r.filename;
    EXPECT_NE(r.filename.find("ACME_FEED"), std::string::npos) << r.filename;
    // The HTML page links to it.
    EXPECT_NE(get(std::string("/report/") + name, query).body.find("/report/" + std::string(name) + ".pdf?"),
              std::string::npos);
  }
  // The PDF has no form to show in place of a report, so a missing client and date is a 400 here,
  // while the HTML page asks for them. A report name that does not exist is a 404 even with a good
  // query.
  EXPECT_EQ(get("/report/production.pdf").status, 400);
  EXPECT_EQ(get("/report/nothing.pdf", query).status, 404);

  // Only the checks of the PDF's contents need the tools; everything above has already run by now.
  if (!have_poppler()) GTEST_SKIP() << "poppler's pdftotext and pdfinfo are not installed";
  const web::Response r = get("/report/production.pdf", query);
  write_file(folder.file("report.pdf"), r.body);
  EXPECT_EQ(pdf_pages(folder.file("report.pdf")), 1);
  std::string text;
  for (const std::string& line : pdf_page_lines(folder.file("report.pdf"), 1))
    text += line + "\n";
  for (const char* shows : {"Production Order", "WQ Radio", "ACME FEED", "LAYER MASH", "Buy the mash."})
    EXPECT_NE(text.find(shows), std::string::npos) << shows << "\n" << text;
}

// A client that would name another folder or break the header is only letters, digits and underscores in the
// file name.
TEST_F(WebTest, APdfsFileNameIsSafeWhateverTheClient) {
  // The client has a step to the parent folder, a quote, a line break and a semicolon, each with a
  // meaning in a path or in a header line.
  copy({.client = "../\"x\r\n;evil", .needed = day(10, 25, 1991)});
  const web::Response r =
      get("/report/production.pdf", {{"client", "../\"x\r\n;evil"}, {"date", "10/25/1991"}});
  ASSERT_EQ(r.status, 200);
  for (char c : r.filename)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')
        << r.filename;
  // A single dot is allowed above for the extension, so two in a row have to be ruled out
  // separately.
  EXPECT_EQ(r.filename.find(".."), std::string::npos);
}

}  // namespace
}  // namespace quillard::testing
