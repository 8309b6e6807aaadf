// Drawing the elements of an open screen and the values of its fields; display and update of fields.

#include <algorithm>

#include "platform/colour.h"
#include "screen/ui.h"
#include "screen/window_stack.h"
#include "values/text.h"

namespace quillard::screen {

using engine::Window;
using values::Value;

namespace engine {

namespace {

// Elements of a type without an id member yield 0, the number the lookups by id treat as no
// element.
int element_id(const Element& e) {
  return std::visit(
      [](const auto& el) -> int {
        if constexpr (requires { el.id; }) {
          return el.id;
        } else {
          return 0;
        }
      },
      e);
}

// Shows a text from a cell on, leaving out what falls off the display.
void write(Display& display, int row, int col, std::string_view text, std::uint8_t attr) {
  for (std::size_t j = 0; j < text.size(); ++j) {
    int c = col + static_cast<int>(j);
    // put() clamps its position, so without this test the characters past the edge would all land
    // in the last column.
    if (platform::CellBuffer::on_screen(row, c))
      display.put(row, c, static_cast<std::uint8_t>(text[j]), attr);
  }
}

// A text element: its characters in rows of its width (one row without a width); transparent cells and
// cells outside the window are left as they are.
void draw_text(const Window& w, Display& display, const Text& t, int row, int col) {
  // Runs are expanded first, so the wrapping below counts the characters shown and not the coded
  // ones.
  std::string text = expand_text(t.text);
  for (std::size_t j = 0; j < text.size(); ++j) {
    int r = row;
    int c = col + static_cast<int>(j);
    if (t.width > 0) {
      // With a width of 10, character 23 (counted from 0) falls 2 rows down and 3 columns to the
      // right of the start.
      r = row + static_cast<int>(j) / t.width;
      c = col + static_cast<int>(j) % t.width;
    }
    // A transparent character still takes up its position, so the ones after it stay in their
    // columns.
    if (text[j] == kTransparent || !w.inside(r, c)) continue;
    display.put(r, c, static_cast<std::uint8_t>(text[j]),
                shown_colour(display, w.beneath_at(r, c), t.colour, t.style));
  }
}

// A painted rectangle: its cells blanked in its colour, or only recoloured.
void draw_paint(const Window& w, Display& display, const Paint& p, int row, int col) {
  for (int r = row; r < row + p.rows; ++r) {
    for (int c = col; c < col + p.cols; ++c) {
      if (!w.inside(r, c)) continue;
      std::uint8_t attr = shown_colour(display, w.beneath_at(r, c), p.colour, p.style);
      if (p.keep_characters) {
        // put() would replace the character as well, so the attribute is stored directly and has
        // to be mapped here.
        display.cells().at(r, c).attr = display.map(attr);
      } else {
        display.put(r, c, ' ', attr);
      }
    }
  }
}

// A choice item's text, inside the window.
void draw_item(const Window& w, Display& display, const Item& it, int row, int col) {
  // The colour beneath the first cell serves for the whole item, unlike a text element, which
  // looks at each cell.
  std::uint8_t attr = shown_colour(display, w.beneath_at(row, col), it.colour, it.style);
  for (std::size_t j = 0; j < it.text.size(); ++j) {
    int c = col + static_cast<int>(j);
    if (w.inside(row, c)) display.put(row, c, static_cast<std::uint8_t>(it.text[j]), attr);
  }
}

// The variable an element shows, if it is bound to one (a string field need not be).
std::optional<values::VarRef> shown_variable(const Element& e) {
  if (const StringField* f = std::get_if<StringField>(&e))
    return f->var.bound() ? std::optional(f->var) : std::nullopt;
  if (const DisplayField* d = std::get_if<DisplayField>(&e)) return d->var;
  if (const Entry* en = std::get_if<Entry>(&e)) return en->var;
  if (const TextArea* ta = std::get_if<TextArea>(&e)) return ta->var;
  if (const Choice* ch = std::get_if<Choice>(&e)) return ch->var;
  return std::nullopt;
}

bool shows_value(const Element& e) {
  return std::holds_alternative<StringField>(e) || std::holds_alternative<DisplayField>(e) ||
         std::holds_alternative<Entry>(e) || std::holds_alternative<TextArea>(e) ||
         std::holds_alternative<Choice>(e);
}

// The text area's lines, each padded to the area's width.
void draw_text_area(Display& display, const TextArea& ta, const Value& v, int row, int col,
                    std::uint8_t attr) {
  std::string text = v.as_text();
  for (int r = 0; r < ta.rows; ++r) {
    // Line r starts at character r * cols, with no regard to words. In an area of 3 rows by 20
    // columns, a text of 45 characters puts its last 5 on the third line; lines past the end of
    // the text are drawn blank, which clears what stood there.
    std::size_t from = static_cast<std::size_t>(r) * static_cast<std::size_t>(std::max(ta.cols, 0));
    std::string line = from < text.size() ? text.substr(from, static_cast<std::size_t>(ta.cols)) : "";
    write(display, row + r, col, padded(line, ta.cols), attr);
  }
}

}  // namespace

// Reversal comes last and so works on an attribute that already has the blink and bright bits.
std::uint8_t styled(std::uint8_t attr, const Style& style) {
  if (style.blink) attr = static_cast<std::uint8_t>(attr | platform::kBlinkBit);
  if (style.bright) attr = static_cast<std::uint8_t>(attr | platform::kBrightBit);
  if (style.reverse) attr = platform::reverse(attr);
  return attr;
}

// The override wins over the element's colour and its style alike. Otherwise the style is laid
// over the given colour, or over the one beneath when none is given. The result is unmapped;
// whoever stores it in a cell maps it.
std::uint8_t shown_colour(const Display& display, std::uint8_t beneath, const Colour& colour,
                          const Style& style) {
  if (display.override_on()) return display.override_colour();
  return styled(colour.given ? colour.attr : beneath, style);
}

// Cuts or fills to exactly `width` characters: at width 4, "AB" gets two blanks and "ABCDEF"
// becomes "ABCD". A negative width counts as 0.
std::string padded(std::string_view text, int width) {
  std::string out(text.substr(0, std::min(text.size(), static_cast<std::size_t>(std::max(width, 0)))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

int entry_width(const Entry& e) {
  if (e.picture) return e.picture->width();
  if (e.var.type().is_text()) return static_cast<int>(e.var.type().width);
  // A number without a picture takes the width of zero written as text.
  return static_cast<int>(Value(0).as_text().size());
}

std::string entry_text(const Entry& e, const Value& v) {
  if (e.picture) return values::format(v, *e.picture);
  return padded(v.as_text(), entry_width(e));
}

// Elements are drawn in the order of the definition, so a later one covers an earlier one where
// they overlap. Copies are numbered from 1, and a Repeat has nothing of its own to draw.
void draw_elements(Window& w, Display& display) {
  for (std::size_t i = 0; i < w.def->elements.size(); ++i) {
    if (std::holds_alternative<Repeat>(w.element(i))) continue;
    for (int k = 1; k <= w.copies_of(i); ++k)
      draw_element(w, display, i, k);
  }
}

void draw_element(Window& w, Display& display, std::size_t i, int k) {
  const Element& e = w.element(i);
  auto [row, col] = w.place(i, k);
  if (const Text* t = std::get_if<Text>(&e)) {
    draw_text(w, display, *t, row, col);
  } else if (const Paint* p = std::get_if<Paint>(&e)) {
    draw_paint(w, display, *p, row, col);
  } else if (const Item* it = std::get_if<Item>(&e)) {
    draw_item(w, display, *it, row, col);
  } else if (shows_value(e)) {
    // The variable is read into the window's copy before drawing, so this discards a value held
    // only in the copy. An unbound string field keeps its copy.
    if (std::optional<values::VarRef> var = shown_variable(e)) w.copy(i, k) = var->get();
    draw_field_value(w, display, i, k);
  }
}

// Draws from the window's copy without reading the variable, so a caller can show a value it has
// just put there. One colour, taken at the first cell, covers the whole field; a choice without a
// picture shows nothing here.
void draw_field_value(Window& w, Display& display, std::size_t i, int k) {
  const Element& e = w.element(i);
  auto [row, col] = w.place(i, k);
  const Value& v = w.copy(i, k);
  const std::uint8_t beneath = w.beneath_at(row, col);
  if (const StringField* f = std::get_if<StringField>(&e)) {
    write(display, row, col, padded(v.as_text(), f->width),
          shown_colour(display, beneath, f->colour, f->style));
  } else if (const DisplayField* d = std::get_if<DisplayField>(&e)) {
    write(display, row, col, values::format(v, d->picture),
          shown_colour(display, beneath, d->colour, d->style));
  } else if (const Entry* en = std::get_if<Entry>(&e)) {
    write(display, row, col, entry_text(*en, v), shown_colour(display, beneath, en->colour, en->style));
  } else if (const Choice* ch = std::get_if<Choice>(&e)) {
    if (ch->picture)
      write(display, row, col, values::format(v, *ch->picture),
            shown_colour(display, beneath, ch->colour, ch->style));
  } else if (const TextArea* ta = std::get_if<TextArea>(&e)) {
    draw_text_area(display, *ta, v, row, col, shown_colour(display, beneath, ta->colour, ta->style));
  }
}

}  // namespace engine

// --- Display and update ---

namespace {

// Calls fn(element index, element) for fields first ... last of the window (in either order), within its
// fields.
template <class Fn>
void each_field(const Window& w, int first, int last, Fn fn) {
  // Field numbers start at 1, and the bounds may come in either order: 5 and 2 in a window of 4
  // fields visit 2, 3 and 4. A range wholly outside the fields visits none.
  const int from = std::max(1, std::min(first, last));
  const int to = std::min(w.field_count(), std::max(first, last));
  for (int f = from; f <= to; ++f) {
    std::size_t i = w.field_element(f);
    fn(i, w.element(i));
  }
}

}  // namespace

void Ui::display_fields() {
  Window* w = top();
  if (w == nullptr) return;
  display_fields(1, w->field_count());
  // The ranged call redraws entries, text areas and choices; display fields and string fields
  // bound to a variable are refreshed by this second pass.
  for (std::size_t i = 0; i < w->def->elements.size(); ++i) {
    const Element& e = w->element(i);
    bool bound = std::holds_alternative<DisplayField>(e) ||
                 (std::holds_alternative<StringField>(e) && std::get<StringField>(e).var.bound());
    if (bound) engine::draw_element(*w, display_, i, w->selected_copy(i));
  }
}

void Ui::display_fields(int first, int last) {
  Window* w = top();
  if (w == nullptr) return;
  each_field(*w, first, last, [&](std::size_t i, const Element& e) {
    if (std::holds_alternative<Entry>(e) || std::holds_alternative<TextArea>(e) ||
        std::holds_alternative<Choice>(e)) {
      engine::draw_element(*w, display_, i, w->selected_copy(i));
    }
    if (std::holds_alternative<Choice>(e)) {
      // The items of a choice are elements of their own that follow it in the definition, linked
      // back by choice_of; they are redrawn along with it.
      for (std::size_t j = i + 1; j < w->def->elements.size(); ++j)
        if (w->choice_of[j] == static_cast<int>(i)) engine::draw_element(*w, display_, j, 1);
    }
  });
}

void Ui::update_fields() {
  if (const Window* w = top()) update_fields(1, w->field_count());
}

// The reverse of display_fields(): the window's selected copies go out to the variables. Display
// fields and string fields are not written back.
void Ui::update_fields(int first, int last) {
  Window* w = top();
  if (w == nullptr) return;
  each_field(*w, first, last, [&](std::size_t i, const Element& e) {
    const Value& v = w->copy(i, w->selected_copy(i));
    if (const Entry* en = std::get_if<Entry>(&e)) en->var.assign(v);
    if (const TextArea* ta = std::get_if<TextArea>(&e)) ta->var.assign(v);
    if (const Choice* ch = std::get_if<Choice>(&e)) ch->var.assign(v);
  });
}

// An id of 0 is turned away because elements without an id report 0 and would all match. Every
// element that has the id is drawn, not just the first.
void Ui::display_element(int id) {
  Window* w = top();
  if (w == nullptr || id == 0) return;
  for (std::size_t i = 0; i < w->def->elements.size(); ++i)
    if (engine::element_id(w->element(i)) == id) engine::draw_element(*w, display_, i, w->selected_copy(i));
}

void Ui::set_string(int id, std::string_view text) {
  Window* w = top();
  if (w == nullptr || id == 0) return;
  for (std::size_t i = 0; i < w->def->elements.size(); ++i) {
    const StringField* f = std::get_if<StringField>(&w->element(i));
    if (f == nullptr || f->id != id) continue;
    int k = w->selected_copy(i);
    w->copy(i, k) = Value(engine::padded(text, f->width));
    // The variable receives the full text while the copy holds what fits: "Hello" in a field of
    // width 3 leaves "Hel" in the copy.
    if (f->var.bound()) f->var.assign(Value(std::string(text)));
    // draw_element() would reload the copy from the variable and undo the fitting, so the value is
    // drawn directly.
    engine::draw_field_value(*w, display_, i, k);
  }
}

// Answers from the window's copy, not the variable, and from the first string field with the id;
// with no window or no match the result is empty.
std::string Ui::string_value(int id) const {
  const Window* w = top();
  if (w == nullptr || id == 0) return {};
  for (std::size_t i = 0; i < w->def->elements.size(); ++i) {
    const StringField* f = std::get_if<StringField>(&w->element(i));
    if (f != nullptr && f->id == id) return w->copy(i, w->selected_copy(i)).as_text();
  }
  return {};
}

// --- Texts ---

std::string expand_text(std::string_view coded) {
  std::string out;
  out.reserve(coded.size());
  for (std::size_t i = 0; i < coded.size(); ++i) {
    // A run is the byte FF, the character, then the count: FF, '-', 5 gives "-----", and a count
    // of 0 gives nothing. An FF with fewer than two bytes after it is copied as an ordinary
    // character.
    if (coded[i] == '\xFF' && i + 2 < coded.size()) {
      // The count is read as unsigned, so runs of 128 to 255 do not turn negative.
      out.append(static_cast<unsigned char>(coded[i + 2]), coded[i + 1]);
      i += 2;
    } else {
      out += coded[i];
    }
  }
  return out;
}

}  // namespace quillard::screen
