#pragma once

// The screen engine: open screens (windows saved and restored in stack order), numbered fields and the
// field-entry cycle, the keys that end field entry, pass-through, display and update of fields, the help key.
// One Ui per program, over the Display; every piece of interaction state lives here. Written in three files
// over the record of an open screen (screen/window_stack.h): window_stack.cpp, draw.cpp, field_entry.cpp.
//
//   const ScreenDef kForm{...};                 // screen/screen_def.h
//   OpenScreen form = ui.open(kForm);           // closed when `form` goes out of scope
//   for (;;) {
//     ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
//     int field = ui.field_entry();
//     if (ui.last_key() == key::kCtrlEsc) return;
//     switch (field) { ... }
//   }

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/error_codes.h"
#include "screen/display.h"
#include "screen/screen_def.h"

namespace quillard::screen {

// The run-time errors of the screen engine: "NO OPEN SCREEN" (field entry without an open screen) and
// "ASK/ACCEPT IN IDLE PROCEDURE" (field entry or a key wait inside the idle procedure).
using platform::kAskAcceptInIdleProcedure;
using platform::kNoOpenScreen;

// The name of the help window that means "no help".
inline constexpr std::string_view kNoHelpWindow = "RETURN";

class Ui;
class Editor;
struct EditContext;
namespace engine {
struct Window;  // an open screen's record (screen/window_stack.h)
}

// An opened screen. Destroying it (the procedure that opened it returns) closes the screen when it is still
// open: the screens opened after it, if any are left, are closed first, so windows are always restored in
// stack order.
class [[nodiscard]] OpenScreen {
 public:
  OpenScreen() = default;
  OpenScreen(OpenScreen&& other) noexcept;
  OpenScreen& operator=(OpenScreen&& other) noexcept;
  OpenScreen(const OpenScreen&) = delete;
  OpenScreen& operator=(const OpenScreen&) = delete;
  ~OpenScreen();

  // Closes the screen if it is the current screen (as Ui::close); otherwise nothing.
  void close();
  bool is_open() const;

 private:
  friend class Ui;
  OpenScreen(Ui* ui, std::uint64_t serial) : ui_(ui), serial_(serial) {}
  void release();

  Ui* ui_ = nullptr;
  std::uint64_t serial_ = 0;
};

// Which way an editor left its field.
enum class Direction { kForward, kBackward };

// A key as an editor sees it: `completes` when it completes the field as Enter would without the editor
// acting on it (an end key, or pass-through, which reads no key at all: then `pass` is set and `code` is 0).
struct FieldKey {
  int code = 0;
  bool completes = false;
  bool pass = false;
};

class Ui {
 public:
  explicit Ui(Display& display);
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  Display& display() { return display_; }

  // --- Screens ---

  // Draws the window and its elements and makes it the current screen: the next field is field 1, the
  // current field 0, the last key 0, and the screen's help window the current one. The definition must
  // outlive the screen (keep it next to the handle).
  OpenScreen open(const ScreenDef& def);
  OpenScreen open(const ScreenDef&& def) = delete;  // a temporary definition would not outlive its screen
  // If `def` is the current screen: restores the area under it and the cursor as it was when the screen
  // opened, and makes the previous screen current again (its colour and border set again); otherwise
  // nothing.
  void close(const ScreenDef& def);
  bool has_screen() const { return !screens_.empty(); }
  std::size_t open_screens() const { return screens_.size(); }

  // --- Field entry ---

  // Lets the user work on the fields until one is completed; returns the current field (the number of the
  // completed field; 0 for a screen without fields) with the last key set. A run-time error 58 without an
  // open screen, 62 inside the idle procedure.
  int field_entry();
  // Makes the field the next field; selecting the current field stops a running pass-through.
  void select(FieldRef field);
  void select(int field) { select(screen::field(field)); }
  // The following field entries complete every field from the next field on as if Enter had been typed,
  // without reading keys, until a field cannot be completed or the end of the field list; the last key is 0.
  void select_pass_through();
  // What Ctrl-Enter does on the forms: the values on the screen into their variables, the current field made
  // the next field, and a pass-through over it and every field after it (up to the field that writes).
  void pass_through_from_current();
  bool passing() const;
  // The current field: the field most recently completed (0 before the first, and without a screen).
  int current_field() const;
  int next_field() const;
  int field_count() const;
  // The key code of the last key read.
  int last_key() const { return last_key_; }
  // Waits for one key (the idle procedure runs, the help key shows help, the end keys are noted); sets and
  // returns the last key. A run-time error 62 inside the idle procedure.
  int wait_key();
  // The next key waiting in the keyboard buffer, without removing it; 0 when none is waiting.
  int peek_key() { return display_.peek_key(); }
  // The number of the item chosen in the last choice field or list, 0 when it was left without choosing.
  int selected_choice() const { return selected_choice_; }

