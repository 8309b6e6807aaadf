// Declarations in the shape of the application's own screens (the main menu bar and a pull-down, a pick-list
// browse, the station setup form), run through the engine as their procedures would run them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "screen/frames.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

using testing::Harness;
using values::Value;
namespace key = platform::key;

// --- The main menu bar and the "Copy" pull-down ---

struct Menus {
  // The screen definitions below refer to the variables of this object, so a Menus has to stay in
  // place while one of its screens is open.
  explicit Menus(Harness& h_) : h(h_) {}

  Harness& h;
  // Holds the title chosen last, and the highlight starts on that title when the menu bar is
  // entered again. Moving the highlight alone leaves it unchanged.
  values::String<65> bar_choice;
  values::String<65> copy_choice;
  std::vector<std::string> called;  // the procedures the items would call

  // The frame is 22 rows high from row 4, so it reaches row 25. The text of row 25 is listed after
  // it and therefore stands on the frame's bottom line. The five Items after the Choice belong to
  // it and are numbered from 1 in this order, which is the number MENU compares.
  const ScreenDef main_screen{
      .rows = 25,
      .cols = 80,
      .row = 1,
      .col = 1,
      .colour = 0x1B,
      .elements = {
          Paint{.row = 1, .col = 1, .rows = 1, .cols = 80, .colour = 0x0B},
          Paint{.row = 2, .col = 1, .rows = 1, .cols = 80, .colour = 0x1E},
          Text{.row = 4, .col = 1, .text = frame(22, 80, Line::kSingle), .width = 80, .colour = 0x13},
          Text{.row = 25, .col = 32, .text = " Quillard by HVN", .colour = 0x1E},
          Choice{.row = 2,
                 .col = 1,
                 .var = bar_choice,
                 .picture = &values::kStringPicture<65>,
                 .colour = 0x1E,
                 .selected = 0x1E},
          Item{.row = 3, .col = 4, .text = "Copy", .colour = 0x1B, .selected = 0x3F},
          Item{.row = 3, .col = 11, .text = "Pick Lists", .colour = 0x1B, .selected = 0x3F},
          Item{.row = 3, .col = 24, .text = "Reports", .colour = 0x1B, .selected = 0x3F},
          Item{.row = 3, .col = 34, .text = "Utilities", .colour = 0x1B, .selected = 0x3F},
          Item{.row = 3, .col = 46, .text = "Info", .colour = 0x1B, .selected = 0x3F},
      }};

  // MENU1: a window at row 2, column 1 with the menu line, the title and a box of five items.
  const ScreenDef copy_menu{
      .rows = 15,
      .cols = 25,
      .row = 2,
      .col = 1,
      .colour = 0x3F,
      .draw_over = true,
      .elements = {
          Paint{.row = 1, .col = 1, .rows = 1, .cols = 25, .colour = 0x1E},
          Text{.row = 2, .col = 4, .text = "Copy", .colour = 0x3F},
          Text{.row = 4, .col = 3, .text = frame(11, 21, Line::kSingle, {3, 5, 7, 9}, false), .width = 21},
          Paint{.row = 5, .col = 24, .rows = 11, .cols = 2, .colour = 0x08, .keep_characters = true},
          Paint{.row = 15, .col = 5, .rows = 1, .cols = 21, .colour = 0x08, .keep_characters = true},
          Choice{.row = 1,
                 .col = 1,
                 .var = copy_choice,
                 .picture = &values::kStringPicture<65>,
                 .colour = 0x1E,
                 .selected = 0x1E},
          Item{.row = 5, .col = 4, .text = "1. Company Name....", .colour = 0x3F, .selected = 0x1F},
          Item{.row = 7, .col = 4, .text = "2. Date Needed.....", .colour = 0x3F, .selected = 0x1F},
          Item{.row = 9, .col = 4, .text = "3. Salesperson.....", .colour = 0x3F, .selected = 0x1F},
          Item{.row = 11, .col = 4, .text = "4. Announcer.......", .colour = 0x3F, .selected = 0x1F},
          Item{.row = 13, .col = 4, .text = "5. Product.........", .colour = 0x3F, .selected = 0x1F},
      }};

