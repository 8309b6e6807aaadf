#pragma once

// The record of an open screen and what the three parts of the screen engine share about it. The engine
// (screen/ui.h) is written in three files over this record:
//
//   window_stack.cpp   opening and closing windows in stack order, the record's layout, where fields are
//   draw.cpp           drawing the elements and the values of fields; display and update of fields
//   field_entry.cpp    the field-entry cycle: the next field, its editor, the keys, pass-through, help
//
// Only these files include this header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cell_buffer.h"
#include "screen/display.h"
#include "screen/neighbours.h"
#include "screen/screen_def.h"
#include "screen/ui.h"

namespace quillard::screen::engine {

// An open screen: its window on the display, what lay under it, and the state of its fields.
struct Window {
  const ScreenDef* def = nullptr;
  std::uint64_t serial = 0;
  int top = 1;
  int left = 1;
  int rows = 1;
  int cols = 1;
  std::uint8_t colour = 0;
  int previous_border = 0;
  platform::CursorState previous_cursor;  // put back when the window closes
  std::vector<platform::Cell> saved;
  std::vector<std::uint8_t> beneath;
  std::vector<int> group_of;   // per element: the index of its Repeat element, -1 for none
  std::vector<int> choice_of;  // per Item element: the index of its Choice element, -1 for none
  std::vector<int> field_of;   // per element: its field number, 0 for none
  std::vector<std::vector<values::Value>> copies;   // per element, per repeat copy: what the screen shows
  std::vector<std::vector<Neighbours>> neighbours;  // per Choice element: its items' neighbours
  std::vector<std::size_t> fields;                  // per field number - 1: its element
  std::vector<bool> edited;                         // per field number (index 0 unused)
  int current = 0;
  int next = 1;
  bool pass = false;
  std::string help;

  // --- Opening (window_stack.cpp), in this order ---

  // Where the window opens (next to the display's current area when the definition gives no place), clipped
  // to the display.
  void locate(const Display& display);
  // Keeps what lies under the window.
  void save_under(const platform::CellBuffer& cells);
  // The window colour and border set; the window blanked (or recoloured, drawn over), its shadow painted, and
  // the colour beneath each cell noted. `previous` is the colour of the screen beneath.
  void paint(Display& display, std::uint8_t previous);
  // The repeat group of each element, the choice of each item, the field numbers and the screen's copies.
  void number_elements();
  // The up/down/left/right neighbours of every choice field's items.
  void work_out_item_neighbours();

  // --- The layout ---

  const Element& element(std::size_t i) const { return def->elements[i]; }
  std::size_t field_element(int number) const { return fields[static_cast<std::size_t>(number - 1)]; }
  int field_count() const { return static_cast<int>(fields.size()); }
  values::Value& copy(std::size_t i, int k) { return copies[i][static_cast<std::size_t>(k - 1)]; }
  const values::Value& copy(std::size_t i, int k) const { return copies[i][static_cast<std::size_t>(k - 1)]; }
  const Repeat* group(std::size_t i) const {
    int g = group_of[i];
    return g < 0 ? nullptr : &std::get<Repeat>(element(static_cast<std::size_t>(g)));
  }
  // The copies of element i: those of its repeat group, 1 without a group.
  int copies_of(std::size_t i) const;
  // The copy that the index variable of the element's repeat group selects (1 without a group).
  int selected_copy(std::size_t i) const;
  // The screen row and column of copy k of element i.
  std::pair<int, int> place(std::size_t i, int k) const;
  bool inside(int row, int col) const {
    return row >= top && row < top + rows && col >= left && col < left + cols;
  }
  // The window colour under a cell (the colour kept there where the window was drawn over).
  std::uint8_t beneath_at(int row, int col) const {
    if (!inside(row, col)) return colour;
    return beneath[static_cast<std::size_t>((row - top) * cols + (col - left))];
  }
  // The first and last field numbers among the members of the repeat group of element i, for moving from one
  // copy of the group to the next or back; {0, 0} when the element is in no group with an index variable, or
  // is the group's selection bar (which moves within its copies itself).
  std::pair<int, int> copy_fields(std::size_t i) const;
  // A field number from a reference (relative: to the current field).
  int resolve(FieldRef ref) const { return ref.relative ? current + ref.number : ref.number; }
};

// --- Drawing (draw.cpp) ---

void draw_elements(Window& w, Display& display);
// Copy k of element i: a text, paint or item drawn; a field's variable into the screen's copy, and shown.
void draw_element(Window& w, Display& display, std::size_t i, int k);
// What the screen's copy k of element i holds, in the element's normal colour.
void draw_field_value(Window& w, Display& display, std::size_t i, int k);

// An attribute with a style's blink, bright and reverse applied.
std::uint8_t styled(std::uint8_t attr, const Style& style);
// The colour an element shows in: its own colour, else the window colour beneath it, with its style; the
// override colour while the override is on.
std::uint8_t shown_colour(const Display& display, std::uint8_t beneath, const Colour& colour,
                          const Style& style);
// The text cut or padded with blanks to the width.
std::string padded(std::string_view text, int width);
// The display width of an entry field.
int entry_width(const Entry& e);
// The text an entry field shows for a value.
std::string entry_text(const Entry& e, const values::Value& v);

// --- Field entry (field_entry.cpp) ---

// A help window name as the engine keeps it: cut to 8 characters, upper case, padded with blanks; empty for
// none.
std::string help_name(std::string_view name);

}  // namespace quillard::screen::engine
