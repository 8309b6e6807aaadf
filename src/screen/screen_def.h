#pragma once

// Screen declarations: read-only data that a procedure writes down once and the screen engine (screen/ui.h)
// interprets. A declaration binds its fields to variables through values::VarRef (a record field, a shared
// value, the procedure's own working data), so it is usually built at the top of the procedure, next to the
// variables it names, and kept const for the whole call:
//
//   const ScreenDef kForm{
//       .rows = 7, .cols = 42, .row = 10, .col = 21, .colour = kColours.window, .help = "UPDANN",
//       .elements = {
//           Text{.row = 2, .col = 12, .text = "Maintain CopyWriters"},
//           StringField{.row = 3, .col = 6, .width = 30, .style = {.bright = true}, .id = kMessage},
//           Control{.row = 3, .col = 36},                                          // field 1
//           Entry{.row = 5, .col = 17, .var = WRI.WRITER, .picture = &kStringPicture<20>,
//                 .colour = kColours.name, .selected = kColours.edited,
//                 .options = {.required = true, .upper_case = true, .left_justify = true}},  // field 2
//       }};
//
// Rows and columns of elements are 1-based inside the window. Elements are drawn in declaration order. The
// entry fields, invisible entry controls, choice fields, selection bars, pause fields and text areas are the
// screen's fields, numbered 1, 2, 3 ... in declaration order. The colours are the screen's table of roles
// (kColours above), each written make_attr(colour::kWhite, colour::kMagenta) or an attr:: name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/colour.h"
#include "values/picture.h"
#include "values/variable.h"

namespace quillard::screen {

// A colour of a declaration: an attribute byte, or nothing (the default), which inherits: for a window the
// colour of the previous screen, for an element the colour beneath it (the window colour, or for a window
// that draws over and inherits its colour, the colour already on the screen).
struct Colour {
  constexpr Colour() = default;
  constexpr Colour(int attribute) : attr(static_cast<std::uint8_t>(attribute)), given(true) {}

  std::uint8_t attr = 0;
  bool given = false;
};

// The colour options applied after the colour is found: blink sets bit 7, bright sets bit 3, reverse
// exchanges foreground and background.
struct Style {
  bool blink = false;
  bool bright = false;
  bool reverse = false;
};

// A field number, absolute (field(3)) or relative to the current field (relative(-1): the field before it;
// relative(0): the current field).
struct FieldRef {
  int number = 0;
  bool relative = false;
};
constexpr FieldRef field(int number) {
  return {number, false};
}
constexpr FieldRef relative(int offset) {
  return {offset, true};
}

// A window position: a constant, a variable read when the screen opens (bound(var)), or not given.
struct Coordinate {
  enum class Kind : std::uint8_t { kNone, kConstant, kVariable };
  constexpr Coordinate() = default;
  constexpr Coordinate(int value) : kind(Kind::kConstant), constant(value) {}