  // MENU: returns when the user quits with q.
  void MENU() {
    OpenScreen screen = h.ui.open(main_screen);
    h.display.hide_cursor();
    for (;;) {
      // Set again on each turn because MENU1 puts its own list, without q, into the same Ui.
      h.ui.set_end_keys({key::kCtrlEnter, 'q', key::kEsc});
      h.ui.field_entry();
      // As an end key, Esc completes the entry here instead of leaving the field backward, and the
      // bar is simply entered again. The main menu is left with q alone.
      if (h.ui.last_key() == key::kEsc) continue;
      if (h.ui.last_key() == 'q') return;
      // Ctrl-Enter also arrives here, with a choice of 0, and so falls through to another entry.
      // Titles 2 to 5 have no procedure in this cut-down menu.
      if (h.ui.selected_choice() == 1) MENU1();
    }
  }

  // Runs the pull-down until Esc or Right. A chosen item is recorded and the menu waits again, as
  // it would after the item's procedure returned.
  void MENU1() {
    OpenScreen window = h.ui.open(copy_menu);
    h.display.hide_cursor();
    for (;;) {
      // Right is free to be an end key because the items stand in one column. It stands for moving
      // on to the neighbouring pull-down.
      h.ui.set_end_keys({key::kEsc, key::kCtrlEnter, key::kRight});
      h.ui.field_entry();
      if (h.ui.last_key() == key::kRight) {
        // Closed by hand before the next menu is recorded, so that two pull-downs would not be
        // open at once. On the Esc path the window closes when it goes out of scope.
        window.close();
        called.push_back("MENU2");
        return;
      }
      if (h.ui.last_key() == key::kEsc) return;
      // The order must follow the Items of copy_menu, since the choice number is the index plus
      // one: item 2, Date Needed, gives kItems[1], DATESELECT.
      static const char* const kItems[] = {"COMPANYNAME", "DATESELECT", "SALESPERSON", "ANNOUNCER",
                                           "PRODUCT"};
      // An end key such as Ctrl-Enter completes with choice 0, which must not reach the index n -
      // 1.
      if (int n = h.ui.selected_choice(); n != 0) called.emplace_back(kItems[n - 1]);
    }
  }
};

// One key script is played through both procedures, so each line of keys depends on where the line
// before it left the menus. The second visit to Copy checks that the bar still works after a
// pull-down was opened and closed.
TEST(ApplicationScreensTest, TheMenuBarAndAPullDown) {
  Harness h;
  Menus m(h);
  std::string under_pull_down;
  // The window starts at screen row 2, so its row 7 with item 2 is screen row 8, and its title on
  // row 2 is screen row 3. The hook runs at the snapshot entry of the script, while the pull-down
  // is still open.
  h.console.set_snapshot_hook([&] { under_pull_down = h.text(8, 4, 19) + "|" + h.text(3, 4, 4); });
  h.console
      .keys({key::kEnter})                                   // Copy
      .keys({key::kDown, platform::kSnapshot, key::kEnter})  // 2. Date Needed
      .keys({key::kCtrlEnter})                               // chooses nothing: the pull-down waits again
      .keys({key::kEnd, key::kEnter})                        // 5. Product
      .keys({key::kEsc})                                     // back to the menu bar
      .keys({key::kRight, key::kLeft, key::kEnter})          // Copy again
      .keys({key::kRight})                                   // to the next pull-down
      .keys({'q'});
  ASSERT_TRUE(h.run([&] { m.MENU(); }));
  // Ctrl-Enter and Esc add nothing to the list. MENU2 comes from the final Right.
  EXPECT_EQ(m.called, (std::vector<std::string>{"DATESELECT", "PRODUCT", "MENU2"}));
  EXPECT_EQ(under_pull_down, "2. Date Needed.....|Copy");
  EXPECT_FALSE(h.ui.has_screen());
  EXPECT_EQ(m.bar_choice.clipped(), "Copy");
  // The pull-down was opened once more and left with Right, which chooses nothing, so the item
  // chosen before remains.
  EXPECT_EQ(m.copy_choice.clipped(), "5. Product.........");
}

