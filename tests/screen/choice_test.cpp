/*
 * Plays scripted keys into choice fields and selection bars and checks which field completes,
 * which item or row is chosen, what the variable holds and what the screen shows. PullDown and
 * List build screen definitions that refer to their own variables. Options are therefore set
 * before def() is called, and the object must outlive the open screen. Each run then opens the
 * screen, selects the field, queues the keys and calls entry(), which takes keys until a field
 * completes. Looks at the screen in the middle of an entry go through the help hook and F1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

using testing::Harness;
using values::Value;
namespace key = platform::key;

constexpr std::uint8_t kItem = 0x3F;       // white on cyan
constexpr std::uint8_t kHighlight = 0x1F;  // white on blue

// A pull-down: field 1 an invisible entry control, field 2 the choice field with its menu line on row 2 and
// five items in one column on rows 6-14.
struct PullDown {
  values::String<65> choice;
  bool wrap = false;
  bool choose_on_letter = false;
  // A test may change these texts, but has to do so before def(), which builds the items from
  // them.
  std::vector<std::string> texts = {"1. Company Name....", "2. Date Needed.....", "3. Salesperson.....",
                                    "4. Announcer.......", "5. Product........."};

  // The Control comes first so that there is a field to leave to: a backward exit shows as field
  // 1, a completed choice as field 2. The Items follow their Choice and are numbered from 1 in the
  // order they are added.
  ScreenDef def() {
    ScreenDef d{.rows = 15, .cols = 30, .row = 1, .col = 1, .colour = 0x3F};
    d.elements.push_back(Control{});
    d.elements.push_back(Choice{.row = 2,
                                .col = 1,
                                .var = choice,
                                .picture = &values::kStringPicture<65>,
                                .colour = 0x1E,
                                .selected = 0x1E,
                                .wrap = wrap,
                                .choose_on_letter = choose_on_letter});
    // Item i stands on row 6 + 2 * i, so the third item, i = 2, is on row 10.
    for (std::size_t i = 0; i < texts.size(); ++i)
      d.elements.push_back(Item{.row = 6 + 2 * static_cast<int>(i),
                                .col = 4,
                                .text = texts[i],
                                .colour = kItem,
                                .selected = kHighlight});
    return d;
  }
};

// Each case is one entry into the choice field. It separates the three ways out: chosen (field 2
// with a number), completed without a choice (field 2 with 0), and left backward (field 1 with 0).
TEST(ChoiceTest, PullDownKeys) {
  struct Case {
    const char* what;
    const char* variable;  // the choice field's variable before
    bool wrap;
    bool letter;
    std::vector<int> keys;
    std::vector<int> end_keys;
    std::optional<int> field;
    // Counts items from 1; 0 means that nothing was chosen.
    int selected;
    // Differs from the text before only where an item was chosen. Moving the highlight and then
    // leaving does not touch the variable.
    const char* after;  // the variable after
    int beeps;
  };
  const char* kThird = "3. Salesperson.....";
  // Enter itself chooses nothing when it is listed as an end key, because end keys are looked at
  // first: Down, Enter then gives 0 and an empty variable. Without wrap, the two ends differ: Up
  // on the first item goes back to field 1, while Down on the last completes field 2 with 0.
  const Case cases[] = {
      {"Enter chooses the first item", "", false, false, {key::kEnter}, {}, 2, 1, "1. Company Name....", 0},
      {"the variable's item is where the highlight starts",
       kThird,
       false,
       false,
       {key::kEnter},
       {},
       2,
       3,
       kThird,
       0},
      {"Down and Enter", "", false, false, {key::kDown, key::kDown, key::kEnter}, {}, 2, 3, kThird, 0},
      {"Up on the first item leaves backward", "", false, false, {key::kUp}, {}, 1, 0, "", 0},
      {"Down on the last item without wrap completes choosing nothing",
       "5. Product.........",
       false,
       false,
       {key::kDown},
       {},
       2,
       0,
       "5. Product.........",
       0},
      {"Down on the last item with wrap goes round to the first",
       "5. Product.........",
       true,
       false,
       {key::kDown, key::kEnter},
       {},
       2,
       1,
       "1. Company Name....",
       0},
      {"Up on the first item with wrap goes to the last",
       "",
       true,
       false,
       {key::kUp, key::kEnter},
       {},
       2,
       5,
       "5. Product.........",
       0},
      {"Home and End",
       kThird,
       false,
       false,
       {key::kEnd, key::kHome, key::kDown, key::kEnter},
       {},
       2,
       2,
       "2. Date Needed.....",
       0},
      {"Tab past the last item completes choosing nothing",
       "5. Product.........",
       false,
       false,
       {key::kTab},
       {},
       2,
       0,
       "5. Product.........",
       0},
      {"Shift-Tab before the first item leaves backward",
       "",
       false,
       false,
       {key::kShiftTab},
       {},
       1,
       0,
       "",
       0},
      {"Tab with wrap goes round",
       "5. Product.........",
       true,
       false,
       {key::kTab, key::kEnter},
       {},
       2,
       1,
       "1. Company Name....",
       0},
      {"a digit moves the highlight to its item", "", false, false, {'3', key::kEnter}, {}, 2, 3, kThird, 0},
      {"with choose on letter the digit chooses at once", "", false, true, {'3'}, {}, 2, 3, kThird, 0},
      {"a letter that starts no item beeps and the highlight stays",
       "",
       false,
       false,
       {'z', key::kEnter},
       {},
       2,
       1,
       "1. Company Name....",
       1},
      {"Esc leaves backward", kThird, false, false, {key::kEsc}, {}, 1, 0, kThird, 0},
      {"an end key completes choosing nothing",
       kThird,
       false,
       false,
       {key::kDown, key::kCtrlEnter},
       {key::kCtrlEnter},
       2,
       0,
       kThird,
       0},
      {"Enter as an end key chooses nothing",
       "",
       false,
       false,
       {key::kDown, key::kEnter},
       {key::kEnter},
       2,
       0,
       "",
       0},
      {"Left and Right without neighbours stay on the item",
       kThird,
       false,
       false,
       {key::kLeft, key::kRight, key::kEnter},
       {},
       2,
       3,
       kThird,
       0},
  };
  for (const Case& c : cases) {
    Harness h;
    PullDown p;
    // The variable is set before the screen opens, because opening draws it in the menu line and
    // the entry starts its highlight from it.
    p.choice.assign(c.variable);
    p.wrap = c.wrap;
    p.choose_on_letter = c.letter;
    // Built after wrap and choose_on_letter are set, since the definition takes their values at
    // this moment.
    const ScreenDef def = p.def();
    OpenScreen s = h.ui.open(def);
    // Starts from an empty list, so that the case's own keys are the only end keys.
    h.ui.clear_end_keys();
    for (int k : c.end_keys)
      h.ui.add_end_key(k);
    // Without this the entry would begin at the control, field 1.
    h.ui.select(2);
    for (int k : c.keys)
      h.console.key(k);
    EXPECT_EQ(h.entry(), c.field) << c.what;
    EXPECT_EQ(h.ui.selected_choice(), c.selected) << c.what;
    EXPECT_EQ(p.choice.clipped(), c.after) << c.what;
    EXPECT_EQ(h.console.beeps(), c.beeps) << c.what;
    // The completing key is the last of the script, which also shows that no key was left unread.
    EXPECT_EQ(h.ui.last_key(), c.keys.back()) << c.what;
  }
}

// Types the keys into field 2, which completes with the item or row chosen and no beep.
void expect_chosen(Harness& h, const std::vector<int>& keys, int selected, const char* what) {
  // Needs an open screen whose field 2 is a choice or a bar, and a harness that has not beeped
  // yet, because the beep count covers its whole life.
  h.ui.select(2);
  for (int k : keys)
    h.console.key(k);
  EXPECT_EQ(h.entry(), 2) << what;
  EXPECT_EQ(h.ui.selected_choice(), selected) << what;
  EXPECT_EQ(h.console.beeps(), 0) << what;
}

// The moves between neighbours in the middle of the list; the ends are covered by PullDownKeys. In
// the last case the highlight goes 1, 2, 3 and back to 2.
TEST(ChoiceTest, TabAndShiftTabMoveAmongTheItems) {
  struct Case {
    const char* what;
    const char* variable;
    std::vector<int> keys;
    int selected;
  };
  const Case cases[] = {
      {"Tab goes to the next item", "2. Date Needed.....", {key::kTab, key::kEnter}, 3},
      {"Shift-Tab goes to the item before", "3. Salesperson.....", {key::kShiftTab, key::kEnter}, 2},
      {"Tab and Shift-Tab come back",
       "1. Company Name....",
       {key::kTab, key::kTab, key::kShiftTab, key::kEnter},
       2},
  };
  for (const Case& c : cases) {
    Harness h;
    PullDown p;
    p.choice.assign(c.variable);
    const ScreenDef def = p.def();
    OpenScreen s = h.ui.open(def);
    expect_chosen(h, c.keys, c.selected, c.what);
  }
}

// Shows that the menu line follows the highlight while the variable does not decide it any more
// once the entry has begun.
TEST(ChoiceTest, TheHighlightAndTheMenuLine) {
  Harness h;
  PullDown p;
  p.choice.assign("3. Salesperson.....");
  const ScreenDef def = p.def();
  OpenScreen s = h.ui.open(def);
  EXPECT_EQ(h.text(2, 1, 19), "3. Salesperson.....");  // the menu line shows the variable
  // The help key looks at the screen while the highlight waits.
  std::vector<std::string> seen;
  // Neither the screen nor the choice names a help topic here, so F1 needs a default to reach the
  // hook.
  h.ui.set_default_help("PROBE");
  h.ui.set_help_hook([&](std::string_view) {
    // Items 3 and 4 are on rows 10 and 12. 31 is kHighlight and 63 is kItem, so the two values
    // change places when Down moves the highlight, and the current area moves with it from row 10
    // to row 12.
    seen.push_back(values::clip(h.text(2, 1, 65)) + "|" + std::to_string(h.attr(10, 4)) + "|" +
                   std::to_string(h.attr(12, 4)) + "|" + std::to_string(h.display.current_area().row));
  });
  h.ui.select(2);
  h.console.key(key::kF1).key(key::kDown).key(key::kF1).key(key::kEsc);
  // Esc leaves backward to the control, without a choice.
  EXPECT_EQ(h.entry(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"3. Salesperson.....|31|63|10", "4. Announcer.......|63|31|12"}));
  EXPECT_EQ(h.attr(12, 4), kItem);                     // the highlight is gone when the field is left
  EXPECT_EQ(h.text(2, 1, 19), "4. Announcer.......");  // the menu line keeps what it showed last
}

TEST(ChoiceTest, BlankItemsArePassedOver) {
  Harness h;
  PullDown p;
  // The blank item keeps its number although it cannot be reached: Down from item 1 lands on the
  // third, and the choice reported is 3, not 2.
  p.texts[1] = "                   ";
  const ScreenDef def = p.def();
  OpenScreen s = h.ui.open(def);
  h.ui.select(2);
  h.console.key(key::kDown).key(key::kEnter);
  EXPECT_EQ(h.entry(), 2);
  EXPECT_EQ(h.ui.selected_choice(), 3);
}

// The menu bar of the main screen: five titles on row 3, the menu line on row 2.
TEST(ChoiceTest, MenuBarLeftAndRightWrapAlongTheRow) {
  // This screen has no leading control, so the choice is field 1. Its entries follow one another
  // on one open screen, and each starts on the title chosen by the one before. Left and Right go
  // round the row although wrap is not set.
  Harness h;
  values::String<65> title;
  const ScreenDef kBar{.rows = 25,
                       .cols = 80,
                       .row = 1,
                       .col = 1,
                       .colour = 0x1B,
                       .elements = {
                           Choice{.row = 2,
                                  .col = 1,
                                  .var = title,
                                  .picture = &values::kStringPicture<65>,
                                  .colour = 0x1E,
                                  .selected = 0x1E},
                           Item{.row = 3, .col = 4, .text = "Copy", .colour = 0x1B, .selected = 0x3F},
                           Item{.row = 3, .col = 11, .text = "Pick Lists", .colour = 0x1B, .selected = 0x3F},
                           Item{.row = 3, .col = 24, .text = "Reports", .colour = 0x1B, .selected = 0x3F},
                           Item{.row = 3, .col = 34, .text = "Utilities", .colour = 0x1B, .selected = 0x3F},
                           Item{.row = 3, .col = 46, .text = "Info", .colour = 0x1B, .selected = 0x3F},
                       }};
  OpenScreen s = h.ui.open(kBar);
  // Copy, Pick Lists, Reports: the empty variable starts the highlight on the first title.
  h.console.key(key::kRight).key(key::kRight).key(key::kEnter);
  EXPECT_EQ(h.entry(), 1);
  EXPECT_EQ(h.ui.selected_choice(), 3);
  EXPECT_EQ(title.clipped(), "Reports");
  h.console.key(key::kLeft)
      .key(key::kLeft)
      .key(key::kLeft)
      .key(key::kEnter);  // Reports, Pick Lists, Copy, Info
  EXPECT_EQ(h.entry(), 1);
  EXPECT_EQ(h.ui.selected_choice(), 5);
  h.console.key(key::kRight).key(key::kEnter);  // from Info round to Copy
  EXPECT_EQ(h.entry(), 1);
  EXPECT_EQ(h.ui.selected_choice(), 1);
  // Letters find titles by their first character, in either case; Q is no title.
  h.console.key('u').key('Q').key(key::kEnter);
  EXPECT_EQ(h.entry(), 1);
  EXPECT_EQ(h.ui.selected_choice(), 4);
  // The one beep is for Q. It leaves the highlight on Utilities, which Enter then chooses.
  EXPECT_EQ(h.console.beeps(), 1);
}

// Checks where F1 takes its topic from, and that a hot key moves the highlight without choosing.
TEST(ChoiceTest, HotKeysAndItemHelp) {
  Harness h;
  values::String<1> coop;
  coop.assign("N");
  std::vector<std::string> helped;
  h.ui.set_help_hook([&](std::string_view name) { helped.emplace_back(name); });
  const ScreenDef kForm{
      .rows = 5,
      .cols = 40,
      .row = 1,
      .col = 1,
      .colour = 0x1E,
      .elements = {
          Choice{.row = 2,
                 .col = 10,
                 .var = coop,
                 .picture = &values::kStringPicture<1>,
                 .colour = 0x1F,
                 .help = "COOP"},
          Item{.row = 2, .col = 13, .text = "N", .colour = 0x1A},
          Item{.row = 2, .col = 15, .text = "Y", .colour = 0x1A, .help = "YES", .hot_key = '+'},
      }};
  OpenScreen s = h.ui.open(kForm);
  // The first F1 is pressed on N, which has no help of its own, so the field's topic is used. The
  // hot key goes to Y, whose own topic comes before the field's.
  h.console.key(key::kF1).key('+').key(key::kF1).key(key::kEnter);
  EXPECT_EQ(h.entry(), 1);
  EXPECT_EQ(coop.clipped(), "Y");
  EXPECT_EQ(h.text(2, 10, 1), "Y");
  // The hook receives names filled up with blanks to eight characters.
  EXPECT_EQ(helped, (std::vector<std::string>{"COOP    ", "YES     "}));
}

// --- Selection bars ---

// A list of `down` x `across` rows of names with a selection bar: field 1 an invisible entry control, field 2
// the bar (its back-field the control).
struct List {
  // Serves as the index of the repeated row and as the bar's position. Drawing a row therefore
  // moves the bar, and the start position must be set after the rows are filled.
  values::Short bar;
  values::String<8> name;
  // down, across and wrap are read by def(), so changing them later has no effect on a definition
  // already built.
  int down = 11;
  int across = 1;
  bool wrap = false;

  // The Repeat takes in the two elements after it, so the name and the bar share one position.
  // Copies are one row apart going down and 20 columns apart going across, from row 5.
  ScreenDef def() {
    return ScreenDef{
        .rows = 25,
        .cols = 80,
        .row = 1,
        .col = 1,
        .colour = 0x1B,
        .elements = {
            Control{},
            Repeat{.down = down, .across = across, .row_step = 1, .col_step = 20, .index = bar, .members = 2},
            DisplayField{.row = 5, .col = 3, .var = name, .picture = &values::kStringPicture<8>, .id = 1},
            Bar{.row = 5, .col = 2, .var = bar, .width = 10, .wrap = wrap, .back = field(1)},
        }};
  }
  // Shows a name in every position 1 ... count.
  void fill(Harness& h, int count) {
    // Positions run down the first column and then down the next. The loop leaves the bar variable
    // at count, and positions above count are not drawn, so they are blank to the bar.
    for (int k = 1; k <= count; ++k) {
      values::assign(bar, Value(k));
      name.assign("NAME" + std::to_string(k));
      h.ui.display_element(1);
    }
  }
};

// Each case is one entry into the bar. Keys that act on a row report its number, while keys that
// run off the list report 0, so a browse can tell a request on a record from a request to scroll.
TEST(BarTest, ListKeys) {
  struct Case {
    const char* what;
    // names is how many positions are filled from the top; fewer than down * across leaves blank
    // rows at the end. start is the bar variable before the entry and may lie out of range.
    int down, across, names, start;
    bool wrap;
    std::vector<int> keys;
    std::optional<int> field;
    int bar;  // the bar variable afterwards
    int selected;
    int beeps = 0;
  };
  // With 5 rows and 2 columns, Right adds 5 to the position, so 3 goes to 8, and from the last
  // column it comes back to 3. With 4 names in 11 rows, rows 5 to 11 are blank: End stops at 4,
  // and Down from 4 counts as running off the list. A start of 40 is beyond 11 and is taken as 1.
  const Case cases[] = {
      {"Down on row 11 completes with Down", 11, 1, 11, 11, false, {key::kDown}, 2, 11, 0},
      {"Up on row 1 completes with Up", 11, 1, 11, 1, false, {key::kUp}, 2, 1, 0},
      {"PgDn on row 5 completes with PgDn", 11, 1, 11, 5, false, {key::kPgDn}, 2, 5, 5},
      {"Enter chooses the row", 11, 1, 11, 1, false, {key::kDown, key::kDown, key::kEnter}, 2, 3, 3},
      {"a character key completes", 11, 1, 11, 4, false, {'s'}, 2, 4, 4},
      {"Ins, Del, Backspace, Ctrl-PgUp complete", 11, 1, 11, 2, false, {key::kDel}, 2, 2, 2},
      {"Home and End",
       11,
       1,
       11,
       5,
       false,
       {key::kEnd, key::kUp, key::kHome, key::kDown, key::kEnter},
       2,
       2,
       2},
      {"Tab at the last row completes", 11, 1, 11, 11, false, {key::kTab}, 2, 11, 0},
      {"Shift-Tab at row 1 leaves backward", 11, 1, 11, 1, false, {key::kShiftTab}, 1, 1, 0},
      {"Esc leaves backward to the back-field", 11, 1, 11, 6, false, {key::kEsc}, 1, 6, 0},
      {"with wrap Down at the bottom goes to the top",
       11,
       1,
       11,
       11,
       true,
       {key::kDown, key::kEnter},
       2,
       1,
       1},
      {"with wrap Up at the top goes to the bottom", 11, 1, 11, 1, true, {key::kUp, key::kEnter}, 2, 11, 11},
      {"a position out of range starts at 1", 11, 1, 11, 40, false, {key::kEnter}, 2, 1, 1},
      {"other keys beep", 11, 1, 11, 3, false, {key::kF10, key::kEnter}, 2, 3, 3, 1},
      {"Right on 3 of two columns of 5 goes to 8", 5, 2, 10, 3, false, {key::kRight, key::kEnter}, 2, 8, 8},
      {"Right on 8 goes back to 3", 5, 2, 10, 8, false, {key::kRight, key::kEnter}, 2, 3, 3},
      {"Left in the first column goes to the last", 5, 2, 10, 2, false, {key::kLeft, key::kEnter}, 2, 7, 7},
      {"a start on a blank row takes the first shown", 11, 1, 4, 9, false, {key::kEnter}, 2, 1, 1},
      {"Down over blank rows completes with the bar kept", 11, 1, 4, 4, false, {key::kDown}, 2, 4, 0},
      {"Down over blank rows with wrap goes to the top",
       11,
       1,
       4,
       4,
       true,
       {key::kDown, key::kEnter},
       2,
       1,
       1},
      {"End passes over blank rows", 11, 1, 4, 1, false, {key::kEnd, key::kEnter}, 2, 4, 4},
      {"a list of blank rows completes at once", 11, 1, 0, 1, false, {}, 2, 1, 0},
  };
  for (const Case& c : cases) {
    Harness h;
    List l;
    l.down = c.down;
    l.across = c.across;
    l.wrap = c.wrap;
    const ScreenDef def = l.def();
    OpenScreen s = h.ui.open(def);
    l.fill(h, c.names);
    // Set after fill, which uses the same variable as its index.
    values::assign(l.bar, Value(c.start));
    h.ui.select(2);
    for (int k : c.keys)
      h.console.key(k);
    EXPECT_EQ(h.entry(), c.field) << c.what;
    // The position is checked apart from the choice: running off the list chooses nothing but
    // leaves the bar where it was.
    EXPECT_EQ(values::value_of(l.bar).as_long(), c.bar) << c.what;
    EXPECT_EQ(h.ui.selected_choice(), c.selected) << c.what;
    EXPECT_EQ(h.console.beeps(), c.beeps) << c.what;
    // The list of blank rows completes without any key, so there is no last key to compare, and
    // back() may not be called on an empty vector.
    if (!c.keys.empty()) {
      EXPECT_EQ(h.ui.last_key(), c.keys.back()) << c.what;
    }
  }
}

// The moves in the middle of the list, and over a gap between filled rows, where ListKeys has
// blanks at the end alone.
TEST(BarTest, TabAndShiftTabMoveAlongTheList) {
  struct Case {
    const char* what;
    int start;
    int blank_row;  // a row of the eleven that shows only blanks, 0 for none
    std::vector<int> keys;
    int selected;
  };
  const Case cases[] = {
      {"Tab goes to the next row", 2, 0, {key::kTab, key::kEnter}, 3},
      {"Shift-Tab goes to the row before", 5, 0, {key::kShiftTab, key::kEnter}, 4},
      {"Shift-Tab passes over a blank row", 6, 5, {key::kShiftTab, key::kEnter}, 4},
      {"Tab passes over a blank row", 4, 5, {key::kTab, key::kEnter}, 6},
  };
  for (const Case& c : cases) {
    Harness h;
    List l;
    const ScreenDef def = l.def();
    OpenScreen s = h.ui.open(def);
    l.fill(h, 11);
    // Blanks a single row by drawing an empty name over the one that fill put there. The variable
    // serves as the index here and gets its start value afterwards.
    if (c.blank_row != 0) {
      values::assign(l.bar, Value(c.blank_row));
      l.name.assign("");
      h.ui.display_element(1);
    }
    values::assign(l.bar, Value(c.start));
    expect_chosen(h, c.keys, c.selected, c.what);
  }
}

TEST(BarTest, AGivenBarColourIsUsedInsteadOfReversing) {
  Harness h;
  List l;
  ScreenDef def = l.def();
  // Element 3 is the Bar, after the Control, the Repeat and the DisplayField. If the order in
  // def() changes, std::get throws here.
  std::get<Bar>(def.elements[3]).selected = Colour(0x4E);
  OpenScreen s = h.ui.open(def);
  l.fill(h, 3);
  values::assign(l.bar, Value(2));
  std::vector<int> seen;
  h.ui.set_default_help("PROBE");
  // Row 2 of the list is screen row 6, and the bar covers columns 2 to 11, so both of its ends are
  // read. Row 5 is list row 1, which must keep the screen's colour.
  h.ui.set_help_hook([&](std::string_view) { seen = {h.attr(6, 2), h.attr(6, 11), h.attr(5, 2)}; });
  h.ui.select(2);
  h.console.key(key::kF1).key(key::kEnter);
  EXPECT_EQ(h.entry(), 2);
  EXPECT_EQ(seen, (std::vector<int>{0x4E, 0x4E, 0x1B}));
  EXPECT_EQ(h.attr(6, 2), 0x1B);  // restored once the field completes
}

// Without a colour of its own the bar exchanges foreground and background and leaves the bright
// bit in place: 0x1B becomes 0x39.
TEST(BarTest, TheBarReversesTheColoursUnderItAndSetsTheCurrentArea) {
  Harness h;
  List l;
  const ScreenDef def = l.def();
  OpenScreen s = h.ui.open(def);
  l.fill(h, 11);
  values::assign(l.bar, Value(3));
  std::vector<int> seen;
  h.ui.set_default_help("PROBE");
  h.ui.set_help_hook([&](std::string_view) {
    // List row 3 is screen row 7. The second reading is one row lower, at the bar's last column,
    // to show that the bar is a single row high.
    seen.push_back(h.attr(7, 2));
    seen.push_back(h.attr(8, 11));
    seen.push_back(h.display.current_area().row);
    seen.push_back(h.display.current_area().cols);
  });
  // The size is that of one copy and not of the whole list, which is why a browse multiplies it by
  // its number of rows.
  EXPECT_EQ(h.ui.field_rows(field(2)), 1);
  EXPECT_EQ(h.ui.field_cols(field(2)), 10);
  h.ui.select(2);
  h.console.key(key::kF1).key(key::kEnter);
  EXPECT_EQ(h.entry(), 2);
  EXPECT_EQ(seen, (std::vector<int>{0x39, 0x1B, 7, 10}));
  EXPECT_EQ(h.attr(7, 2), 0x1B);           // restored once the field completes
  EXPECT_EQ(h.ui.field_row(field(2)), 7);  // the copy the bar's index selects
}

TEST(BarTest, AnEndKeyKeepsTheBarPositionAndChoosesNothing) {
  Harness h;
  List l;
  const ScreenDef def = l.def();
  OpenScreen s = h.ui.open(def);
  l.fill(h, 11);
  // Ctrl-Enter must be in this list to complete the entry without a choice.
  h.ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
  values::assign(l.bar, Value(1));
  h.ui.select(2);
  h.console.key(key::kDown).key(key::kCtrlEnter);
  EXPECT_EQ(h.entry(), 2);
  // Down has moved the bar from 1 to 2, and the variable keeps that move. This differs from a
  // choice field, whose variable stays unchanged when an end key completes it.
  EXPECT_EQ(values::value_of(l.bar).as_long(), 2);
  EXPECT_EQ(h.ui.selected_choice(), 0);
  EXPECT_EQ(h.ui.last_key(), key::kCtrlEnter);
}

}  // namespace
}  // namespace quillard::screen