  Kind kind = Kind::kNone;
  int constant = 0;
  values::VarRef var{};
};
inline Coordinate bound(values::VarRef var) {
  Coordinate c{};
  c.kind = Coordinate::Kind::kVariable;
  c.var = var;
  return c;
}

// Entry options of entry fields and text areas.
struct EntryOptions {
  bool required = false;        // not completed while blank (text) or zero (number): the field flashes
  bool upper_case = false;      // letters typed in upper case; the value is upper-cased when editing starts
  bool left_justify = false;    // leading blanks removed when completed; word wrap in a text area
  bool auto_advance = false;    // typing into the last position (and Right or Tab past it) completes
  bool numeric_keypad = false;  // Num Lock on while edited (a terminal's keypad sends digits anyway)
  bool insert_mode = false;     // the editing mode is insert while edited, restored afterwards
  bool overwrite_mode = false;  // the editing mode is overwrite while edited, restored afterwards
};

// --- The elements ---

// A literal text, drawn once when the screen opens. A byte 0xFF followed by a character and a count stands
// for that character repeated count times; a character 0 is transparent (the cell is left as it is). With a
// width the expanded text runs on over the following rows, `width` characters a row (a frame is one text).
struct Text {
  int row = 1;
  int col = 1;
  std::string text{};
  int width = 0;
  Colour colour{};
  Style style{};
};

// A rectangle set to its colour: blanked, or with keep_characters only recoloured (a drop shadow).
struct Paint {
  int row = 1;
  int col = 1;
  int rows = 1;
  int cols = 1;
  Colour colour{};
  Style style{};
  bool keep_characters = false;
};

// Places the `members` elements that follow it `down` rows down and `across` columns across, `row_step` rows
// and `col_step` columns apart. Copy k (1 ... down x across) lies row_step x ((k - 1) mod down) rows below
// and col_step x ((k - 1) div down) columns right of the member's declared position. The index variable
// selects the copy that display, update, field row and column, and field entry work on.
struct Repeat {
  int down = 1;
  int across = 1;
  int row_step = 1;
  int col_step = 0;
  values::VarRef index{};
  int members = 0;
};

// A display field whose own value is a string of `width` characters: the procedure sets it
// (Ui::set_string) and it shows its value. With a variable, display shows that variable in it.
struct StringField {
  int row = 1;
  int col = 1;
  int width = 1;
  Colour colour{};
  Style style{};
  values::VarRef var{};
  int id = 0;
};

// A display field showing its variable through a picture (without one: the value's plain text).
struct DisplayField {
  int row = 1;
  int col = 1;
  values::VarRef var{};
  const values::Picture* picture = nullptr;
  Colour colour{};
  Style style{};
  int id = 0;
};

// An entry field: a text entry field for a string picture (the variable may be longer than the picture's
// width, and then scrolls), a picture entry field for a numeric, date, time or pattern picture.
struct Entry {
  int row = 1;
  int col = 1;
  values::VarRef var{};
  const values::Picture* picture = nullptr;
  Colour colour{};
  Colour selected{};              // the colour while edited; not given: the field colour
  bool selected_reverse = false;  // the colour while edited is the reverse of the field colour
  Style style{};
  std::string_view help{};  // help window name; empty: the screen's
  EntryOptions options{};
  std::optional<FieldRef> back{};  // where Esc and Up lead instead of the previous field
  int id = 0;
};

// An invisible entry control: a numbered field without picture or variable that completes at once.
struct Control {
  int row = 1;
  int col = 1;
  std::optional<FieldRef> back{};
  int id = 0;
};

// A choice field: its own area (the menu line) shows the highlighted item's message or text while it is
// edited; the items are the Item elements that follow it.
struct Choice {
  int row = 1;
  int col = 1;
  values::VarRef var{};
  const values::Picture* picture = nullptr;  // the menu line's width; without one the items are the field
  Colour colour{};
  Colour selected{};
  bool selected_reverse = false;
  Style style{};
  std::string_view help{};
  bool wrap = false;              // moving past the last item goes to the first and back
  bool choose_on_letter = false;  // a letter that finds an item chooses it at once
  std::optional<FieldRef> back{};
  int id = 0;
};

// A choice item of the choice field before it.
struct Item {
  int row = 1;
  int col = 1;
  std::string_view text{};
  Colour colour{};
  Colour selected{};
  bool selected_reverse = false;
  Style style{};
  std::string_view help{};
  std::string_view message{};  // shown in the menu line while highlighted; empty: the item's text
  int hot_key = 0;             // the key that selects the item; 0: its first non-blank character
};

// The selection bar of the repeat group it belongs to (its position is that of copy 1): the variable holds
// the bar position 1 ... down x across. The bar's cells take the selected colour, or by default the reverse
// of each cell's own colour.
struct Bar {
  int row = 1;
  int col = 1;
  values::VarRef var{};
  int width = 1;
  int rows = 1;
  Colour selected{};
  bool wrap = false;
  std::string_view help{};
  std::optional<FieldRef> back{};
  int id = 0;
};

// A pause field: shows its variable's text at its position over the screen and waits for one key.
struct Pause {
  int row = 1;
  int col = 1;
  values::VarRef var{};
  Colour colour{};
  Style style{};
  std::string_view help{};
  std::optional<FieldRef> back{};
  int id = 0;
};

// A text area: `rows` x `cols` cells edited over a string variable held as lines of `cols` cells.
struct TextArea {
  int row = 1;
  int col = 1;
  int rows = 1;
  int cols = 1;
  values::VarRef var{};
  Colour colour{};
  Colour selected{};
  bool selected_reverse = false;
  Style style{};
  std::string_view help{};
  EntryOptions options{};
  std::optional<FieldRef> back{};
  int id = 0;
};

using Element = std::variant<Text, Paint, Repeat, StringField, DisplayField, Entry, Control, Choice, Item,
                             Bar, Pause, TextArea>;

// A screen: always a window (a full screen is a window of 25 x 80 at row 1, column 1).
struct ScreenDef {
  int rows = platform::kScreenRows;
  int cols = platform::kScreenColumns;
  Coordinate row{};  // neither row nor col given: a pop-up next to the current area
  Coordinate col{};
  Colour colour = platform::attr::kLightGreyOnBlack;  // not given: the previous screen's colour
  Style style{};
  bool draw_over = false;  // the window area is not blanked when the screen opens
  // The window's last row and its last two columns are its drop shadow (window_shadow_cell): the shadow cells
  // are recoloured dark grey on black with their characters kept, and the two corner cells beside them
  // (row 1 of the last two columns, the first two columns of the last row) are left as they are.
  bool shadow = false;
  std::optional<int> border{};  // the display border colour
  std::string_view help{};      // the help window while this screen is current; empty: none
  std::vector<Element> elements{};
};

// What a cell of a window with a drop shadow is: inside the window proper (blanked when the window opens),
// under the shadow (recoloured, its character kept) or a corner beside the shadow (left as it is). Row and
// column are 1-based inside a window of `rows` x `cols`.
enum class ShadowCell { kWindow, kShadow, kCorner };
constexpr ShadowCell window_shadow_cell(int row, int col, int rows, int cols) {
  const bool side = col >= cols - 1;
  const bool bottom = row == rows;
  if (side && row == 1) return ShadowCell::kCorner;
  if (bottom && col <= 2 && !side) return ShadowCell::kCorner;
  if (side || bottom) return ShadowCell::kShadow;
  return ShadowCell::kWindow;
}

// Run-length coding of texts: the character `ch` repeated `count` times (1-255), as the three bytes of the
// code.
inline std::string repeat(char ch, int count) {
  return std::string{'\xFF', ch, static_cast<char>(static_cast<unsigned char>(count))};
}
// The transparent character.
inline constexpr char kTransparent = '\0';

// A text expanded: run-length codes replaced by their characters.
std::string expand_text(std::string_view coded);

}  // namespace quillard::screen