// Opens the two screens without any field entry, to look at the drawing alone: what the window
// covers, what its shadow does, and what comes back when it closes.
TEST(ApplicationScreensTest, ThePullDownIsDrawnOverTheMainScreenAndRestored) {
  Harness h;
  Menus m(h);
  OpenScreen main = h.ui.open(m.main_screen);
  EXPECT_EQ(h.text(25, 32, 16), " Quillard by HVN");
  EXPECT_EQ(h.text(3, 11, 10), "Pick Lists");
  EXPECT_EQ(h.console.ch(4, 1), 0xDA);
  // Screen row 8 is taken because the pull-down covers it with an item, the frame's sides and the
  // shadow, so a restore that missed any of these characters would show.
  std::string before = h.console.row_text(8);
  {
    // The inner block ends the life of this window while the main screen stays open, which is what
    // triggers the restore checked below.
    OpenScreen pull_down = h.ui.open(m.copy_menu);
    EXPECT_EQ(h.text(8, 4, 19), "2. Date Needed.....");
    EXPECT_EQ(h.console.ch(5, 3), 0xDA);
    EXPECT_EQ(h.console.ch(7, 3), 0xC3);  // a cross line between the items
    EXPECT_EQ(h.attr(8, 24), 0x08);       // the shadow
    EXPECT_EQ(h.text(3, 4, 4), "Copy");
    // The title is at the same place on both screens, so the text alone would not tell them apart.
    // The colour does: 0x3F is the window's, 0x1B the bar's.
    EXPECT_EQ(h.attr(3, 4), 0x3F);
  }
  EXPECT_EQ(h.console.row_text(8), before);
}

// --- A pick-list browse: WRITERLOOK's window with its list of 11 rows and the selection bar ---

struct Browse {
  // The list on screen is a window onto names: list row r shows names[first + r - 1]. bar_row
  // serves both as the index of the repeated row and as the position of the bar, so code that
  // draws rows has to put it back afterwards.
  explicit Browse(Harness& h_) : h(h_) {}

  Harness& h;
  std::vector<std::string> names;  // the file, in key order
  // Counts from 0, while list rows count from 1. With first = 1, row 11 shows names[11], the
  // twelfth name.
  std::size_t first = 0;           // the record in list row 1
  values::Byte bar_row;
  values::String<20> name;
  values::String<1> up_mark, down_mark;
  // These are element ids for display_element, a separate numbering from the entry fields 1 to 3.
  static constexpr int kLocator = 1;
  static constexpr int kName = 2;
  static constexpr int kUp = 3;
  static constexpr int kDown = 4;
  static constexpr int kRows = 11;

