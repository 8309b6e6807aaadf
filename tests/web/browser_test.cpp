// The browser view in a real browser: headless Chromium loads the five lists and one copy and the test reads
// what it rendered (the DOM after parsing). Skipped where Chromium is missing.
//
// With QUILLARD_SCREENSHOT_DIR set, the test also leaves screenshots of the pages there, at a desktop's and a
// phone's width.

#include <stdio.h>

#include <array>
#include <cstdlib>
#include <thread>

#include "admin/fields.h"
#include "fixture.h"
#include "http_client.h"
#include "web/server.h"

namespace quillard::testing {
namespace {

// Writes three copies through the writing station, serves the folder on a free loopback port from
// a thread, and has headless Chromium load the pages, so the checks read a page as a real parser
// understood it. The helpers go through the shell, one to find the browser and one to capture what
// it prints; the test joins them with a common command prefix. The port must be known before any
// address is built, and the server must be stopped before its thread is joined. The screenshots
// come last and are not checked.
std::string chromium_binary() {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return name;
  }
  return {};
}

// Runs the browser and gives back what it wrote on standard output.
std::string run_browser(const std::string& command) {
  // A pipe that cannot be opened gives the same empty string as a browser that printed nothing,
  // and the exit status is dropped, so a caller notices failure only by the text it misses.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

TEST_F(WebTest, ChromiumRendersTheListsAndACopy) {
  const std::string chromium = chromium_binary();
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed";

  // The memo is 20 rows of 60 columns, so row r, counted from zero, starts at r * 60: offset 240
  // is the fifth row, the one beside 15 seconds. Each replaced length equals its text's length,
  // which keeps the later rows in place.
  std::string memo(1200, ' ');
  memo.replace(0, 25, "Come on down to Acme Feed");
  memo.replace(4 * 60, 19, "for the layer mash!");
  memo.replace(10 * 60, 40, "<script>document.title='HACKED'</script>");
  const std::uint32_t n = copy({.client = "ACME FEED",
                                .product = "LAYER MASH",
                                .needed = today_day() + 1,
                                .salesperson = "ALICE",
                                .announcer = "BOB",
                                .writer = "CAROL",
                                .coop = "Y",
                                .memo = memo,
                                .music = "Upbeat banjo"});
  copy({.client = "<script>alert(1)</script>",
        .product = "SEED",
        .needed = today_day() - 2,
        .salesperson = "DAN",
        .announcer = "EVE",
        .writer = "CAROL"});
  copy({.client = "BAKERY",
        .product = "BREAD",
        .needed = today_day() + 3,
        .salesperson = "ALICE",
        .announcer = "BOB",
        .writer = "FRED"});
  p.STA.STATIONNAME1.assign("WQ Radio");
  PUT(p.STA);

  web::WebServer server(site, nullptr);
  // Port 0 lets the system pick a free port, which bind returns.
  const int port = server.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.run(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string profile = folder.file("chromium-profile");
  const std::string browser = "timeout 60 " + chromium +
                              " --headless --no-sandbox --disable-gpu --no-first-run " + "--user-data-dir='" +
                              profile + "' ";

  struct Case {
    std::string path;
    std::vector<std::string> shows;
  };
  // These are texts of the DOM written out again: there > and < come back as entities in text, but
  // a plain quote does not, so the title's quotes are expected bare.
  const std::vector<Case> cases = {
      {"/list/client",
       {"BROWSE BY CLIENT", "CLIENT-&gt;", "ACME FEED", "BAKERY", "LAYER MASH", "DATE NEEDED:"}},
      {"/list/date", {"BROWSE BY DATE NEEDED", "Date Needed -&gt;", "ACME FEED", "BAKERY"}},
      {"/list/salesperson", {"BROWSE BY SALESPERSON", "ALICE", "DAN"}},
      {"/list/announcer", {"BROWSE BY ANNOUNCER", "BOB", "EVE"}},
      {"/list/product", {"BROWSE BY PRODUCT", "BREAD", "SEED"}},
      {"/copy/" + std::to_string(n),
       {"ACME FEED", "Upbeat banjo", "Written by <b>CAROL</b>, voiced by <b>BOB</b>",
        "  3 Seconds    Come on down to Acme Feed", "  15   \u25C4\u2500\u2500\u2524    for the layer mash!",
        "  60   \u25C4\u2500\u2500\u2524", "&lt;script&gt;document.title='HACKED'&lt;/script&gt;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string dom = run_browser(browser + "--dump-dom '" + base + c.path + "' 2>/dev/null");
    ASSERT_NE(dom.find("</html>"), std::string::npos) << "the browser rendered nothing: " << dom;
    for (const std::string& text : c.shows)
      EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
    // The hostile texts are text on the page, never a script that ran.
    EXPECT_EQ(dom.find("HACKED</title>"), std::string::npos);
    // The pages carry no script of their own, so a single script tag can only come from a copy's
    // text.
    EXPECT_EQ(dom.find("<script"), std::string::npos);
  }
  const std::string list = run_browser(browser + "--dump-dom '" + base + "/list/client' 2>/dev/null");
  EXPECT_NE(list.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << list;

  if (const char* shots = std::getenv("QUILLARD_SCREENSHOT_DIR")) {
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"index", "/"},
        {"list-client", "/list/client"},
        {"list-date", "/list/date"},
        {"copy", "/copy/" + std::to_string(n)},
        {"picks", "/picks"},
        {"due", "/due"},
        {"reports", "/reports"},
        {"report", "/report/production?client=ACME%20FEED&date=" + admin::date_text(today_day() + 1)}};
    for (const auto& [name, path] : pages) {
      for (const auto& [size, width] : {std::pair{"desktop", "1100,900"}, std::pair{"phone", "390,844"}}) {
        run_browser(browser + "--hide-scrollbars --window-size=" + width + " --screenshot='" + shots + "/" +
                    name + "-" + size + ".png' '" + base + path + "' >/dev/null 2>&1");
      }
    }
  }
  // The thread is inside run() until the server is told to stop, so a join placed first would wait
  // forever.
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace quillard::testing
