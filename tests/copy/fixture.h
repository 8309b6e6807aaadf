#pragma once

// The fixture of the copy tests: a station over a fresh folder with the six files open shared, copies and
// pick-list names added through the file operations, and pictures of the screen taken at the snapshot points
// of the key script (kSnapshot: while the program waits for its next key, so a script can look at the screen
// at any point, and another station can act at that moment) and with the help key (F1).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "copy/copy.h"
#include "copy_records.h"
#include "platform/cell_buffer.h"
#include "platform/error_codes.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "storage/storage.h"
#include "values/dates.h"
#include "values/text.h"

namespace quillard::testing {

namespace key = platform::key;

// A copy as stored in the file.
struct Stored {
  std::uint32_t record = 0;
  std::string client;
  std::string product;
  std::int32_t needed = 0;
  std::string writer;
  std::string announcer;
  std::string salesperson;
  std::string coop;
  std::string memo;  // without trailing blanks
};

// Every copy in the file, in record-number order.
inline std::vector<Stored> copies_in(program::Program& p) {
  std::vector<Stored> out;
  std::uint32_t slots = storage::RECORDS(p.COP) + 1000;
  for (std::uint32_t r = 1; r <= slots; ++r) {
    storage::GET(p.COP, r);
    if (p.error_code() != 0) continue;
    out.push_back({r, std::string(p.COP.CLIENT.clipped()), std::string(p.COP.PRODUCT.clipped()),
                   p.COP.NEEDEDBY.get(), std::string(p.COP.WRITER.clipped()),
                   std::string(p.COP.ANNOUNCER.clipped()), std::string(p.COP.SALESPERSON.clipped()),
                   std::string(p.COP.COOP.clipped()), std::string(p.COP.MEMO.clipped())});
  }
  return out;
}

inline std::string clipped_at(const platform::CellBuffer& cells, int row, int col, int length) {
  return values::clip(text_at(cells, row, col, length));
}

// One picture taken at a snapshot point or by F1: the screen, the help window current then, the screens open,
// the file system calls made so far.
struct Shot {
  platform::CellBuffer cells;
  std::string help;
  std::size_t screens = 0;
  std::uint64_t fs_calls = 0;
  platform::CursorState cursor{};

  std::string text(int row, int col, int length) const { return text_at(cells, row, col, length); }
  std::string clipped(int row, int col, int length) const { return clipped_at(cells, row, col, length); }
  std::uint8_t attr(int row, int col) const { return cells.at(row, col).attr; }
  bool shows(std::string_view what) const {
    for (int r = 1; r <= platform::kScreenRows; ++r)
      if (text(r, 1, platform::kScreenColumns).find(what) != std::string::npos) return true;
    return false;
  }
};

// Which screen a picture shows.
inline bool is_form(const Shot& s) {
  return s.text(3, 8, 11) == "Copy Screen";
}
inline bool is_editor(const Shot& s) {
  return s.text(2, 37, 9) == "Edit Copy";
}

class CopyTest : public ::testing::Test {
 protected:
  CopyTest() {
    open_files(p);
    p.STA.clear();
    p.STA.FMCALLS.assign("WQFM");
    p.STA.AMCALLS.assign("WQAM");
    station.console.set_snapshot_hook([this] { take_shot(p.ui.current_help()); });
    p.ui.set_default_help("TESTHELP");
    p.ui.set_help_hook([this](std::string_view window) { take_shot(window); });
  }

  void take_shot(std::string_view help) {
    shots.push_back({station.console.cells(), std::string(help), p.ui.open_screens(), station.fs.calls(),
                     station.console.cursor()});
    auto it = at_shot.find(shots.size());
    if (it != at_shot.end()) it->second();
  }

  Outcome run(void (*procedure)(program::Program&)) { return station.run(procedure); }

  std::uint32_t copy(const CopySpec& c) { return add_copy(p, c); }
  void writers(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      add_name(p.WRI, p.WRI.WRITER, n);
  }
  void announcers(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      add_name(p.ANN, p.ANN.NAME, n);
  }
  void salespeople(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      add_name(p.PER, p.PER.SALESPERSON, n);
  }
  void products(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      add_name(p.PRO, p.PRO.PRODUCT, n);
  }
  // The pick lists most tests use.
  void pick_lists() {
    writers({"ADAMS", "BAKER"});
    announcers({"ANNE", "MARK"});
    salespeople({"SAL", "SUE"});
    products({"COLA", "SODA"});
  }

  // Reads the copy by its number and sets the request code, as a list does before it calls the form.
  void prepare(std::int16_t request, std::uint32_t record) {
    if (record == 0) {
      p.COP.clear();
      storage::GET(p.COP, 0);
    } else {
      storage::GET(p.COP, record);
      ASSERT_EQ(p.error_code(), 0);
    }
    p.request_code = request;
  }

  platform::HeadlessConsole& keys() { return station.console; }
  int beeps() const { return station.console.beeps(); }

  DataFolder folder;
  Station station{folder.path()};
  program::Program& p = *station.p;
  std::vector<Shot> shots;
  // Run after the nth picture (1-based) has been taken: another station's work at that moment.
  std::map<std::size_t, std::function<void()>> at_shot;
};

}  // namespace quillard::testing
