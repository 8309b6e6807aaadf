/*
 * Plays scripted keys into a headless console, lets field entry run on a small screen and compares
 * four results: the field number returned, the bound variable, the beeps and the cells shown. Most
 * tests build a Harness, then a variable, then a OneField, whose run() opens the screen, queues
 * the keys and edits field 2. A result of 2 means the field completed, 1 means it was left
 * backward, and nullopt means the script ended while it was still being edited. Large key tables
 * cover text entries, picture entries and text areas, and smaller tests look at the screen or
 * cursor in the middle of an edit.
 */
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "harness.h"
#include "platform/clock.h"
#include "values/dates.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

using testing::Harness;
using values::Value;
namespace key = platform::key;

// A key script: typed texts and key codes in order, each its own burst.
struct Keys {
  // Not explicit, so a table row or a run() call can pass a plain brace list such as {"J",
  // key::kEnter}. An empty list is allowed too and leaves field entry waiting at once.
  Keys(std::initializer_list<std::variant<int, const char*>> items) : items_(items) {}
  void into(platform::HeadlessConsole& console) const {
    for (const auto& item : items_) {
      // get_if gives null when the item is a text, so the else branch can take the const char*
      // without a further test.
      if (const int* code = std::get_if<int>(&item)) {
        console.key(*code);
      } else {
        console.type(std::get<const char*>(item));
      }
    }
  }
  // Holds the text pointers without copying the characters. String literals last for the whole
  // program, so a Keys kept in a case table stays valid.
  std::vector<std::variant<int, const char*>> items_;
};

// One entry field (field 2) between two invisible entry controls, at screen row 2, column 2.
struct OneField {
  // Keeps a reference to the harness, so the Harness must be declared before the OneField and
  // outlive it.
  explicit OneField(Harness& h_) : h(h_) {}

  // Opens the screen, edits field 2 with the keys and gives the field that field entry returned (nullopt when
  // it still waited for a key when the script ran out).
  std::optional<int> run(const Element& field, const Keys& keys, bool insert = false) {
    // The two Controls take numbers 1 and 3 and the tested field takes 2. Leaving backward
    // therefore lands on control 1, which completes by itself, and run() returns 1.
    def = ScreenDef{
        .rows = 5, .cols = 60, .row = 1, .col = 1, .colour = 0x1E, .elements = {Control{}, field, Control{}}};
    // Set for every run, also when false, so the starting mode comes from the caller and not from
    // the harness default.
    h.ui.set_insert_mode(insert);
    screen = h.ui.open(def);
    h.ui.select(2);
    // The whole script is queued before entry starts. Field entry then reads it to the end and
    // gives nullopt if no key has completed the field by then.
    keys.into(h.console);
    return h.entry();
  }

  Harness& h;
  // The definition and the open screen are members rather than locals of run(), so they still
  // exist when a test reads cells or calls update_fields() after run() has returned.
  ScreenDef def;
  OpenScreen screen;
};

// One row of the text entry table. Rows are filled by position, so a new member has to go where
// the existing rows still line up, or at the end with a default.
struct TextCase {
  const char* what;
  const char* initial;
  bool insert;
  EntryOptions options;
  Keys keys;
  const char* value;  // the variable afterwards, trailing blanks dropped
  int beeps;
  // Last and defaulted to 2, so a row names it only when the field is left backward with 1.
  std::optional<int> field = 2;  // what field entry returned
};

