// The reports printed through CUPS: a cupsd of the test's own (its own folder and socket) with a cups-pdf
// queue as the default, each report printed with QUILLARD_PRINTER=cups, the PDF that cups-pdf wrote found and
// read back with pdftotext: one report page per sheet, on Letter and on A4, every line there, the accented
// letters and the box characters intact. Skipped where cupsd, cups-pdf or poppler cannot be had.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "pdf_tools.h"
#include "platform/cp437.h"
#include "platform/page_writer.h"
#include "reports/reports.h"

namespace quillard::testing {
namespace {

namespace fs = std::filesystem;
using platform::Paper;

constexpr const char* kQueue = "quillard-pdf";
constexpr const char* kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Where cups-pdf puts the PDFs of `user`: the Out line of its configuration, ${HOME} and ${USER} filled in.
std::string cups_pdf_out(const std::string& user) {
  std::string out = "/var/spool/cups-pdf/${USER}";
  std::ifstream conf("/etc/cups/cups-pdf.conf");
  std::string line;
  while (std::getline(conf, line)) {
    if (line.rfind("Out ", 0) == 0) out = line.substr(4);
  }
  const passwd* pw = ::getpwnam(user.c_str());
  auto replace = [&](const std::string& name, const std::string& value) {
    for (std::size_t at; (at = out.find(name)) != std::string::npos;)
      out.replace(at, name.size(), value);
  };
  replace("${HOME}", pw != nullptr ? pw->pw_dir : "/root");
  replace("${USER}", user);
  return out;
}

// A cupsd of the test's own, listening on a socket in its folder, with a cups-pdf queue as its default.
class PrivateCups {
 public:
  // Empty when it runs; otherwise why it cannot.
  std::string start() {
    if (::geteuid() != 0) return "cups-pdf writes its files only under a cupsd started as root";
    for (const char* tool : {"cupsd", "lpadmin", "lp", "lpstat"})
      if (!have_tool(tool)) return std::string(tool) + " is not installed (the package cups)";
    if (!fs::exists(kCupsPdfBackend) || !fs::exists(kCupsPdfPpd))
      return "cups-pdf is not installed (the package printer-driver-cups-pdf)";
    if (!have_poppler()) return "pdftotext and pdfinfo (poppler-utils) are not installed";
    // A folder of its own that the filters, which run as the user lp, can reach.
    std::string pattern = (fs::temp_directory_path() / "quillard-cups-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return "no folder for cupsd";
    const std::string dir = pattern;
    ::chmod(dir.c_str(), 0755);
    dir_ = dir;
    socket_ = dir + "/cups.sock";
    for (const char* sub : {"spool", "cache", "state", "log", "ppd"})
      fs::create_directories(dir + "/" + sub);
    write_file(dir + "/cupsd.conf",
               "Listen " + socket_ +
                   "\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n");
    write_file(dir + "/cups-files.conf",
               "ServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nCacheDir " + dir +
                   "/cache\nStateDir " + dir + "/state\nErrorLog " + dir + "/log/error_log\nAccessLog " +
                   dir + "/log/access_log\nPageLog " + dir +
                   "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                   "SystemGroup root\nUser lp\nGroup lp\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      // The scheduler ends with the test, also when the test is killed.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string conf = dir + "/cupsd.conf", files = dir + "/cups-files.conf";
      ::execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // The scheduler is up when its socket answers.
    for (int i = 0; i < 100; ++i) {
      int status = -1;
      run_tool({"lpstat", "-r"}, &status);
      if (status == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int status = -1;
    run_tool({"lpstat", "-r"}, &status);
    if (status != 0) return "cupsd did not start: " + read_file(dir + "/log/error_log");
    // PDF to PostScript by pdftocairo, which keeps every glyph's text for cups-pdf's Ghostscript.
    run_tool({"lpadmin", "-p", kQueue, "-E", "-v", "cups-pdf:/", "-P", kCupsPdfPpd, "-o",
              "pdftops-renderer-default=pdftocairo"},
             &status);
    if (status != 0) return "lpadmin could not make the cups-pdf queue";
    run_tool({"lpadmin", "-d", kQueue}, &status);
    if (status != 0) return "lpadmin could not make the cups-pdf queue the default";
    return {};
  }
  // Waits until the queue has no job left (at most a minute).
  bool wait_idle() {
    for (int i = 0; i < 600; ++i) {
      if (run_tool({"lpstat", "-o", kQueue}).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // What the scheduler said, for a failure's message.
  std::string said() const { return run_tool({"lpstat", "-l", "-o"}) + read_file(dir_ + "/log/error_log"); }
  ~PrivateCups() {
    ::unsetenv("CUPS_SERVER");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

 private:
  std::string dir_, socket_;
  pid_t pid_ = -1;
};

std::set<std::string> pdfs_in(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".pdf") out.insert(entry.path().string());
  return out;
}

TEST(CupsPrinting, EveryReportThroughCupsIsOneSheetPerPageWithEveryLineOnLetterAndA4) {
  DataFolder folder;
  PrivateCups cups;
  const std::string why = cups.start();
  if (!why.empty()) GTEST_SKIP() << "no CUPS for the test: " << why;
  const passwd* me = ::getpwuid(::geteuid());
  const std::string out_dir = cups_pdf_out(me != nullptr ? me->pw_name : "root");
  // A client of this run alone: its name is in the job's title, which names the file cups-pdf writes.
  const std::string tag = std::to_string(::getpid());
  const std::string client = "CUPS \x90LAN " + tag;  // "CUPS ÉLAN <pid>"

  struct Report {
    void (*procedure)(program::Program&);
    const char* word;
  };
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    for (const Report& r : {Report{reports::PROD_REP, "Production_Order"},
                            Report{reports::AFF_REP, "Affidavit"}, Report{reports::COOP_REP, "CO-OP"}}) {
      SCOPED_TRACE(std::string(r.word) + " on " + platform::paper_name(paper));
      fs::remove(folder.file(kPrinterFile));
      ReportStation dot(folder.path());
      if (!storage::RECORDS(dot.p->STA)) dot.set_up_station();
      if (!storage::RECORDS(dot.p->COP)) {
        for (int i = 0; i < 8; ++i)
          dot.add({.client = client,
                   .needed = day(3, 12, 2024),
                   .coop = "Y",
                   .memo = memo_of({{1,
                                     "Cr\x8Ame br\x96l\x82"
                                     "e \xAB price at 70\xF8, copy " +
                                         std::to_string(i)},
                                    {2, "\xC9\xCD\xCD\xBB \xDA\xC4\xC4\xBF \xBA\xB3"},
                                    {9,
                                     "Na\x8B"
                                     "ve \x81"
                                     "ber pi\xA4"
                                     "ata"}}),
                   .product = "PASTRY",
                   .announcer = "BO\x99"});
      }
      storage::GET(dot.p->STA, 1);
      dot.choose(client, day(3, 12, 2024));
      dot.console.key(key::kEnter);
      ASSERT_TRUE(dot.run(r.procedure).returned);
      const std::vector<platform::PrintedPage> pages = platform::lay_out_pages(dot.printed());
      ASSERT_GE(pages.size(), 2u);

      platform::PageSetup setup;
      setup.paper = paper;
      ReportStation station(folder.path(), platform::PrinterSetting::parse("cups"), kToday, setup);
      storage::GET(station.p->STA, 1);
      station.choose(client, day(3, 12, 2024));
      const std::set<std::string> before = pdfs_in(out_dir);
      station.console.key(key::kEnter);
      ASSERT_TRUE(station.run(r.procedure).returned);
      EXPECT_FALSE(station.p->printer.last_delivery().empty());
      ASSERT_TRUE(cups.wait_idle()) << "the job did not leave the queue:\n" << cups.said();
      std::string made;
      for (int i = 0; i < 100 && made.empty(); ++i) {
        for (const std::string& f : pdfs_in(out_dir))
          if (!before.count(f) && f.find(tag) != std::string::npos && f.find(r.word) != std::string::npos)
            made = f;
        if (made.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_FALSE(made.empty()) << "cups-pdf wrote no PDF for the job in " << out_dir;
      EXPECT_EQ(pdf_pages(made), static_cast<int>(pages.size()));
      const std::string size = pdf_info(made, "Page size");
      EXPECT_EQ(size, paper == Paper::kA4 ? "595 x 842 pts (A4)" : "612 x 792 pts (letter)");
      for (std::size_t n = 0; n < pages.size(); ++n) {
        std::vector<std::string> want;
        for (const std::string& l : pages[n].lines)
          want.push_back(platform::cp437_to_utf8(l));
        EXPECT_EQ(words_of_lines(pdf_page_lines(made, static_cast<int>(n) + 1)), words_of_lines(want))
            << "sheet " << n + 1 << " of " << made;
      }
      const std::string text = run_tool({"pdftotext", made, "-"});
      EXPECT_NE(text.find("Crème brûlée ½ price at 70°"), std::string::npos);
      EXPECT_NE(text.find("╔══╗ ┌──┐ ║│"), std::string::npos);
      fs::remove(made);
    }
  }
}

}  // namespace
}  // namespace quillard::testing