  // The window starts at screen row 2, column 3, so list row 1 on window row 7 is screen row 8,
  // and row 11 is screen row 18. The Repeat takes in the two elements after it, the name and the
  // bar. The two Controls come first so that the bar is field 3 and Esc can go back from it to
  // field 2.
  const ScreenDef window{
      .rows = 23,
      .cols = 31,
      .row = 2,
      .col = 3,
      .colour = 0x4B,
      .help = "UPDANNOU",
      .elements = {
          Text{.row = 1,
               .col = 1,
               .text = frame(22, 29, Line::kDouble, {3, 6, 18}),
               .width = 29,
               .colour = 0x4E},
          Paint{.row = 2, .col = 30, .rows = 22, .cols = 2, .colour = 0x08, .keep_characters = true},
          Paint{.row = 23, .col = 3, .rows = 1, .cols = 27, .colour = 0x08, .keep_characters = true},
          Paint{.row = 2, .col = 2, .rows = 1, .cols = 27, .colour = 0x74},
          Text{.row = 2, .col = 6, .text = "CopyWriter Picklist", .colour = 0x74},
          Text{.row = 4, .col = 3, .text = "Lookup"},
          StringField{.row = 5, .col = 6, .width = 20, .colour = 0x4F, .id = kLocator},
          DisplayField{.row = 7,
                       .col = 2,
                       .var = up_mark,
                       .picture = &values::kStringPicture<1>,
                       .colour = 0x4F,
                       .id = kUp},
          DisplayField{.row = 17,
                       .col = 2,
                       .var = down_mark,
                       .picture = &values::kStringPicture<1>,
                       .colour = 0x4F,
                       .id = kDown},
          Paint{.row = 19, .col = 2, .rows = 3, .cols = 27, .colour = 0x74},
          Text{.row = 19, .col = 3, .text = "Enter = Edit Highlighted", .colour = 0x74},
          Text{.row = 20, .col = 5, .text = "INS = Add New Record", .colour = 0x74},
          Text{.row = 21, .col = 5, .text = "DEL = Delete Highlighted", .colour = 0x74},
          Control{},  // field 1
          Control{},  // field 2
          Repeat{.down = kRows, .row_step = 1, .index = bar_row, .members = 2},
          DisplayField{.row = 7, .col = 6, .var = name, .picture = &values::kStringPicture<20>, .id = kName},
          Bar{.row = 7, .col = 5, .var = bar_row, .width = 22, .back = field(2)},  // field 3
      }};

  // Draws one list row by pointing the repeat index at it, loading the name and displaying the
  // element. It leaves bar_row at the given row, and the caller has to restore it if the bar is
  // elsewhere.
  void show_row(int row) {
    values::assign(bar_row, Value(row));
    std::size_t i = first + static_cast<std::size_t>(row - 1);
    // Rows past the end of the file are drawn blank, which wipes what stood there and lets the bar
    // pass over them.
    name.assign(i < names.size() ? names[i] : "");
    h.ui.display_element(kName);
  }
  // Redraws all rows and then the two marks that tell whether there are records above or below the
  // list. With 12 names and first = 0, 0 + 11 < 12 shows the down mark and no up mark.
  void show_page() {
    Value kept = values::value_of(bar_row);
    for (int r = 1; r <= kRows; ++r)
      show_row(r);
    // show_row has left the index at row 11, so the bar would otherwise jump to the bottom after
    // each redraw.
    values::assign(bar_row, kept);
    up_mark.assign(first > 0 ? "\x18" : " ");
    down_mark.assign(first + kRows < names.size() ? "\x19" : " ");
    h.ui.display_element(kUp);
    h.ui.display_element(kDown);
  }