// The variable and its picture are both ten characters wide, so nothing scrolls and the whole
// value can be compared with the cells on the screen.
TEST(TextEditorTest, KeysOfATextEntryField) {
  const EntryOptions kNone{};
  // Counting positions from 0, Tab goes from 0 to 8 and then to the end at 10, so a third Tab
  // beeps. With ten characters the first End stops on the last one at 9, where Del removes J. A
  // second End goes to 10, where Del has nothing to remove and beeps. In "ONE TWO", End stands at
  // 7, and two Ctrl-Left go to 4 and then 0, so X replaces the O of ONE.
  const TextCase cases[] = {
      {"typing overwrites from the first position", "HELLO", false, kNone, {"J", key::kEnter}, "JELLO", 0},
      {"insert mode moves the rest right", "ELLO", true, kNone, {"H", key::kEnter}, "HELLO", 0},
      {"insert mode with the last position taken beeps",
       "ABCDEFGHIJ",
       true,
       kNone,
       {"X", key::kEnter},
       "ABCDEFGHIJ",
       1},
      {"Ins toggles the mode", "ELLO", false, kNone, {key::kIns, "H", key::kEnter}, "HELLO", 0},
      {"Down completes", "A", false, kNone, {"B", key::kDown}, "B", 0},
      {"Right and Left",
       "ABC",
       false,
       kNone,
       {key::kRight, key::kRight, "X", key::kLeft, "Y", key::kEnter},
       "ABY",
       0},
      {"Left at the first position beeps", "ABC", false, kNone, {key::kLeft, key::kEnter}, "ABC", 1},
      {"Right at the end beeps", "", false, kNone, {"ABCDEFGHIJ", key::kRight, key::kEnter}, "ABCDEFGHIJ", 1},
      {"a character at the end beeps", "", false, kNone, {"ABCDEFGHIJK", key::kEnter}, "ABCDEFGHIJ", 1},
      {"End goes after the last character", "AB", false, kNone, {key::kEnd, "C", key::kEnter}, "ABC", 0},
      {"Home goes back to the first position",
       "AB",
       false,
       kNone,
       {key::kEnd, key::kHome, "X", key::kEnter},
       "XB",
       0},
      {"Tab goes to the next multiple of 8", "", false, kNone, {key::kTab, "X", key::kEnter}, "        X", 0},
      {"Tab at the end beeps", "", false, kNone, {key::kTab, key::kTab, key::kTab, key::kEnter}, "", 1},
      {"Shift-Tab goes back to the multiple of 8",
       "",
       false,
       kNone,
       {key::kTab, key::kRight, key::kShiftTab, "X", key::kEnter},
       "        X",
       0},
      {"Shift-Tab at the first position beeps", "", false, kNone, {key::kShiftTab, key::kEnter}, "", 1},
      {"Ctrl-Right to the next word",
       "ONE TWO",
       false,
       kNone,
       {key::kCtrlRight, "X", key::kEnter},
       "ONE XWO",
       0},
      {"Ctrl-Left to the word before",
       "ONE TWO",
       false,
       kNone,
       {key::kEnd, key::kCtrlLeft, key::kCtrlLeft, "X", key::kEnter},
       "XNE TWO",
       0},
      {"Backspace in overwrite mode blanks",
       "ABC",
       false,
       kNone,
       {key::kEnd, key::kBackspace, key::kBackspace, "X", key::kEnter},
       "AX",
       0},
      {"Backspace in insert mode deletes",
       "ABC",
       true,
       kNone,
       {key::kRight, key::kBackspace, key::kEnter},
       "BC",
       0},
      {"Backspace at the first position does nothing",
       "ABC",
       false,
       kNone,
       {key::kBackspace, key::kEnter},
       "ABC",
       0},
      {"Del deletes at the cursor", "ABC", false, kNone, {key::kDel, key::kEnter}, "BC", 0},
      {"End goes first to the last position shown",
       "ABCDEFGHIJ",
       false,
       kNone,
       {key::kEnd, key::kDel, key::kEnter},
       "ABCDEFGHI",
       0},
      {"Del at the end beeps",
       "ABCDEFGHIJ",
       false,
       kNone,
       {key::kEnd, key::kEnd, key::kDel, key::kEnter},
       "ABCDEFGHIJ",
       1},
      {"keypad * inserts a blank", "ABC", false, kNone, {key::kKeypadStar, key::kEnter}, " ABC", 0},
      {"keypad * with the last position taken beeps",
       "ABCDEFGHIJ",
       false,
       kNone,
       {key::kKeypadStar, key::kEnter},
       "ABCDEFGHIJ",
       1},
      {"Ctrl-Home blanks the value",
       "ABC",
       false,
       kNone,
       {key::kRight, key::kCtrlHome, "X", key::kEnter},
       "X",
       0},
      {"Ctrl-End blanks to the end",
       "ABCDEF",
       false,
       kNone,
       {key::kRight, key::kRight, key::kCtrlEnd, key::kEnter},
       "AB",
       0},
      {"Ctrl-\\ toggles the case",
       "abc",
       false,
       kNone,
       {key::kCtrlBackslash, key::kCtrlBackslash, key::kEnter},
       "ABc",
       0},
      {"keypad + and - and Shift-Space type",
       "",
       false,
       kNone,
       {key::kKeypadPlus, key::kShiftSpace, key::kKeypadMinus, key::kEnter},
       "+ -",
       0},
      {"an unknown key beeps", "A", false, kNone, {key::kF10, key::kEnter}, "A", 1},
      {"upper case converts the value and what is typed",
       "abc",
       false,
       {.upper_case = true},
       {"d", key::kEnter},
       "DBC",
       0},
      {"upper case refuses Ctrl-\\",
       "ABC",
       false,
       {.upper_case = true},
       {key::kCtrlBackslash, key::kEnter},
       "ABC",
       1},
      {"left-justify removes leading blanks", "  AB", false, {.left_justify = true}, {key::kEnter}, "AB", 0},
      {"auto-advance: typing into the last position completes",
       "",
       false,
       {.auto_advance = true},
       {"ABCDEFGHIJ"},
       "ABCDEFGHIJ",
       0},
      {"auto-advance: Tab past the last stop completes",
       "",
       false,
       {.auto_advance = true},
       {"A", key::kTab, key::kTab},
       "A",
       0},
      {"auto-advance: Right to the end completes",
       "ABCDEFGHIJ",
       false,
       {.auto_advance = true},
       {key::kEnd, key::kRight},
       "ABCDEFGHIJ",
       0},
      {"required: blank is refused and editing goes on",
       "",
       false,
       {.required = true},
       {key::kEnter, "A", key::kEnter},
       "A",
       0},
      {"Esc on a modified field restores it and stays",
       "OLD",
       false,
       kNone,
       {"NEW", key::kEsc, key::kEnter},
       "OLD",
       0},
      {"a second Esc leaves backward", "OLD", false, kNone, {"NEW", key::kEsc, key::kEsc}, "OLD", 0, 1},
      {"Up restores and leaves backward even when changed",
       "OLD",
       false,
       kNone,
       {"NEW", key::kUp},
       "OLD",
       0,
       1},
  };
  for (const TextCase& c : cases) {
    // A new harness for each case sets the beep count back to zero and keeps an insert mode
    // toggled by Ins from reaching the next case.
    Harness h;
    values::String<10> var;
    var.assign(c.initial);
    OneField one(h);
    std::optional<int> field = one.run(Entry{.row = 2,
                                             .col = 2,
                                             .var = var,
                                             .picture = &values::kStringPicture<10>,
                                             .colour = 0x1F,
                                             .selected = 0x71,
                                             .options = c.options},
                                       c.keys, c.insert);
    EXPECT_EQ(field, c.field) << c.what;
    // clipped() drops trailing blanks but leading ones count: after Tab and X the expected value
    // is eight blanks and then X.
    EXPECT_EQ(var.clipped(), c.value) << c.what;
    EXPECT_EQ(h.console.beeps(), c.beeps) << c.what;
    // The cells are compared only once the field has been left, because during editing they carry
    // the selected colour 0x71. Afterwards the first cell must be back to the normal colour 0x1F.
    if (field) {
      EXPECT_EQ(values::clipped(h.text(2, 2, 10)), c.value) << c.what;  // what the field shows
      EXPECT_EQ(h.attr(2, 2), 0x1F) << c.what;
    }
  }
}

