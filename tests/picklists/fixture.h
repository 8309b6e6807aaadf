#pragma once

// The fixture of the pick-list tests: a station over a fresh folder with the four pick-list files open
// shared, names added through the file operations, and snapshots of the browse and the form taken at the
// snapshot points of the key script (kSnapshot: while the program waits for its next key, so a script can
// look at the screen at any point) and with the help key (F1 calls the help hook while a key is awaited).

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "picklists/picklists.h"
#include "platform/error_codes.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "storage/storage.h"
#include "values/text.h"

namespace quillard::testing {

namespace key = platform::key;

inline void open_pick_files(program::Program& p) {
  for (storage::File* f : {static_cast<storage::File*>(&p.WRI), static_cast<storage::File*>(&p.ANN),
                           static_cast<storage::File*>(&p.PER), static_cast<storage::File*>(&p.PRO)})
    open_shared(*f);
}

// Adds one name; its record number.
inline std::uint32_t add_name(storage::File& file, values::String<20>& field, std::string_view name) {
  field.assign(name);
  storage::ADD(file);
  EXPECT_EQ(file.storage().error_code(), 0);
  return storage::POINTER(file);
}

// Every name in the file, in record-number order ("" for a deleted slot is left out).
inline std::vector<std::string> names_in(storage::File& file, values::String<20>& field) {
  std::vector<std::string> out;
  std::uint32_t slots = storage::RECORDS(file) + 1000;
  for (std::uint32_t r = 1; r <= slots; ++r) {
    storage::GET(file, r);
    if (file.storage().error_code() == 0) out.emplace_back(field.clipped());
  }
  return out;
}

// Where a browse stands on the screen (screen rows and columns).
struct BrowseLook {
  int list_top;
  int rows;
  int name_col;
  int bar_col;
  int mark_col;
  int locator_row;
  int locator_col;
  std::uint8_t window;
};
inline constexpr BrowseLook kWriterLook{8, 11, 8, 7, 4, 6, 8, 0x4B};  // also the announcer and product lists
inline constexpr BrowseLook kAccountLook{8, 9, 6, 5, 4, 6, 6, 0x5B};

// What a browse shows at one moment.
struct ListView {
  std::vector<std::string> names;  // the list rows, without trailing blanks; blank rows at the end left out
  int bar = 0;                     // the list row of the bar, 0 when none is shown
  char up = ' ';
  char down = ' ';
  std::string locator;
  platform::CursorState cursor;
  std::uint64_t fs_calls = 0;
};

// What a form shows at one moment (the copywriter and announcer forms' window).
struct FormView {
  std::string message;  // the 30-character message line
  std::string name;     // the name entry, without trailing blanks
};

class PickListTest : public ::testing::Test {
 protected:
  PickListTest() {
    open_pick_files(p);
    station.console.set_snapshot_hook([this] { take_snapshot(); });
    p.ui.set_default_help("TESTHELP");
    p.ui.set_help_hook([this](std::string_view) { take_snapshot(); });
  }

  // Each snapshot point (and F1) takes a snapshot: of the form when one is open over the browse, else of the
  // browse.
  void take_snapshot() {
    if (p.ui.open_screens() >= 2 || form_only) {
      forms.push_back(form_view());
    } else {
      lists.push_back(list_view(look));
    }
  }

  ListView list_view(const BrowseLook& g) const {
    ListView v;
    for (int r = 0; r < g.rows; ++r)
      v.names.push_back(values::clip(station.console.text(g.list_top + r, g.name_col, 20)));
    while (!v.names.empty() && v.names.back().empty())
      v.names.pop_back();
    for (int r = 0; r < g.rows; ++r)
      if (station.console.attr(g.list_top + r, g.bar_col) != g.window) v.bar = r + 1;
    v.up = static_cast<char>(station.console.ch(g.list_top, g.mark_col));
    v.down = static_cast<char>(station.console.ch(g.list_top + g.rows - 1, g.mark_col));
    v.locator = values::clip(station.console.text(g.locator_row, g.locator_col, 20));
    v.cursor = station.console.cursor();
    v.fs_calls = station.fs.calls();
    return v;
  }

  FormView form_view() const {
    return FormView{station.console.text(12, 26, 30), values::clip(station.console.text(14, name_col, 20))};
  }

  Outcome run(void (*procedure)(program::Program&)) { return station.run(procedure); }

  std::uint32_t writer(std::string_view name) { return add_name(p.WRI, p.WRI.WRITER, name); }
  void writers(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      writer(n);
  }
  // Names "WRITER 101" ... in increasing order.
  void numbered_writers(int count) {
    for (int i = 1; i <= count; ++i)
      writer("WRITER " + std::to_string(100 + i));
  }

  platform::HeadlessConsole& keys() { return station.console; }

  DataFolder folder;
  Station station{folder.path()};
  program::Program& p = *station.p;
  BrowseLook look = kWriterLook;
  int name_col = 37;  // screen column of the copywriter form's name entry
  bool form_only = false;
  std::vector<ListView> lists;
  std::vector<FormView> forms;
};

}  // namespace quillard::testing