  // The cycle of the browse, reduced to the page movements: returns the name chosen with Enter, or "" on Esc.
  std::string WRITERLOOK() {
    OpenScreen screen = h.ui.open(window);
    h.display.hide_cursor();
    values::assign(bar_row, Value(1));
    show_page();
    // Starts on the bar, past the two controls that exist for leaving the browse.
    h.ui.select(3);
    for (;;) {
      h.ui.set_end_keys({key::kCtrlEsc, key::kCtrlEnter});
      int at = h.ui.field_entry();
      // Read after the entry, since the bar writes its position into bar_row as it completes.
      int row = values::value_of(bar_row).as_long();
      if (h.ui.last_key() == key::kCtrlEsc) return "";
      // Fields 1 and 2 take no typed input and just steer: going forward they lead to the bar, and
      // going backward with Esc they lead out.
      if (at == 1) {
        if (h.ui.last_key() == key::kEsc) return "";
        continue;  // on to field 2
      }
      if (at == 2) {
        // Esc on the bar goes to its back-field, 2, with Esc as the last key. It is passed on to
        // field 1, where the browse ends.
        h.ui.select(h.ui.last_key() == key::kEsc ? 1 : 3);
        continue;
      }
      switch (h.ui.last_key()) {
        case key::kEnter:
          // The bar rests on rows that show a name, so the row translates straight into a record:
          // first = 1 and row 11 give names[11].
          return names[first + static_cast<std::size_t>(row - 1)];
        case key::kDown:
          // The bar handles Down itself until it stands on the last shown row, and completes
          // there. The file moves up one record if there is a further one, otherwise nothing
          // changes.
          if (row == kRows && first + kRows < names.size()) {
            ++first;
            // field_row gives the screen row of the copy that the index selects, so the list's top
            // is worked out from it: 18 - 11 + 1 = 8. The area is 11 rows of one line each, as
            // wide as the bar.
            h.display.scroll(h.ui.field_row(3) - row + 1, h.ui.field_col(3), kRows * h.ui.field_rows(3),
                             h.ui.field_cols(3), 1);
            // Fills the row that the scroll opened at the bottom. show_page then redraws the list
            // from the new first and updates the marks, with the bar still on row 11.
            show_row(kRows);
            show_page();
          }
          break;
        default:
          break;
      }
    }
  }
};

// Twelve names in eleven rows make exactly one scroll possible, so both the state before and the
// state after it can be checked in full.
TEST(ApplicationScreensTest, APickListBrowseScrollsItsRowsUnderTheBar) {
  Harness h;
  Browse b(h);
  for (int i = 1; i <= 12; ++i)
    b.names.push_back("WRITER " + std::to_string(100 + i));
  std::vector<std::string> screens;
  // F1 serves as a probe while the bar waits. Each record holds the help name, list rows 1 and 11,
  // the down mark followed by the up mark, and the colour under the bar on row 11.
  h.ui.set_help_hook([&](std::string_view name) {
    screens.push_back(std::string(name) + "|" + h.text(8, 8, 10) + "|" + h.text(18, 8, 10) + "|" +
                      h.text(18, 4, 1) + h.text(8, 4, 1) + "|" + std::to_string(h.attr(18, 7)));
  });
  // End puts the bar on row 11, and Down there scrolls the list instead of moving the bar. Enter
  // then chooses the record that was scrolled in.
  h.console.keys({key::kEnd, key::kF1, key::kDown, key::kF1, key::kEnter});
  std::string chosen;
  ASSERT_TRUE(h.run([&] { chosen = b.WRITERLOOK(); }));
  EXPECT_EQ(chosen, "WRITER 112");
  // 60 is 0x3C, the window's 0x4B with its colours exchanged and the bright bit left with the
  // foreground.
  EXPECT_EQ(screens, (std::vector<std::string>{"UPDANNOU|WRITER 101|WRITER 111|\x19 |60",
                                               "UPDANNOU|WRITER 102|WRITER 112| \x18|60"}));
  EXPECT_FALSE(h.ui.has_screen());
}

// Checks positions by the shift from window to screen: screen row = window row + 1, screen column
// = window column + 2.
TEST(ApplicationScreensTest, ThePickListWindowLooksAsDeclared) {
  Harness h;
  Browse b(h);
  OpenScreen s = h.ui.open(b.window);
  EXPECT_EQ(h.console.ch(2, 3), 0xC9);
  EXPECT_EQ(h.console.ch(4, 3), 0xCC);  // cross line on window row 3
  // The frame is 22 rows by 29 columns, so its last corner is at row 2 + 21 and column 3 + 28.
  EXPECT_EQ(h.console.ch(23, 31), 0xBC);
  EXPECT_EQ(h.attr(2, 3), 0x4E);
  EXPECT_EQ(h.attr(3, 33), 0x08);  // shadow, characters kept
  EXPECT_EQ(h.attr(2, 33), 0x4B);  // row 1 of the shadow columns is left as it is
  EXPECT_EQ(h.text(3, 8, 19), "CopyWriter Picklist");
  EXPECT_EQ(h.attr(3, 8), 0x74);
  EXPECT_EQ(h.text(20, 5, 24), "Enter = Edit Highlighted");
  EXPECT_EQ(h.text(5, 5, 6), "Lookup");
  // The two Controls and the Bar count as fields. Texts, paints, display fields and the Repeat do
  // not.
  EXPECT_EQ(h.ui.field_count(), 3);
}