// Enter on a blank required field does not complete it. The script then runs out, so the result is
// nullopt, and the refusal shows as one flash with no beep.
TEST(TextEditorTest, ARequiredBlankFieldFlashes) {
  Harness h;
  values::String<10> var;
  OneField one(h);
  EXPECT_EQ(one.run(Entry{.row = 2,
                          .col = 2,
                          .var = var,
                          .picture = &values::kStringPicture<10>,
                          .options = {.required = true}},
                    {key::kEnter}),
            std::nullopt);
  EXPECT_EQ(h.ui.flashes(), 1);
  EXPECT_EQ(h.console.beeps(), 0);
}

// A value of up to twenty characters is edited through a picture five cells wide, so the window
// has to slide along with the cursor.
TEST(TextEditorTest, AValueWiderThanItsFieldScrolls) {
  Harness h;
  values::String<20> var;
  // The help key looks at the screen in the middle of editing.
  std::vector<std::string> seen;
  // The default help topic and the hook are set before the run, so each F1 in the script calls the
  // hook while the field is still being edited.
  h.ui.set_default_help("PROBE");
  h.ui.set_help_hook([&](std::string_view) {
    // Records the cells and the cursor column together. Six cells are read for a field of five, so
    // the last one must stay blank, which shows that the text does not spill past the field.
    seen.push_back(h.text(2, 2, 6) + "|" + std::to_string(h.console.cursor().col));
  });
  // After seven characters the cursor is at offset 7 and the window starts at offset 3: it shows
  // DEFG and a blank, with the cursor in column 2 + 4 = 6. The first Home moves only the cursor,
  // to column 2 on D. The second slides the window back to offset 0 and shows ABCDE.
  OneField one(h);
  EXPECT_EQ(
      one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kStringPicture<5>, .selected = 0x71},
              {"ABCDEFG", key::kF1, key::kHome, key::kF1, key::kHome, key::kF1, key::kEnter}),
      2);
  // The cursor stays visible; Home goes first to the first position shown, then to the first position.
  EXPECT_EQ(seen, (std::vector<std::string>{"DEFG  |6", "DEFG  |2", "ABCDE |2"}));
  // Scrolling affects only what is shown: the variable receives all seven characters although five
  // fit in the field.
  EXPECT_EQ(var.clipped(), "ABCDEFG");
  EXPECT_EQ(h.text(2, 2, 6), "ABCDE ");
}

// The shape depends on the insert mode and, in overwrite mode only, on whether the variable is a
// number or a text. In insert mode both have the half block.
TEST(TextEditorTest, CursorShapes) {
  struct Case {
    const char* what;
    bool numeric;
    bool insert;
    platform::CursorShape shape;
  };
  const Case cases[] = {
      {"text, overwrite", false, false, platform::CursorShape::kUnderline},
      {"text, insert", false, true, platform::CursorShape::kHalfBlock},
      {"number as text, overwrite", true, false, platform::CursorShape::kFullBlock},
      {"number as text, insert", true, true, platform::CursorShape::kHalfBlock},
  };
  for (const Case& c : cases) {
    Harness h;
    values::String<5> text;
    values::Long number;
    OneField one(h);
    // Both branches are wrapped in VarRef because the conditional operator needs one common type
    // for the Long and the String. The reference points at locals of this pass, which outlive the
    // run.
    values::VarRef var = c.numeric ? values::VarRef(number) : values::VarRef(text);
    // With no keys, field entry stops while waiting for the first one. The cursor is then still as
    // editing left it, which is what the checks below read.
    one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kStringPicture<5>}, {}, c.insert);
    EXPECT_TRUE(h.console.cursor().visible) << c.what;
    EXPECT_EQ(h.console.cursor().shape, c.shape) << c.what;
  }
}

// The picture is a text picture but the variable is a number. The letter in "12a3" beeps and
// leaves the cursor where it is, so the 3 follows the 2 and the value stored is 123.
TEST(TextEditorTest, ANumberEditedAsTextTakesOnlyNumberCharacters) {
  Harness h;
  values::Long var;
  OneField one(h);
  EXPECT_EQ(one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kStringPicture<5>},
                    {"12a3", key::kEnter}),
            2);
  EXPECT_EQ(values::value_of(var).as_long(), 123);
  EXPECT_EQ(h.console.beeps(), 1);
}

// There are two ways into insert mode: the field option holds for that field only, while the Ins
// key changes the mode of the whole screen and is still in force after the field completes.
TEST(TextEditorTest, ModeOptionsLastForTheFieldAndInsTogglesForLaterFields) {
  Harness h;
  values::String<10> var;
  OneField one(h);
  // run() switches insert mode off before the screen opens, so off is the state that has to come
  // back after the field.
  one.run(Entry{.row = 2,
                .col = 2,
                .var = var,
                .picture = &values::kStringPicture<10>,
                .options = {.insert_mode = true}},
          {key::kEnter});
  EXPECT_FALSE(h.ui.insert_mode());  // restored
  // A second harness keeps the Ins test apart from the first field, so the mode read at the end
  // can only come from the key.
  Harness h2;
  OneField two(h2);
  two.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kStringPicture<10>},
          {key::kIns, key::kEnter});
  EXPECT_TRUE(h2.ui.insert_mode());
}

