#pragma once

// The fixture of the report tests: a station over a fresh folder with COPY.DAT and STATION.DAT open shared,
// the station record and copies added through the file operations, the printer a file in the folder (whose
// opens and writes a test can make fail), and pictures of the screen taken with the help key (F1 calls the
// help hook while a key is awaited).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/clock.h"
#include "platform/error_codes.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "platform/headless_console.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "program/program.h"
#include "program_harness.h"
#include "storage/storage.h"
#include "values/dates.h"
#include "values/text.h"

namespace quillard::testing {

namespace key = platform::key;

inline constexpr const char* kPrinterFile = "PRINTER.TXT";

// The real file system, with faults of the printer file made to order: the nth open of it from now fails, or
// the nth write to it.
class PrinterFaults final : public platform::ForwardingFileSystem {
 public:
  explicit PrinterFaults(platform::FileSystem& inner) : ForwardingFileSystem(inner) {}

  int failing_open = 0;  // the nth open of the printer file from now (1: the next) fails with open_errno
  int open_errno = EIO;
  int failing_write = 0;  // the nth write to the printer file (1: the next) fails with write_errno
  int write_errno = ENOSPC;
  int printer_opens = 0;                  // opens of the printer file asked for
  std::function<void()> on_printer_open;  // run as the printer file is opened

  int open(const std::string& path, platform::OpenMode mode) override {
    count();
    const bool printer = path.size() >= 11 && path.compare(path.size() - 11, 11, kPrinterFile) == 0;
    if (printer) {
      ++printer_opens;
      if (on_printer_open) on_printer_open();
      if (failing_open > 0 && --failing_open == 0) return -open_errno;
    }
    int fd = inner().open(path, mode);
    if (printer && fd >= 0) printer_fds_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    printer_fds_.erase(fd);
    return ForwardingFileSystem::close(fd);
  }
  long pwrite(int fd, const void* buffer, std::size_t n, std::int64_t offset) override {
    count();
    if (printer_fds_.count(fd) != 0 && failing_write > 0 && --failing_write == 0) return -write_errno;
    return inner().pwrite(fd, buffer, n, offset);
  }

 private:
  std::set<int> printer_fds_;
};

// Today in the tests: 5 March 2024.
inline constexpr platform::DateTime kToday{2024, 3, 5, 9, 30, 0, 0};

inline std::int32_t day(int month, int d, int year) {
  return values::day_number(month, d, year);
}

// One copy to add; what is not given stays blank (or 0).
struct Copy {
  std::string client{};
  std::int32_t needed = 0;
  std::string coop = "N";
  std::string cassette = "N";
  std::string memo{};
  std::string product{};
  int length = 0;
  int am_cart = 0;
  int fm_cart = 0;
  std::int32_t start = 0;
  std::int32_t stop = 0;
  std::string writer{};
  std::int32_t assigned = 0;
  std::string announcer{};
  std::int32_t completed = 0;
  std::string music{};
  std::string master{};
  std::string cut{};
};

// A memo of lines of 60 characters: line n (1-based) is lines[n - 1].
inline std::string memo_of(std::initializer_list<std::pair<int, std::string>> lines) {
  std::string memo(1200, ' ');
  for (const auto& [n, text] : lines)
    memo.replace(static_cast<std::size_t>(n - 1) * 60, text.size(), text);
  return memo;
}

// A station with the report files open.
class ReportStation {
 public:
  explicit ReportStation(const std::string& folder, platform::PrinterSetting printer = {},
                         platform::DateTime start = kToday, platform::PageSetup page = {})
      : folder_(folder), clock(start), console(clock), fs(real) {
    program::ProgramOptions options;
    options.directory = folder;
    options.help_search = screen::HelpSearch{};
    options.printer = printer;  // PRINTER.TXT in the folder unless a test gives another
    options.page = page;        // Letter with margins of 0.4 in unless a test gives another
    p = std::make_unique<program::Program>(console, clock, fs, settings, std::move(options));
    // F1 anywhere takes a picture of the screen (and runs on_help: another station's work, for example).
    p->ui.set_default_help("PROBE");
    p->ui.set_help_hook([this](std::string_view window) {
      pictures.push_back(console.cells());
      help_windows.emplace_back(values::clip(window));
      if (on_help) on_help();
    });
    for (storage::File* f : {static_cast<storage::File*>(&p->COP), static_cast<storage::File*>(&p->STA)}) {
      int code = storage::SHARE(*f);
      if (code == platform::kFileNotFound) {
        EXPECT_EQ(storage::CREATE(*f), 0);
        storage::CLOSE(*f);
        code = storage::SHARE(*f);
      }
      EXPECT_EQ(code, 0);
    }
  }