// --- The station setup form: a window without a position, next to the field last entered ---

struct StationSetup {
  explicit StationSetup(Harness& h_) : h(h_) {}

  Harness& h;
  // The variables behind the form's entries. A field stores its text here when it completes or
  // when update_fields is called, not with each key.
  struct Station {
    values::String<30> STATIONNAME1;
    values::String<4> AMCALLS, FMCALLS;
    values::String<30> ADDRESS, ADDRESS2;
    values::Real PHONE;
  } STA;
  static constexpr int kMessage = 1;
  // Shared by the text entries that store capitals without leading blanks. ADDRESS2 has its own
  // options, without the left-justifying, so leading blanks are kept there.
  static constexpr EntryOptions kCaps{.upper_case = true, .left_justify = true};

  // Without a row and column the window is placed from the display's current area. Field numbers
  // follow the order of the entries and controls: 1 is the leading Control, 2 to 7 the variables,
  // 8 the closing Control. SETUP depends on 1 and 8, so a new entry shifts the number of the
  // write.
  const ScreenDef form{
      .rows = 11,
      .cols = 52,
      .colour = 0x5B,
      .elements = {
          Text{.row = 1, .col = 1, .text = frame(10, 50, Line::kDouble), .width = 50, .colour = 0x5E},
          Paint{.row = 2, .col = 51, .rows = 9, .cols = 2, .colour = 0x08, .keep_characters = true},
          Paint{.row = 11, .col = 3, .rows = 1, .cols = 50, .colour = 0x08, .keep_characters = true},
          Text{.row = 2, .col = 12, .text = "Quillard Station Setup"},
          StringField{.row = 3, .col = 11, .width = 30, .colour = 0x5E, .id = kMessage},
          Text{.row = 4, .col = 3, .text = "STATION NAME", .colour = 0x5F},
          Text{.row = 9, .col = 10, .text = "PHONE", .colour = 0x5F}, Control{.row = 3, .col = 41},
          Entry{.row = 4,
                .col = 18,
                .var = STA.STATIONNAME1,
                .picture = &values::kStringPicture<30>,
                .selected = 0x71,
                .options = kCaps},
          Entry{.row = 5,
                .col = 18,
                .var = STA.AMCALLS,
                .picture = &values::kStringPicture<4>,
                .selected = 0x71,
                .options = kCaps},
          Entry{.row = 6,
                .col = 18,
                .var = STA.FMCALLS,
                .picture = &values::kStringPicture<4>,
                .selected = 0x71,
                .options = kCaps},
          Entry{.row = 7,
                .col = 18,
                .var = STA.ADDRESS,
                .picture = &values::kStringPicture<30>,
                .selected = 0x71,
                .options = kCaps},
          Entry{.row = 8,
                .col = 18,
                .var = STA.ADDRESS2,
                .picture = &values::kStringPicture<30>,
                .selected = 0x71,
                .options = {.upper_case = true}},
          Entry{.row = 9,
                .col = 18,
                .var = STA.PHONE,
                .picture = &values::kPhonePicture,
                .selected = 0x71,
                .options = {.left_justify = true, .numeric_keypad = true}},
          Control{.row = 9, .col = 32},  // field 8: the write
      }};