// One row of the picture entry table. The value is checked as a number and the cells as text,
// since the two can differ: -5 in the cart picture is shown as "  5", without a sign.
struct PictureCase {
  const char* what;
  const values::Picture* picture;
  double initial;
  bool insert;
  EntryOptions options;
  Keys keys;
  double value;
  // nullptr leaves out the check of the cells, as in the row whose date is refused and which is
  // still being edited when the script ends.
  const char* shown;
  int beeps;
  std::optional<int> field = 2;
};

// Takes the date as year, month, day and passes it on as month, day, year, the order day_number()
// expects. The result is a double to fit the value column.
double day(int year, int month, int d) {
  return values::day_number(month, d, year);
}

// The insert flag chooses how digits go in. When off they are typed in place from the left, so 1,
// 2 in a three-digit picture gives 120. When on they come in from the right and push the earlier
// ones left, so the same keys give 12.
TEST(PictureEditorTest, KeysOfAPictureEntryField) {
  const values::Picture* kCart = &values::kCartNumberPicture;
  const values::Picture* kDate = &values::kDatePicture;
  const values::Picture* kLength = &values::kLengthPicture;
  // Static, so its address stays valid for the rows that point to it, and constexpr, so checked()
  // runs while compiling.
  static constexpr values::Picture kMoney =
      values::checked(values::Picture::numeric("<<#.##", {.entry_allowed = true}));
  const EntryOptions kNone{};
  const double march5 = day(1991, 3, 5);
  // From the right, 123 fills the integer part of <<#.## and 45 goes on into the decimals, giving
  // 123.45. In place, the point after 5 closes the integer part, so 5.25 is stored as 5.25 and not
  // as 500 and a fraction; a slash closes a one-digit month or day likewise. A length of 1:30 is
  // stored as its digits, 130, and not as 90. Two Tabs reach the year of a date, and two
  // Shift-Tabs lead back to the month.
  const PictureCase cases[] = {
      {"1, 2, Enter in place store 120", kCart, 0, false, kNone, {"12", key::kEnter}, 120, "120", 0},
      {"1, 2, Enter from the right store 12", kCart, 0, true, kNone, {"12", key::kEnter}, 12, " 12", 0},
      {"a fourth digit from the right beeps", kCart, 0, true, kNone, {"1234", key::kEnter}, 123, "123", 1},
      {"a digit beyond the last position beeps",
       kCart,
       0,
       false,
       kNone,
       {"1234", key::kEnter},
       123,
       "123",
       1},
      {"the first digit from the right clears the value",
       kCart,
       45,
       true,
       kNone,
       {"7", key::kEnter},
       7,
       "  7",
       0},
      {"space types 0", kCart, 0, false, kNone, {"1 2", key::kEnter}, 102, "102", 0},
      {"Backspace in place",
       kCart,
       123,
       false,
       kNone,
       {key::kEnd, key::kBackspace, "9", key::kEnter},
       193,
       "193",
       0},
      {"Backspace from the right",
       kCart,
       0,
       true,
       kNone,
       {"123", key::kBackspace, key::kEnter},
       12,
       " 12",
       0},
      {"Ctrl-Home clears", kCart, 123, false, kNone, {key::kCtrlHome, key::kEnter}, 0, "  0", 0},
      {"Ctrl-End clears from the cursor",
       kCart,
       123,
       false,
       kNone,
       {key::kRight, key::kCtrlEnd, key::kEnter},
       100,
       "100",
       0},
      {"- makes the value negative and completes", kCart, 0, true, kNone, {"5", "-"}, -5, "  5", 0},
      {"keypad + completes", kCart, 0, true, kNone, {"5", key::kKeypadPlus}, 5, "  5", 0},
      {"Left and Right at the ends beep",
       kCart,
       0,
       false,
       kNone,
       {key::kLeft, key::kEnd, key::kRight, key::kEnter},
       0,
       "  0",
       2},
      {"Del beeps", kCart, 7, false, kNone, {key::kDel, key::kEnter}, 7, "  7", 1},
      {"Ins switches the way of typing",
       kCart,
       0,
       false,
       kNone,
       {key::kIns, "12", key::kEnter},
       12,
       " 12",
       0},
      {"Esc after typing starts over", kCart, 7, false, kNone, {"9", key::kEsc, key::kEnter}, 7, "  7", 0},
      {"Esc with nothing typed leaves backward", kCart, 7, false, kNone, {key::kEsc}, 7, "  7", 0, 1},
      {"Up leaves backward unchanged", kCart, 7, false, kNone, {"9", key::kUp}, 7, "  7", 0, 1},
      {"auto-advance: the last digit in place completes",
       kCart,
       0,
       false,
       {.auto_advance = true},
       {"123"},
       123,
       "123",
       0},
      {"auto-advance: the leftmost digit from the right completes",
       kCart,
       0,
       true,
       {.auto_advance = true},
       {"123"},
       123,
       "123",
       0},
      {"required: zero is refused",
       kCart,
       0,
       true,
       {.required = true},
       {key::kEnter, "4", key::kEnter},
       4,
       "  4",
       0},
      {"decimals: from the right into the integer part, then in place",
       &kMoney,
       0,
       true,
       kNone,
       {"123", "45", key::kEnter},
       123.45,
       "123.45",
       0},
      {"decimals: the point moves to the decimals",
       &kMoney,
       0,
       false,
       kNone,
       {"5.25", key::kEnter},
       5.25,
       "  5.25",
       0},
      {"the date typed as 3 / 5 / 9 1",
       kDate,
       0,
       false,
       kNone,
       {"3/5/91", key::kEnter},
       march5,
       " 3/05/91",
       0},
      {"a date typed 12/25/91",
       kDate,
       0,
       false,
       kNone,
       {"12/25/91", key::kEnter},
       day(1991, 12, 25),
       "12/25/91",
       0},
      {"a date typed from the right", kDate, 0, true, kNone, {"030591", key::kEnter}, march5, " 3/05/91", 0},
      {"a literal with none after the cursor beeps",
       kDate,
       0,
       true,
       kNone,
       {"3/", key::kEnter},
       0,
       "  /  /  ",
       1},
      {"2/30/91 in an optional field is stored as no date",
       kDate,
       0,
       false,
       kNone,
       {"2/30/91", key::kEnter},
       0,
       "  /  /  ",
       0},
      {"2/30/91 in a required field is refused",
       kDate,
       0,
       false,
       {.required = true},
       {"2/30/91", key::kEnter},
       0,
       nullptr,
       1,
       std::nullopt},
      {"a refused date goes back to the start position",
       kDate,
       0,
       false,
       {.required = true},
       {"2/30/91", key::kEnter, "3/5/91", key::kEnter},
       march5,
       " 3/05/91",
       1},
      {"Tab and Shift-Tab go by groups",
       kDate,
       march5,
       false,
       kNone,
       {key::kTab, key::kTab, "92", key::kShiftTab, key::kShiftTab, "04", key::kEnter},
       day(1992, 4, 5),
       " 4/05/92",
       0},
      {"Tab in the last group beeps",
       kDate,
       march5,
       false,
       kNone,
       {key::kTab, key::kTab, key::kTab, key::kEnter},
       march5,
       " 3/05/91",
       1},
      {"a length typed 1:30", kLength, 0, false, kNone, {"1:30", key::kEnter}, 130, " 1:30", 0},
      {"a length typed from the right", kLength, 0, true, kNone, {"130", key::kEnter}, 130, " 1:30", 0},
  };
  for (const PictureCase& c : cases) {
    Harness h;
    // A Real takes whole numbers, dates and decimals alike, so one variable type serves all the
    // pictures in the table.
    values::Real var;
    var.set(c.initial);
    OneField one(h);
    std::optional<int> field = one.run(
        Entry{.row = 2, .col = 2, .var = var, .picture = c.picture, .colour = 0x1F, .options = c.options},
        c.keys, c.insert);
    EXPECT_EQ(field, c.field) << c.what;
    // Compares with a small tolerance, because a value such as 123.45 has no exact binary form.
    // The whole numbers and day numbers are not affected by it.
    EXPECT_DOUBLE_EQ(var.get(), c.value) << c.what;
    if (c.shown) {
      // Reads exactly as many cells as the picture is wide, so blanks in front and literals such
      // as / and : must match too.
      EXPECT_EQ(h.text(2, 2, c.picture->width()), c.shown) << c.what;
    }
    EXPECT_EQ(h.console.beeps(), c.beeps) << c.what;
  }
}