  // --- The keys that end field entry: at most 16 entries, global, kept until emptied ---
  static constexpr std::size_t kMaxEndKeys = 16;
  void clear_end_keys() { end_keys_.clear(); }
  void add_end_key(int key) { add_end_keys(key, key); }
  void add_end_keys(int first, int last);
  // Empties the list and adds each key.
  void set_end_keys(std::initializer_list<int> keys);
  bool is_end_key(int key) const;

  // --- Display and update ---

  // Shows the variables of fields first ... last (both omitted: every field, and every display field and
  // string field bound to a variable; last omitted: field first only). A choice field redraws its items
  // with the one whose text equals its variable marked.
  void display_fields();
  void display_fields(int first) { display_fields(first, first); }
  void display_fields(int first, int last);
  // Copies what fields first ... last show into their variables (same defaults).
  void update_fields();
  void update_fields(int first) { update_fields(first, first); }
  void update_fields(int first, int last);
  // The element with this id (a display field or string field) shows its variable again.
  void display_element(int id);
  // Sets a string field's own value and shows it.
  void set_string(int id, std::string_view text);
  // A string field's own value.
  std::string string_value(int id) const;

  // --- Where fields are ---

  // The row, column, rows and columns of a field (of the copy its repeat group's index selects); without a
  // screen or such a field: those of the current area. A selection bar has its rows and width, an invisible
  // entry control 0 rows, another field 1 row and its display width.
  int field_row(std::optional<FieldRef> field = std::nullopt) const;
  int field_col(std::optional<FieldRef> field = std::nullopt) const;
  int field_rows(std::optional<FieldRef> field = std::nullopt) const;
  int field_cols(std::optional<FieldRef> field = std::nullopt) const;
  int field_row(int field) const { return field_row(screen::field(field)); }
  int field_col(int field) const { return field_col(screen::field(field)); }
  int field_rows(int field) const { return field_rows(screen::field(field)); }
  int field_cols(int field) const { return field_cols(screen::field(field)); }
  // The rows and columns of a screen and of a variable (1 row, its length).
  static int screen_rows(const ScreenDef& def) { return def.rows; }
  static int screen_cols(const ScreenDef& def) { return def.cols; }
  static int variable_rows(values::VarRef) { return 1; }
  static int variable_cols(values::VarRef var);

  // --- The editing mode: insert or overwrite (overwrite at start), toggled by Ins ---
  bool insert_mode() const { return insert_mode_; }
  void set_insert_mode(bool on) { insert_mode_ = on; }

  // --- Help ---

  // Called by the help key (F1, Shift-F1) with the current help window name (8 characters, upper case, padded
  // with blanks) while a key is awaited; the viewer places its window next to the display's current area.
  using HelpHook = std::function<void(std::string_view window)>;
  void set_help_hook(HelpHook hook) { help_hook_ = std::move(hook); }
  // The program-wide default help window (cut to 8 characters, upper-cased); empty for none.
  void set_default_help(std::string_view window);
  // The current help window: the field's (or choice item's), else the current screen's, else the default.
  // Empty when none is set; "RETURN" shows nothing.
  const std::string& current_help() const { return current_help_; }

  // --- Interaction state kept around a screen of the system's own (the stop screen, help) ---

  // The last key, the selected choice, the current help window and the display's current area.
  struct Kept {
    int last_key = 0;
    int selected_choice = 0;
    std::string help;
    Area area;
  };
  Kept keep() const { return {last_key_, selected_choice_, current_help_, display_.current_area()}; }
  void restore(const Kept& kept);

  // --- For the field editors ---

  // Reads a key for the field being edited (pass-through and the end keys act here first).
  FieldKey read_field_key();
  // The default beep, for every refused key.
  void beep() { display_.beep(); }
  // Stops a running pass-through (a field that cannot be completed).
  void stop_pass();
  void set_selected_choice(int choice) { selected_choice_ = choice; }
  // Makes the help window of the item or field being edited current (empty: the screen's, or the default).
  void set_field_help(std::string_view window);
  // Shows that a field cannot be completed: its cells blink in reverse for a moment and are drawn again.
  void flash(int row, int col, int width, int rows = 1);
  int flashes() const { return flashes_; }

 private:
  friend class OpenScreen;

  engine::Window* top();
  const engine::Window* top() const;
  engine::Window* find(std::uint64_t serial);
  void close_serial(std::uint64_t serial, bool down_to_it);
  void close_top();
  // The element of the field referred to on the current screen; none without a screen or such a field.
  std::optional<std::size_t> field_element(std::optional<FieldRef> ref) const;
  int read_key_with_help();
  Direction edit_field(engine::Window& w, int number);
  Direction run_editor(Editor& editor, EditContext& ctx);

  Display& display_;
  std::vector<std::unique_ptr<engine::Window>> screens_;
  std::uint64_t next_serial_ = 1;
  int last_key_ = 0;
  int selected_choice_ = 0;
  struct KeyRange {
    int first;
    int last;
  };
  std::vector<KeyRange> end_keys_;
  bool insert_mode_ = false;
  HelpHook help_hook_;
  std::string default_help_;
  std::string current_help_;
  int flashes_ = 0;
};

}  // namespace quillard::screen