  // SETUP's cycle: returns true when field 8 wrote.
  bool SETUP() {
    OpenScreen screen = h.ui.open(form);
    h.display.hide_cursor();
    // Shows the present contents of the variables before the first entry.
    h.ui.display_fields();
    for (;;) {
      h.ui.set_string(kMessage, values::centre("Record will be Added", 30));
      h.ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
      int field = h.ui.field_entry();
      // Returns without update_fields, so text typed into the field under way is dropped.
      if (h.ui.last_key() == key::kCtrlEsc) return false;
      if (h.ui.last_key() == key::kCtrlEnter) {
        // The end key interrupts a field whose text is not stored yet. It has to be stored before
        // the pass starts.
        h.ui.update_fields();
        // The pass begins at the field just interrupted, so that this field is completed as well
        // and not skipped. From there the fields complete without waiting for keys until field 8
        // is reached.
        h.ui.select(relative(0));
        h.ui.select_pass_through();
        continue;
      }
      // Esc moves back one field at a time, so it ends the form once it arrives at the leading
      // control.
      if (field == 1 && h.ui.last_key() == key::kEsc) return false;
      if (field == 8) return true;
    }
  }
};

// Covers the placing of the window, the capitals, and the pass from a field in the middle of the
// form: Ctrl-Enter is pressed on field 4, FMCALLS, with four fields after it.
TEST(ApplicationScreensTest, TheStationSetupOpensNextToTheCurrentAreaAndPassesThroughOnCtrlEnter) {
  Harness h;
  StationSetup s(h);
  h.display.set_current_area(Area{6, 4, 1, 18});  // the menu item last chosen
  std::string title;
  h.console.set_snapshot_hook([&] { title = h.text(8, 33, 22) + "|" + h.text(9, 32, 30); });
  // The snapshot is taken before the first Enter, while the name is still being typed. No key
  // follows Ctrl-Enter, so the remaining fields have to complete by themselves.
  h.console.type("wxyz radio").snapshot().key(key::kEnter).type("wxyz").key(key::kEnter);
  h.console.key(key::kCtrlEnter);
  bool wrote = false;
  ASSERT_TRUE(h.run([&] { wrote = s.SETUP(); }));
  EXPECT_TRUE(wrote);
  // The window opened at row 7, column 22: below the area and right of its end.
  EXPECT_EQ(title, "Quillard Station Setup|     Record will be Added     ");
  EXPECT_EQ(s.STA.STATIONNAME1.clipped(), "WXYZ RADIO");
  EXPECT_EQ(s.STA.AMCALLS.clipped(), "WXYZ");
  EXPECT_EQ(s.STA.FMCALLS.clipped(), "");
}

// The name is typed but never completed with Enter, so the variable must still be empty
// afterwards.
TEST(ApplicationScreensTest, CtrlEscOnTheSetupFormWritesNothing) {
  Harness h;
  StationSetup s(h);
  h.console.type("abc").key(key::kCtrlEsc);
  bool wrote = true;
  ASSERT_TRUE(h.run([&] { wrote = s.SETUP(); }));
  EXPECT_FALSE(wrote);
  EXPECT_EQ(s.STA.STATIONNAME1.clipped(), "");
}