// Only the ten digits are typed. The cursor passes over the two brackets, the blank and the hyphen
// by itself, and these four literals bring the shown text to 14 cells.
TEST(PictureEditorTest, TheTenDigitsOfAPhoneNumberTypedInOrder) {
  Harness h;
  values::Real phone;
  OneField one(h);
  EXPECT_EQ(one.run(Entry{.row = 2,
                          .col = 2,
                          .var = phone,
                          .picture = &values::kPhonePicture,
                          .options = {.left_justify = true, .numeric_keypad = true}},
                    {"2125551234", key::kEnter}),
            2);
  EXPECT_DOUBLE_EQ(phone.get(), 2125551234.0);
  EXPECT_EQ(h.text(2, 2, 14), "(212) 555-1234");
}

// The script has no completing key, so the checks see the field in the middle of editing: the
// selected colour, the cursor, and 7 with blanks rather than zeros in front of it.
TEST(PictureEditorTest, WhileEditingLeadingZerosBeforeTheCursorAreBlank) {
  Harness h;
  values::Long var;
  OneField one(h);
  one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kCartNumberPicture, .selected = 0x71},
          {"7"}, true);
  EXPECT_EQ(h.text(2, 2, 3), "  7");
  EXPECT_EQ(h.attr(2, 2), 0x71);
  // The field starts in column 2 and is three digits wide, so its last digit is in column 2 + 2 =
  // 4. Typing from the right keeps the cursor there.
  EXPECT_EQ(h.console.cursor().col, 4);  // on the last digit
  EXPECT_EQ(h.console.cursor().shape, platform::CursorShape::kHalfBlock);
}

// An end key finishes the field, and the result is still 2, but it does not store the value. The
// new date stays in the cells until update_fields() takes it over.
TEST(PictureEditorTest, AnEndKeyKeepsTheTypedValueOnTheScreenOnly) {
  Harness h;
  values::Long var;
  values::assign(var, Value(values::day_number(1, 2, 1991)));
  OneField one(h);
  // The end keys must be set before run(), because the queued Ctrl-Enter is read during that call.
  h.ui.set_end_keys({key::kCtrlEnter});
  EXPECT_EQ(one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kDatePicture},
                    {"3/5/91", key::kCtrlEnter}),
            2);
  EXPECT_EQ(h.text(2, 2, 8), " 3/05/91");
  EXPECT_EQ(values::value_of(var).as_long(), values::day_number(1, 2, 1991));
  // The variable still holds 1/2/91 before this call and holds 3/5/91 after it, taken from what
  // the field shows.
  h.ui.update_fields(2);
  EXPECT_EQ(values::value_of(var).as_long(), values::day_number(3, 5, 1991));
}