  // The station record, as the main menu reads it.
  void set_up_station() {
    storage::StaFile& STA = p->STA;
    STA.clear();
    STA.STATIONNAME1.assign("WQLD RADIO");
    STA.AMCALLS.assign("WQLD");
    STA.FMCALLS.assign("WQLF");
    STA.ADDRESS.assign("1 RADIO PLAZA");
    STA.ADDRESS2.assign("HARTFORD CT 06103");
    STA.PHONE.assign("(860) 555-0100");
    storage::ADD(STA);
    EXPECT_EQ(p->error_code(), 0);
  }

  std::uint32_t add(const Copy& c) {
    storage::CopFile& COP = p->COP;
    COP.clear();
    COP.CLIENT.assign(c.client);
    COP.NEEDEDBY.set(c.needed);
    COP.COOP.assign(c.coop);
    COP.CASSETTE.assign(c.cassette);
    COP.MEMO.assign(c.memo);
    COP.PRODUCT.assign(c.product);
    COP.LENGTH.set(c.length);
    COP.AMCARTNUM.set(c.am_cart);
    COP.FMCARTNUM.set(c.fm_cart);
    COP.START.set(c.start);
    COP.STOP.set(c.stop);
    COP.WRITER.assign(c.writer);
    COP.DATEASSIGN.set(c.assigned);
    COP.ANNOUNCER.assign(c.announcer);
    COP.DATECOMPLE.set(c.completed);
    COP.MUSIC.assign(c.music);
    COP.MASTER.assign(c.master);
    COP.CUT.assign(c.cut);
    storage::ADD(COP);
    EXPECT_EQ(p->error_code(), 0);
    const std::uint32_t record = storage::POINTER(COP);
    COP.clear();
    return record;
  }

  // The client and date a report prints.
  void choose(const std::string& client, std::int32_t needed) {
    p->last_client.assign(client);
    p->last_needed_date.set(needed);
  }

  Outcome run(const std::function<void(program::Program&)>& procedure) {
    Outcome out;
    try {
      procedure(*p);
      out.returned = true;
    } catch (const platform::ProgramExit& e) {
      out.exit_code = e.code;
    } catch (const platform::ScriptEnded& e) {
      out.script_ended = true;
      out.screen = e.screen;
    }
    return out;
  }

  // What the printer file holds ("" when it was never made).
  std::string printed() const {
    std::ifstream in(folder_ + "/" + kPrinterFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  const platform::CellBuffer& picture(std::size_t n) const { return pictures.at(n); }

 private:
  std::string folder_;

 public:
  platform::FakeClock clock;
  platform::HeadlessConsole console;
  platform::PosixFileSystem real;
  PrinterFaults fs;
  platform::Settings settings;
  std::unique_ptr<program::Program> p;
  std::vector<platform::CellBuffer> pictures;
  std::vector<std::string> help_windows;  // the help window of each picture, without trailing blanks
  std::function<void()> on_help;
};

// `length` characters of a row of a screen picture (code page 437).
inline std::string text_at(const platform::CellBuffer& cells, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= platform::kScreenColumns; ++c)
    out += static_cast<char>(cells.at(row, c).ch);
  return out;
}

// --- Printed text ---

// A text cut or padded with blanks to a width.
inline std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A printed line's text: the parts at their columns (1-based), blanks between.
inline std::string cols(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string out;
  for (const auto& [col, text] : parts) {
    const std::size_t at = static_cast<std::size_t>(col - 1);
    if (out.size() < at) out.resize(at, ' ');
    out.replace(at, text.size(), text);
  }
  return out;
}

// A line as printed: its text, a line feed and a carriage return; an empty line is a line feed alone.
inline std::string line(const std::string& text) {
  return text + "\n\r";
}
inline const std::string kEmptyLine = "\n";
inline const std::string kHyphenLine = line(std::string(80, '-'));

// The line feeds of a run-out page.
inline std::string feeds(int n) {
  return std::string(static_cast<std::size_t>(n), '\n');
}

// The printed pages: the text split at line feeds, every line without its carriage returns; page k (0-based)
// is lines 66k ... 66k + 65.
inline std::vector<std::string> printed_lines(const std::string& printed) {
  std::vector<std::string> out;
  std::string current;
  for (char c : printed) {
    if (c == '\n') {
      out.push_back(current);
      current.clear();
    } else if (c != '\r') {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace quillard::testing