// The example of src/screen/README.md, compiled and run.
namespace guide {

// What the example's procedure shares with its caller. It is an aggregate, so Program p{h.ui} sets
// the reference and leaves the other members at their defaults.
struct Program {
  screen::Ui& ui;
  struct {
    values::String<20> WRITER;
  } WRI{};
  std::string message = "Record will be Added";
  bool wrote = false;
};

// Runs the form until it writes or is left. The outcome is reported through p.wrote, which stays
// as it was on every path except the write.
void WRITELOOK(Program& p) {
  constexpr int kMessage = 1;
  // Field numbers in the order of the form: 1 the first Control, 2 the name, 3 the second Control,
  // 4 the Pause. kMessage is an element id and belongs to another numbering.
  constexpr int kStart = 1, kWrite = 3, kConfirm = 4;
  // Declared ahead of the OpenScreen, so it is destroyed after the window has closed.
  const screen::ScreenDef kForm{
      .rows = 7,
      .cols = 42,
      .row = 10,
      .col = 21,
      .colour = 0x5B,
      .help = "UPDANN",
      .elements = {
          screen::Text{.row = 1,
                       .col = 1,
                       .text = screen::frame(6, 40, screen::Line::kDouble, {4}),
                       .width = 40,
                       .colour = 0x5E},
          screen::Paint{.row = 2, .col = 41, .rows = 5, .cols = 2, .colour = 0x08, .keep_characters = true},
          screen::Paint{.row = 7, .col = 3, .rows = 1, .cols = 40, .colour = 0x08, .keep_characters = true},
          screen::Text{.row = 2, .col = 12, .text = "Maintain CopyWriters"},
          screen::StringField{.row = 3, .col = 6, .width = 30, .style = {.bright = true}, .id = kMessage},
          screen::Text{.row = 5, .col = 5, .text = "CopyWriter:"},
          screen::Control{.row = 3, .col = 36},
          screen::Entry{.row = 5,
                        .col = 17,
                        .var = p.WRI.WRITER,
                        .picture = &values::kStringPicture<20>,
                        .colour = 0x5F,
                        .selected = 0x71,
                        .options = {.required = true, .upper_case = true, .left_justify = true}},
          screen::Control{.row = 5, .col = 37},
          screen::Pause{.row = 5, .col = 37},
      }};

  screen::Ui& ui = p.ui;
  screen::OpenScreen form = ui.open(kForm);
  ui.display().hide_cursor();
  ui.display_fields();
  for (;;) {
    // The message is left alone during a pass, when nobody is asked for input.
    if (!ui.passing()) ui.set_string(kMessage, values::centre(p.message, 30));
    ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
    int field = ui.field_entry();
    if (ui.last_key() == key::kCtrlEsc) return;
    if (ui.last_key() == key::kCtrlEnter) {
      ui.update_fields();
      // As in SETUP, the unfinished text is stored first and the pass starts at the same field, so
      // its options still apply to the text.
      ui.select(screen::relative(0));
      ui.select_pass_through();
      continue;
    }
    switch (field) {
      case kStart:
        if (ui.last_key() == key::kEsc) return;
        break;
      case kWrite:
        p.wrote = true;
        return;
      case kConfirm:
        if (ui.last_key() == key::kEnter) {
          // Confirming goes back to field 3, so the write stays in a single place. Any other key
          // beeps and the form goes on.
          ui.select(kWrite);
        } else {
          ui.beep();
        }
        break;
    }
  }
}

TEST(GuideTest, TheFormOfTheGuideWritesOnEnterAndOnCtrlEnter) {
  // Enter completes the name and moves on to the write control, while Ctrl-Enter gets there by the
  // pass. Both must give the same result.
  for (int finish : {key::kEnter, key::kCtrlEnter}) {
    Harness h;
    Program p{h.ui};
    std::string message;
    // The window starts at row 10, column 21, so the message on its row 3, column 6 is at row 12,
    // column 26. Its 20 characters are centred in 30, with 5 blanks on each side.
    h.console.set_snapshot_hook([&] { message = h.text(12, 26, 30); });
    h.console.type("  smith").snapshot().key(finish);
    ASSERT_TRUE(h.run([&] { WRITELOOK(p); }));
    EXPECT_TRUE(p.wrote);
    EXPECT_EQ(p.WRI.WRITER.clipped(), "SMITH");  // the pass completes the name too, left-justified
    EXPECT_EQ(message, "     Record will be Added     ");
    EXPECT_FALSE(h.ui.has_screen());
  }
}

TEST(GuideTest, EscLeavesTheFormWithoutWriting) {
  Harness h;
  Program p{h.ui};
  // Esc on the name goes back to field 1, and the case for kStart returns because Esc is still the
  // last key.
  h.console.key(key::kEsc);
  ASSERT_TRUE(h.run([&] { WRITELOOK(p); }));
  EXPECT_FALSE(p.wrote);
}

}  // namespace guide
}  // namespace
}  // namespace quillard::screen