// The thirty characters of the variable fill three lines of ten, so line r and column c, counted
// from 1, is character 10 * (r - 1) + c. Enter and Down complete the area only on the first column
// of the last line, which is why many scripts walk there at the end.
TEST(TextAreaTest, KeysOfATextArea) {
  struct Case {
    const char* what;
    const char* initial;
    EntryOptions options;
    Keys keys;
    // The variable after the run, trailing blanks dropped. Text typed into an area that has not
    // completed is not in it yet: the last row types Z, ends without completing, and still expects
    // an empty value.
    const char* value;
    int beeps;
    std::optional<int> field = 2;
  };
  const EntryOptions kNone{};
  // Three lines of ten cells.
  const Case cases[] = {
      {"Enter on the first column of the last line completes",
       "",
       kNone,
       {key::kEnter, key::kEnter, key::kEnter},
       "",
       0},
      {"Down on the first column of the last line completes",
       "",
       kNone,
       {key::kDown, key::kDown, key::kDown},
       "",
       0},
      {"Down on the last line elsewhere beeps and goes to column 1",
       "",
       kNone,
       {key::kDown, key::kDown, key::kRight, key::kDown, "X", key::kLeft, key::kDown},
       "                    X",
       1},
      {"Enter on the last line elsewhere goes to column 1",
       "",
       kNone,
       {key::kEnter, key::kEnter, key::kRight, key::kEnter, "Y", key::kEnter, key::kEnter},
       "                    Y",
       0},
      {"Up on the first line beeps", "", kNone, {key::kUp, key::kDown, key::kDown, key::kDown}, "", 1},
      {"typing runs on over the line end",
       "",
       kNone,
       {"ABCDEFGHIJKL", key::kEnter, key::kEnter},
       "ABCDEFGHIJKL",
       0},
      {"Left at the first cell beeps", "", kNone, {key::kLeft, key::kDown, key::kDown, key::kDown}, "", 1},
      {"Right past the last cell beeps",
       "",
       kNone,
       {key::kCtrlPgDn, key::kEnd, key::kRight, key::kHome, key::kDown},
       "",
       1},
      {"a character typed into the last cell is stored with a beep, as Right there beeps",
       "",
       kNone,
       {key::kCtrlPgDn, key::kEnd, "Z", "Y", key::kHome, key::kDown},
       "                             Y",
       2},
      {"with auto-advance a character typed into the last cell completes",
       "",
       {.auto_advance = true},
       {key::kCtrlPgDn, key::kEnd, "Z"},
       "                             Z",
       0},
      {"Shift-keypad + copies the character above",
       "AB",
       kNone,
       {key::kDown, key::kRight, key::kShiftKeypadPlus, key::kDown, key::kHome, key::kDown},
       "AB         B",
       0},
      {"Ctrl-End blanks to the end of the line",
       "ABCDEFGHIJKL",
       kNone,
       {key::kRight, key::kCtrlEnd, key::kDown, key::kDown, key::kHome, key::kDown},
       "A         KL",
       0},
      {"Del removes the cell, the rest moving back",
       "ABCDEFGHIJKL",
       kNone,
       {key::kDel, key::kCtrlPgDn, key::kHome, key::kDown},
       "BCDEFGHIJKL",
       0},
      {"Tab goes by tens of columns",
       "",
       kNone,
       {key::kTab, "X", key::kDown, key::kHome, key::kDown},
       "          X",
       0},
      {"upper case", "", {.upper_case = true}, {"ab", key::kEnter, key::kEnter, key::kEnter}, "AB", 0},
      {"without left-justify words are cut at the line end",
       "",
       kNone,
       {"HELLO WORLD", key::kDown, key::kHome, key::kDown},
       "HELLO WORLD",
       0},
      {"word wrap moves the cut word to the next line",
       "",
       {.left_justify = true},
       {"HELLO WORLD", key::kDown, key::kHome, key::kDown},
       "HELLO     WORLD",
       0},
      {"a word that fills the line is left as it is",
       "",
       {.left_justify = true},
       {"ABCDEFGHIJKL", key::kDown, key::kHome, key::kDown},
       "ABCDEFGHIJKL",
       0},
      {"Esc restores the text and stays; a second Esc leaves",
       "OLD",
       kNone,
       {"NEW", key::kEsc, key::kEsc},
       "OLD",
       0,
       1},
      {"required: all blanks are refused",
       "",
       {.required = true},
       {key::kEnter, key::kEnter, key::kEnter, "Z", key::kEnter},
       "",
       0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    Harness h;
    values::String<30> var;
    var.assign(c.initial);
    OneField one(h);
    // The insert argument is left out, so every case here types in overwrite mode. The table in
    // the next test covers insert mode.
    std::optional<int> field = one.run(
        TextArea{.row = 2, .col = 2, .rows = 3, .cols = 10, .var = var, .colour = 0x1F, .options = c.options},
        c.keys);
    EXPECT_EQ(field, c.field) << c.what;
    EXPECT_EQ(var.clipped(), c.value) << c.what;
    EXPECT_EQ(h.console.beeps(), c.beeps) << c.what;
  }
}

// Ctrl-PgDn keeps the column, so Ctrl-Home has to follow it before Down can complete the area.
// With that ending each script returns 2, and so does the end key row, so the rows need no field
// of their own.
TEST(TextAreaTest, MovementAndEditingKeysOfATextArea) {
  struct Case {
    const char* what;
    const char* initial;
    bool insert;
    Keys keys;  // each case ends with Ctrl-PgDn, Ctrl-Home, Down: the last line's first cell, which completes
    const char* value;
    int beeps;
    int end_key = 0;  // an end key set for the field
  };
  // Exactly thirty characters, one for each cell. The last cell is therefore taken, and anything
  // that would push the text on has to beep and change nothing.
  const char* kFull = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // Three lines of ten cells, all shown.
  const Case cases[] = {
      {"PgDn goes down by the lines shown, keeping the column",
       "",
       false,
       {key::kRight, key::kRight, key::kPgDn, "X", key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "                      X",
       0},
      {"PgDn on the last line beeps; PgUp goes up by the lines shown",
       "",
       false,
       {key::kCtrlPgDn, key::kPgDn, key::kRight, key::kPgUp, "X", key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       " X",
       1},
      {"PgUp on the first line beeps",
       "",
       false,
       {key::kPgUp, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "",
       1},
      {"Ctrl-PgUp goes to the first line in the same column",
       "",
       false,
       {key::kCtrlPgDn, key::kRight, key::kRight, key::kRight, key::kCtrlPgUp, "X", key::kCtrlPgDn,
        key::kCtrlHome, key::kDown},
       "   X",
       0},
      {"Ctrl-Home goes to the start of the line",
       "",
       false,
       {key::kDown, key::kRight, key::kRight, key::kCtrlHome, "X", key::kCtrlPgDn, key::kCtrlHome,
        key::kDown},
       "          X",
       0},
      {"Ctrl-Right goes to the next word, Ctrl-Left to the start of this word and then of the one before",
       "ONE TWO THREE",
       false,
       {key::kCtrlRight, key::kCtrlRight, "X", key::kCtrlLeft, key::kCtrlLeft, "Y", key::kCtrlPgDn,
        key::kCtrlHome, key::kDown},
       "ONE YWO XHREE",
       0},
      {"Ctrl-Left on the first cell and Ctrl-Right after the last word beep",
       "AB",
       false,
       {key::kCtrlLeft, key::kCtrlRight, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "AB",
       2},
      {"Shift-Tab goes back to the tab stop, from a line start to the line before",
       "",
       false,
       {key::kDown, key::kRight, key::kRight, key::kShiftTab, "X", key::kShiftTab, key::kShiftTab, "Y",
        key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "Y         X",
       0},
      {"Shift-Tab on the first cell beeps",
       "",
       false,
       {key::kShiftTab, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "",
       1},
      {"Tab on the last line beeps",
       "",
       false,
       {key::kCtrlPgDn, key::kTab, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "",
       1},
      {"Backspace in overwrite mode blanks the cell before",
       "ABC",
       false,
       {key::kRight, key::kRight, key::kBackspace, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "A C",
       0},
      {"Backspace in insert mode removes it, the rest moving back",
       "ABC",
       true,
       {key::kRight, key::kRight, key::kBackspace, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "AC",
       0},
      {"Backspace on the first cell beeps",
       "ABC",
       false,
       {key::kBackspace, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "ABC",
       1},
      {"insert mode moves the rest on",
       "BC",
       true,
       {"A", key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "ABC",
       0},
      {"insert mode with the last cell taken beeps",
       kFull,
       true,
       {"X", key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       kFull,
       1},
      {"Ins toggles insert mode",
       "BC",
       false,
       {key::kIns, "A", key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "ABC",
       0},
      {"Keypad-* opens a blank at the cursor",
       "ABC",
       false,
       {key::kRight, key::kKeypadStar, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       "A BC",
       0},
      {"Keypad-* with the last cell taken beeps",
       kFull,
       false,
       {key::kKeypadStar, key::kCtrlPgDn, key::kCtrlHome, key::kDown},
       kFull,
       1},
      {"Ctrl-\\ switches the case of the letter and moves on",
       "abC",
       false,
       {key::kCtrlBackslash, key::kCtrlBackslash, key::kCtrlBackslash, key::kCtrlPgDn, key::kCtrlHome,
        key::kDown},
       "ABc",
       0},
      {"an end key leaves the variable as it was", "OLD", false, {"NEW", key::kF10}, "OLD", 0, key::kF10},
  };
  for (const Case& c : cases) {
    Harness h;
    values::String<30> var;
    var.assign(c.initial);
    OneField one(h);
    // Zero stands for no end key. Otherwise the key must be set before the run that reads it; F10
    // then completes the area from wherever the cursor is.
    if (c.end_key != 0) h.ui.set_end_keys({c.end_key});
    std::optional<int> field = one.run(
        TextArea{.row = 2, .col = 2, .rows = 3, .cols = 10, .var = var, .colour = 0x1F}, c.keys, c.insert);
    EXPECT_EQ(field, 2) << c.what;
    EXPECT_EQ(var.clipped(), c.value) << c.what;
    EXPECT_EQ(h.console.beeps(), c.beeps) << c.what;
  }
}

// The counterpart for text areas of the picture test with an end key: NEW is on the screen while
// the variable keeps OLD, until update_fields() stores it.
TEST(TextAreaTest, AnEndKeyKeepsTheTextOnTheScreenOnly) {
  Harness h;
  values::String<30> var;
  var.assign("OLD");
  OneField one(h);
  h.ui.set_end_keys({key::kCtrlEnter});
  EXPECT_EQ(
      one.run(TextArea{.row = 2, .col = 2, .rows = 3, .cols = 10, .var = var}, {"NEW", key::kCtrlEnter}), 2);
  EXPECT_EQ(h.text(2, 2, 10), "NEW       ");
  EXPECT_EQ(var.clipped(), "OLD");
  h.ui.update_fields(2);
  EXPECT_EQ(var.clipped(), "NEW");
}

// Word wrap follows every key but Del, so a Del that leaves a word cut at the line end moves it only with the
// next key.
TEST(TextAreaTest, DelLeavesTheWordsWhereTheyAreUntilTheNextKey) {
  Harness h;
  values::String<30> var;
  var.assign("ABCDEFGH JKLM");
  OneField one(h);
  // Refers to var and serves both runs. The first run never completes, so var still holds the
  // initial text when the second one starts.
  const TextArea area{
      .row = 2, .col = 2, .rows = 3, .cols = 10, .var = var, .options = {.left_justify = true}};
  one.run(area, {key::kDel});
  EXPECT_EQ(h.text(2, 2, 10), "BCDEFGH JK");
  EXPECT_EQ(h.text(3, 2, 10), "LM        ");

  Harness next;
  OneField again(next);
  again.run(area, {key::kDel, key::kRight});
  EXPECT_EQ(next.text(2, 2, 10), "BCDEFGH   ");
  EXPECT_EQ(next.text(3, 2, 10), "JKLM      ");
}

// The text wraps while it is typed, before any key completes the area. After the D of WORLD the
// cursor has moved to the second line of the area, screen row 3, in column 2 + 5 = 7.
TEST(TextAreaTest, WordWrapShowsOnTheScreenAndTheCursorMovesWithTheWord) {
  Harness h;
  values::String<30> var;
  OneField one(h);
  one.run(TextArea{.row = 2, .col = 2, .rows = 3, .cols = 10, .var = var, .options = {.left_justify = true}},
          {"HELLO WORLD"});
  EXPECT_EQ(h.text(2, 2, 10), "HELLO     ");
  EXPECT_EQ(h.text(3, 2, 10), "WORLD     ");
  EXPECT_EQ(h.console.cursor().row, 3);
  EXPECT_EQ(h.console.cursor().col, 7);
}

TEST(TextAreaTest, AnAreaShorterThanItsTextScrolls) {
  Harness h;
  values::String<30> var;
  // Each part is padded to ten characters, so it fills one line of the text exactly.
  var.assign("LINE ONE  LINE TWO  LINE THREE");
  OneField one(h);
  // Two of the three lines fit. Ctrl-PgDn goes to the last one, so the area scrolls by one line
  // and shows the second and third.
  one.run(TextArea{.row = 2, .col = 2, .rows = 2, .cols = 10, .var = var}, {key::kCtrlPgDn});
  EXPECT_EQ(h.text(2, 2, 10), "LINE TWO  ");
  EXPECT_EQ(h.text(3, 2, 10), "LINE THREE");
}

TEST(PauseTest, APauseFieldShowsItsTextAndWaitsForOneKey) {
  // The letter is cast to int because all values of a braced list in a range-for must have the
  // same type. The keys cover completing forward with Enter or a letter and leaving backward with
  // Esc or Up.
  for (int k : {key::kEnter, static_cast<int>('x'), key::kEsc, key::kUp}) {
    Harness h;
    values::String<6> prompt;
    prompt.assign("Sure?");
    std::string seen;
    h.ui.set_default_help("PROBE");
    // The prompt is gone once the pause ends, so it has to be read while the field waits. F1 calls
    // the hook and does not count as the one key: last_key() gives k afterwards.
    h.ui.set_help_hook([&](std::string_view) { seen = h.text(2, 2, 6); });
    OneField one(h);
    std::optional<int> field =
        one.run(Pause{.row = 2, .col = 2, .var = prompt, .colour = 0x4F}, {key::kF1, k});
    EXPECT_EQ(seen, "Sure? ");
    bool backward = k == key::kEsc || k == key::kUp;
    EXPECT_EQ(field, backward ? 1 : 2) << k;  // backward: the control before it completes
    EXPECT_EQ(h.ui.last_key(), k);
    EXPECT_EQ(h.text(2, 2, 6), "      ");  // the cells under the text come back
  }
}

}  // namespace
}  // namespace quillard::screen

namespace quillard::screen {
namespace {

// The cases stand on the edges of the range: 41 is its first year and gives 1941, while 40 is its
// last and gives 2040. 05 lies between them and gives 2005.
TEST(PictureEditorTest, TwoDigitYearsAreTakenInTheHundredYearsAroundToday) {
  struct Case {
    const char* typed;
    double value;
  };
  // The fake clock stands in October 1991: two-digit years run from 1941 to 2040.
  const Case cases[] = {
      {"1/1/05", day(2005, 1, 1)}, {"12/31/41", day(1941, 12, 31)}, {"12/31/40", day(2040, 12, 31)}};
  for (const Case& c : cases) {
    Harness h;
    values::Long var;
    OneField one(h);
    EXPECT_EQ(one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kDatePicture},
                      {c.typed, key::kEnter}),
              2);
    EXPECT_EQ(values::value_of(var).as_long(), c.value) << c.typed;
  }
}

// 1925 lies outside the range for typed years, and the field shows only its last two digits.
// Reading them back would give 2025, so Enter without typing must leave the stored date as it was.
TEST(PictureEditorTest, ADateLeftUntouchedKeepsItsCentury) {
  Harness h;
  values::Long var;
  values::assign(var, Value(values::day_number(6, 1, 1925)));
  OneField one(h);
  EXPECT_EQ(one.run(Entry{.row = 2, .col = 2, .var = var, .picture = &values::kDatePicture}, {key::kEnter}),
            2);
  EXPECT_EQ(values::value_of(var).as_long(), values::day_number(6, 1, 1925));
}

}  // namespace
}  // namespace quillard::screen
