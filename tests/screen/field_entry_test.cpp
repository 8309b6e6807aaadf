/*
 * Drives the field-entry loop of a screen with scripted keys and checks what the program sees
 * afterwards. A typical test opens a ScreenDef, queues keys on the console and then calls
 * field_entry(), which returns the number of the field it completed; one call can visit several
 * fields when the user backs out. Text moves between the program variable, the screen's own copy
 * of the field and the cells on the display, and several tests pin down when it goes from one to
 * the next. The selected field and the last key carry over between calls, so the order of calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "values/types.h"

namespace quillard::screen {
namespace {

using testing::Harness;
using values::Value;
namespace key = platform::key;

constexpr const values::Picture* kText10 = &values::kStringPicture<10>;

// A small form in a window at row 5, column 10: field 1 an invisible entry control, fields 2-4 text entries
// at window rows 2-4, column 5 (screen rows 6-8, column 14), field 5 an invisible entry control.
struct Form {
  // The entries are bound to these members, not to their text at the time of def(), so a Form has
  // to outlive the definition and the open screen. The tests declare it before both for that
  // reason.
  values::String<10> a, b, c;
  // Set b_options and c_back before calling def(), which puts them into the entries for b and c.
  EntryOptions b_options{};
  std::optional<FieldRef> c_back{};

  // Window and field positions both count from 1, so a screen position is window + field - 1:
  // field 2 lies at row 5 + 2 - 1 = 6, column 10 + 5 - 1 = 14.
  ScreenDef def() {
    return ScreenDef{
        .rows = 8,
        .cols = 30,
        .row = 5,
        .col = 10,
        .colour = 0x1E,
        .elements = {
            Control{.row = 1, .col = 1},
            Entry{.row = 2, .col = 5, .var = a, .picture = kText10, .colour = 0x1F, .selected = 0x71},
            Entry{.row = 3,
                  .col = 5,
                  .var = b,
                  .picture = kText10,
                  .colour = 0x1F,
                  .selected = 0x71,
                  .options = b_options},
            Entry{.row = 4,
                  .col = 5,
                  .var = c,
                  .picture = kText10,
                  .colour = 0x1F,
                  .selected = 0x71,
                  .back = c_back},
            Control{.row = 5, .col = 1},
        }};
  }
};

// Fields count from 1, which leaves 0 free to mean that there is none. The unread Enter tells an
// immediate return from one that waited for a key.
TEST(FieldEntryTest, AScreenWithoutFieldsReturnsAtOnce) {
  Harness h;
  const ScreenDef kPlain{.rows = 3, .cols = 10, .row = 1, .col = 1, .elements = {Text{.text = "Hello"}}};
  OpenScreen s = h.ui.open(kPlain);
  h.console.key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 0);
  EXPECT_EQ(h.ui.current_field(), 0);
  EXPECT_FALSE(h.console.script_done());  // no key was read
}

TEST(FieldEntryTest, FieldsCompleteInOrderAndWrap) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  EXPECT_EQ(h.ui.current_field(), 0);
  EXPECT_EQ(h.ui.next_field(), 1);
  EXPECT_EQ(h.ui.field_entry(), 1);  // the control completes at once
  // A control takes up no columns, but it still becomes the current area, at the window's first
  // row and column.
  EXPECT_EQ(h.display.current_area(), (Area{5, 10, 1, 0}));
  h.console.type("ANN").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(h.ui.last_key(), key::kEnter);
  EXPECT_EQ(f.a.clipped(), "ANN");
  EXPECT_EQ(h.text(6, 14, 10), "ANN       ");
  EXPECT_EQ(h.attr(6, 14), 0x1F);  // drawn again in its own colour
  // Down completes field 3 just as Enter completes field 4. The third call needs no key because
  // field 5 is a control, and after it the order wraps round to field 1.
  h.console.key(key::kDown).key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 3);
  EXPECT_EQ(h.ui.field_entry(), 4);
  EXPECT_EQ(h.ui.field_entry(), 5);
  EXPECT_EQ(h.ui.next_field(), 1);
}

// With no earlier field to go back to, Esc is refused with a beep and the same call keeps editing,
// so the X and the Enter behind it still complete field 1.
TEST(FieldEntryTest, EscOnFieldOneWithNothingTypedBeepsAndStays) {
  Harness h;
  values::String<10> name;
  const ScreenDef kOne{.rows = 3,
                       .cols = 20,
                       .row = 1,
                       .col = 1,
                       .elements = {Entry{.row = 2, .col = 2, .var = name, .picture = kText10}, Control{}}};
  OpenScreen s = h.ui.open(kOne);
  h.console.key(key::kEsc).type("X").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.console.beeps(), 1);
  EXPECT_EQ(name.clipped(), "X");
}

// An end key returns from field_entry() with the typed text in the screen's copy and on the
// display only. The program decides whether to take it over, by calling update_fields() for that
// field.
TEST(FieldEntryTest, AnEndKeyInAModifiedFieldKeepsTheVariableUntilUpdate) {
  Harness h;
  Form f;
  f.a.assign("OLD");
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
  h.ui.select(2);
  h.console.type("NEW").key(key::kCtrlEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(h.ui.last_key(), key::kCtrlEnter);
  EXPECT_EQ(h.text(6, 14, 10), "NEW       ");
  EXPECT_EQ(f.a.clipped(), "OLD");
  h.ui.update_fields(2);
  EXPECT_EQ(f.a.clipped(), "NEW");
}

TEST(FieldEntryTest, EndKeysAreRangesAtMostSixteen) {
  Harness h;
  h.ui.add_end_keys(key::f(1), key::f(12));
  // The range F1 to F12 takes one entry, which leaves fifteen for letters. 'a' + 0 to 'a' + 14
  // fill them, and the additions after that are dropped without an error.
  for (int i = 0; i < 20; ++i)
    h.ui.add_end_key('a' + i);
  EXPECT_TRUE(h.ui.is_end_key(key::kF10));
  EXPECT_TRUE(h.ui.is_end_key('a'));
  EXPECT_TRUE(h.ui.is_end_key('a' + 14));  // the 16th entry
  EXPECT_FALSE(h.ui.is_end_key('a' + 15));
  h.ui.clear_end_keys();
  EXPECT_FALSE(h.ui.is_end_key(key::kF10));
}

// A pass completes field after field without reading the console and leaves the last key at 0, so
// a program can tell its fields from those the user completed.
TEST(FieldEntryTest, PassThroughStopsAtARequiredBlankField) {
  Harness h;
  Form f;
  f.b_options.required = true;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.console.key(key::kHome);  // any key: the last key must be reset by the pass
  h.ui.wait_key();
  h.ui.select_pass_through();
  EXPECT_EQ(h.ui.last_key(), 0);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.ui.field_entry(), 2);  // a completes as if Enter had been typed
  EXPECT_EQ(h.ui.last_key(), 0);
  // Home was the one key queued and wait_key() took it, so the two fields above were completed
  // without input.
  EXPECT_TRUE(h.console.script_done());
  // b is required and blank: it flashes, the pass stops and editing waits for the user.
  h.console.type("B").key(key::kEnter);
  // One call covers both the stop and the edit: b flashes once, the pass is switched off, and the
  // typed B and Enter complete the field in the normal way.
  EXPECT_EQ(h.ui.field_entry(), 3);
  EXPECT_EQ(h.ui.flashes(), 1);
  EXPECT_FALSE(h.ui.passing());
  EXPECT_EQ(h.ui.last_key(), key::kEnter);
  EXPECT_EQ(f.b.clipped(), "B");
}

// No keys are queued, so all five fields have to complete through the pass. It is already off when
// the last one returns and does not run on into a second round.
TEST(FieldEntryTest, PassThroughEndsAtTheEndOfTheFieldList) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.ui.select_pass_through();
  for (int field = 1; field <= 5; ++field)
    EXPECT_EQ(h.ui.field_entry(), field);
  EXPECT_FALSE(h.ui.passing());
  EXPECT_EQ(h.ui.next_field(), 1);
}

TEST(FieldEntryTest, SelectingTheCurrentFieldStopsAPass) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.ui.select_pass_through();
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.ui.field_entry(), 2);
  // The field just completed stays current until the next call, so an offset of 0 means field 2
  // again, not field 3. Selecting it both ends the pass and makes the next call edit it once more.
  h.ui.select(relative(0));
  EXPECT_FALSE(h.ui.passing());
  h.console.type("AGAIN").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(f.a.clipped(), "AGAIN");
}

TEST(FieldEntryTest, BackwardGoesToTheLastEditedFieldOrTheBackField) {
  Harness h;
  Form f;
  f.c_back = field(2);
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  EXPECT_EQ(h.ui.field_entry(), 1);
  // a, then b, then Up on c: its back-field is a (field 2), not b.
  h.console.type("A").key(key::kEnter).type("B").key(key::kEnter).key(key::kUp).type("Z").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(h.ui.field_entry(), 3);
  // This call starts on field 4 and returns 2: Up moves to a within the call, and Z and Enter
  // complete a there. The result names the field that was completed, not the one where editing
  // began.
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(f.a.clipped(), "Z");
  // Esc on b leads back to a; Esc on a (nothing typed) to the control, which never counts as edited.
  h.console.key(key::kEsc).key(key::kEsc);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.ui.last_key(), key::kEsc);
  // Both Esc keys found a field to go to, so neither was refused. The returned 1 together with Esc
  // as last key shows the program that the user backed out of the entries.
  EXPECT_EQ(h.console.beeps(), 0);
}

// Having been edited once is not enough to be gone back to. Fields 2 and 3 are completed first,
// but after the return to field 1 the jump to field 4 passes over them.
TEST(FieldEntryTest, FieldsSkippedBySelectAreNotGoneBackTo) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  EXPECT_EQ(h.ui.field_entry(), 1);
  h.console.key(key::kEnter).key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(h.ui.field_entry(), 3);
  // From field 1 straight to field 4: a and b are skipped, so Esc on c goes to the control.
  h.ui.select(1);
  EXPECT_EQ(h.ui.field_entry(), 1);
  h.ui.select(4);
  h.console.key(key::kEsc);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.ui.last_key(), key::kEsc);
}

// display_fields() takes the variables into the screen's copies and draws them, and
// update_fields() goes the other way. With two numbers it covers the fields between them, both
// included.
TEST(FieldEntryTest, DisplayAndUpdateFields) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  f.a.assign("ONE");
  f.b.assign("TWO");
  f.c.assign("THREE");
  h.ui.display_fields(2);  // field 2 only
  EXPECT_EQ(h.text(6, 14, 3), "ONE");
  EXPECT_EQ(h.text(7, 14, 3), "   ");
  h.ui.display_fields(4, 3);  // bounds in either order
  EXPECT_EQ(h.text(7, 14, 3), "TWO");
  EXPECT_EQ(h.text(8, 14, 5), "THREE");
  // The screen still holds ONE from the display above, so the update overwrites this X. A variable
  // changed by the program has to be displayed again before an update, or the change is lost.
  f.a.assign("X");
  h.ui.update_fields();  // the screen's copies go back into the variables
  EXPECT_EQ(f.a.clipped(), "ONE");
}

TEST(FieldEntryTest, FieldPlaceAndSize) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  // With the whole screen as current area the answer is its first row; nothing of the form is
  // looked up, as it is not open yet.
  EXPECT_EQ(h.ui.field_row(field(2)), 1);  // no screen: the current area
  OpenScreen s = h.ui.open(def);
  EXPECT_EQ(h.ui.field_row(field(3)), 7);
  EXPECT_EQ(h.ui.field_col(field(3)), 14);
  EXPECT_EQ(h.ui.field_rows(field(3)), 1);
  EXPECT_EQ(h.ui.field_cols(field(3)), 10);
  EXPECT_EQ(h.ui.field_rows(field(1)), 0);
  EXPECT_EQ(Ui::screen_rows(def), 8);
  EXPECT_EQ(Ui::variable_cols(f.a), 10);
  // The form has five fields. A number beyond them gives the size of the current area and raises
  // no error.
  EXPECT_EQ(h.ui.field_cols(field(9)), h.display.current_area().cols);
}

// The area outlasts the call: after field 3 is completed it still describes that field, one row by
// the ten columns of its picture.
TEST(FieldEntryTest, TheCurrentAreaIsTheFieldBeingEdited) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.ui.select(3);
  h.console.key(key::kEnter);
  h.ui.field_entry();
  EXPECT_EQ(h.display.current_area(), (Area{7, 14, 1, 10}));
}

TEST(FieldEntryTest, FieldEntryWithoutAScreenIsRunTimeError58) {
  Harness h;
  EXPECT_EQ(testing::run_time_error_of([&] { h.ui.field_entry(); }), kNoOpenScreen);
}

// The idle procedure runs while field_entry() waits for a key, so its own call would be nested in
// the waiting one. That inner call fails with the error, and the outer call still completes on
// Enter.
TEST(FieldEntryTest, FieldEntryInTheIdleProcedureIsRunTimeError62) {
  Harness h;
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  std::optional<int> code;
  h.display.set_idle([&] { code = testing::run_time_error_of([&] { h.ui.field_entry(); }); }, 0);
  // The pause gives the idle procedure time to run before Enter arrives. If it never ran, code
  // would stay empty and the comparison at the end would fail.
  h.console.pause(10).key(key::kEnter);
  h.ui.select(2);
  h.ui.field_entry();
  EXPECT_EQ(code, kAskAcceptInIdleProcedure);
}

// A field's own help name comes before the screen's, which serves field 1 here. Names reach the
// hook in upper case and padded to eight characters, so "updann" arrives as "UPDANN  ".
TEST(FieldEntryTest, TheHelpKeyShowsTheCurrentHelpWindow) {
  Harness h;
  values::String<10> a, b;
  const ScreenDef kHelped{
      .rows = 5,
      .cols = 30,
      .row = 1,
      .col = 1,
      .help = "updann",
      .elements = {Entry{.row = 2, .col = 2, .var = a, .picture = kText10},
                   Entry{.row = 3, .col = 2, .var = b, .picture = kText10, .help = "NAME"},
                   Entry{.row = 4, .col = 2, .var = b, .picture = kText10, .help = "RETURN"}}};
  std::vector<std::string> shown;
  h.ui.set_help_hook([&](std::string_view name) { shown.emplace_back(name); });
  OpenScreen s = h.ui.open(kHelped);
  h.console.key(key::kF1).key(key::kEnter).key(key::kShiftF1).key(key::kEnter).key(key::kF1).key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.ui.last_key(), key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(h.ui.field_entry(), 3);  // "RETURN": the help key shows nothing
  EXPECT_EQ(shown, (std::vector<std::string>{"UPDANN  ", "NAME    "}));
}

// The help key is an ordinary key as long as no help name applies to the field, and so it can
// serve as an end key.
TEST(FieldEntryTest, F1WithoutAHelpWindowIsReturnedAsAKey) {
  Harness h;
  bool called = false;
  h.ui.set_help_hook([&](std::string_view) { called = true; });
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.ui.set_end_keys({key::kF1});
  h.ui.select(2);
  h.console.key(key::kF1);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(h.ui.last_key(), 2049);
  EXPECT_FALSE(called);
  // With a program-wide default help window the key shows it instead.
  h.ui.set_default_help("main");
  // F1 is still an end key here, but with a help window to show it no longer ends the entry. Enter
  // is needed to complete field 3.
  h.console.key(key::kF1).key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 3);
  EXPECT_TRUE(called);
}

// Ctrl-Break neither completes the field nor adds to its text: the A typed before it and the B
// typed after it end up side by side.
TEST(FieldEntryTest, CtrlBreakDuringFieldEntryRunsTheBreakHandlerAndEditingGoesOn) {
  Harness h;
  int breaks = 0;
  h.display.set_break_handler([&] { ++breaks; });
  Form f;
  const ScreenDef def = f.def();
  OpenScreen s = h.ui.open(def);
  h.ui.select(2);
  h.console.type("A").ctrl_break().type("B").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 2);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(f.a.clipped(), "AB");
}

}  // namespace
}  // namespace quillard::screen

namespace quillard::screen {
namespace {

// A single entry and a single variable serve three copies, and index tells which copy they stand
// for. Each copy lies row_step rows below the one before, at rows 2, 4 and 6.
TEST(FieldEntryTest, EntryFieldsOfARepeatGroupAreEditedCopyByCopy) {
  Harness h;
  values::Short index;
  values::String<4> cell;
  values::assign(index, Value(1));
  const ScreenDef kGrid{
      .rows = 10,
      .cols = 20,
      .row = 1,
      .col = 1,
      .elements = {Repeat{.down = 3, .row_step = 2, .index = index, .members = 1},
                   Entry{.row = 2, .col = 2, .var = cell, .picture = &values::kStringPicture<4>}, Control{}}};
  OpenScreen s = h.ui.open(kGrid);
  h.console.type("A").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 1);
  // The index has already moved on when field_entry() returns, while the result is still the field
  // number 1. The number alone does not tell which copy was completed.
  EXPECT_EQ(values::value_of(index).as_long(), 2);  // on to the next copy
  EXPECT_EQ(h.ui.next_field(), 1);
  // Copy 2 lies at row 2 + (2 - 1) * 2 = 4.
  EXPECT_EQ(h.ui.field_row(1), 4);
  h.console.type("B").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(h.text(2, 2, 1), "A");
  EXPECT_EQ(h.text(4, 2, 1), "B");
  // Backing out of the first field of a copy goes to the copy before.
  h.console.key(key::kUp).key(key::kEnter);
  // Editing was to start on copy 3; Up leads to copy 2 and Enter completes it. The index is
  // therefore 3 again afterwards, and cell holds the B of copy 2.
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(values::value_of(index).as_long(), 3);
  EXPECT_EQ(cell.clipped(), "B");
  h.console.key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 1);  // the last copy: on to the next field
  EXPECT_EQ(h.ui.next_field(), 2);
}

}  // namespace
}  // namespace quillard::screen

namespace quillard::screen {
namespace {

// The hook opens a second screen in the middle of an edit. Once it has closed, the half-typed
// text, the typing position and the current area must be those of the field again, also when help
// is called twice.
TEST(FieldEntryTest, AScreenOpenedByTheHelpKeyLeavesTheFieldAsItWas) {
  Harness h;
  values::String<10> a;
  const ScreenDef kHelpBox{.rows = 3, .cols = 40, .row = 9, .col = 20, .colour = 0x4F};
  const ScreenDef kForm{
      .rows = 5,
      .cols = 30,
      .row = 1,
      .col = 1,
      .help = "FORM",
      .elements = {Entry{.row = 2, .col = 2, .var = a, .picture = kText10, .help = "NAME"}}};
  std::vector<std::string> asked;
  h.ui.set_help_hook([&](std::string_view name) {
    asked.emplace_back(name);
    // The handle has to live until the key is read, since the box belongs to the screen for as
    // long as box is in scope.
    OpenScreen box = h.ui.open(kHelpBox);
    h.ui.wait_key();
  });
  OpenScreen s = h.ui.open(kForm);
  // The two Esc keys are read by wait_key() inside the hook. If one reached the field, it would
  // act as a step back and ABC would not be completed.
  h.console.type("AB").key(key::kF1).key(key::kEsc).key(key::kF1).key(key::kEsc).type("C").key(key::kEnter);
  EXPECT_EQ(h.ui.field_entry(), 1);
  EXPECT_EQ(asked, (std::vector<std::string>{"NAME    ", "NAME    "}));
  EXPECT_EQ(a.clipped(), "ABC");
  EXPECT_EQ(h.ui.last_key(), key::kEnter);
  EXPECT_EQ(h.display.current_area(), (Area{2, 2, 1, 10}));
}

}  // namespace
}  // namespace quillard::screen
