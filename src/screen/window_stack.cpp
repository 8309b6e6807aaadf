// The window stack: screens opened over the display and closed again in stack order, each window's record
// (where it stands, what lay under it, its elements numbered), and where fields are.

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/colour.h"
#include "screen/placement.h"
#include "screen/ui.h"
#include "screen/window_stack.h"

namespace quillard::screen {

using engine::Window;
using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;
using values::Value;

namespace {

// The row and column of an element inside its window (a repeat group has none of its own).
std::pair<int, int> element_place(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::pair<int, int> {
        // The choice is made at compile time, so the branch that reads row and col is never
        // compiled for a repeat group.
        if constexpr (std::is_same_v<std::decay_t<decltype(el)>, Repeat>) {
          return {0, 0};
        } else {
          return {el.row, el.col};
        }
      },
      e);
}

// number_elements gives a number to exactly these kinds. Any other element, such as a choice item
// or a repeat group, keeps 0 in field_of and cannot be entered.
bool is_field(const Element& e) {
  return std::holds_alternative<Entry>(e) || std::holds_alternative<Control>(e) ||
         std::holds_alternative<Choice>(e) || std::holds_alternative<Bar>(e) ||
         std::holds_alternative<Pause>(e) || std::holds_alternative<TextArea>(e);
}

// A variable coordinate is read at the moment of the call, which is when the window opens, so a
// later change of the variable does not move an open window. No coordinate comes back as an empty
// optional, which place_window has to settle.
std::optional<int> coordinate(const Coordinate& c) {
  switch (c.kind) {
    case Coordinate::Kind::kConstant:
      return c.constant;
    case Coordinate::Kind::kVariable:
      return c.var.get().as_long();
    case Coordinate::Kind::kNone:
      break;
  }
  return std::nullopt;
}

// The window's size as declared (within the display), before the window is clipped where it opens.
int declared_rows(const ScreenDef& def) {
  // At least one row is kept even for a zero or negative declaration. paint asks for this size
  // again after locate has clipped rows, because the shadow follows the declared shape.
  return std::clamp(def.rows, 1, kScreenRows);
}
int declared_cols(const ScreenDef& def) {
  return std::clamp(def.cols, 1, kScreenColumns);
}

}  // namespace

// --- The window's record ---

namespace engine {

// Has to run before save_under, paint and place, which all work from top, left, rows and cols. The
// position is chosen for the full declared size, and only then is the size cut.
void Window::locate(const Display& display) {
  rows = declared_rows(*def);
  cols = declared_cols(*def);
  WindowPlace at =
      place_window(rows, cols, coordinate(def->row), coordinate(def->col), display.current_area());
  top = at.row;
  left = at.col;
  // Cuts off what would pass the bottom of the screen: with top at kScreenRows - 2 and 5 declared
  // rows, 3 rows remain.
  rows = std::min(rows, kScreenRows - top + 1);
  cols = std::min(cols, kScreenColumns - left + 1);
}

// Keeps the cells row by row, left to right. close_top reads them back with one running index, so
// both loops must keep the same order and bounds.
void Window::save_under(const platform::CellBuffer& cells) {
  saved.reserve(static_cast<std::size_t>(rows * cols));
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + cols; ++c)
      saved.push_back(cells.at(r, c));
}

void Window::paint(Display& display, std::uint8_t previous) {
  // A window without a colour of its own takes that of the window below, and the style is applied
  // to either. An active display override then replaces the result.
  colour = styled(def->colour.given ? def->colour.attr : previous, def->style);
  if (display.override_on()) colour = display.override_colour();
  // The old border and cursor must be noted before the new border is set, since close_top puts
  // these values back.
  previous_border = display.border();
  previous_cursor = display.cursor();
  if (def->border) display.set_border(*def->border);
  const bool keep_colours = def->draw_over && !def->colour.given;
  const std::uint8_t shadow_colour =
      display.override_on() ? display.override_colour() : platform::attr::kDarkGreyOnBlack;
  auto& cells = display.cells();
  // beneath gets one attribute per cell in the same order as saved. Where the window sets a
  // colour, the value stored is the one before display.map, while the cell receives the mapped
  // one.
  beneath.reserve(saved.size());
  for (int r = top; r < top + rows; ++r) {
    for (int c = left; c < left + cols; ++c) {
      Cell& cell = cells.at(r, c);
      // The shadow lies along the window's own edges, also where the window is clipped.
      const ShadowCell part = def->shadow ? window_shadow_cell(r - top + 1, c - left + 1, declared_rows(*def),
                                                               declared_cols(*def))
                                          : ShadowCell::kWindow;
      // These cells stay untouched on the screen, so the attribute already there is what gets
      // recorded.
      if (part == ShadowCell::kCorner || (part == ShadowCell::kWindow && keep_colours)) {
        beneath.push_back(cell.attr);
      } else if (part == ShadowCell::kShadow) {
        beneath.push_back(shadow_colour);
        // Only the attribute changes, so the character under the shadow stays readable.
        cell.attr = display.map(shadow_colour);
      } else if (def->draw_over) {
        beneath.push_back(colour);
        cell.attr = display.map(colour);
      } else {
        beneath.push_back(colour);
        display.put(r, c, ' ', colour);
      }
    }
  }
  display.set_screen_colour(colour);
}

// Appends to fields, so it runs once per window. It must come before anything that asks for
// groups, choices or field numbers.
void Window::number_elements() {
  const std::size_t n = def->elements.size();
  group_of.assign(n, -1);
  choice_of.assign(n, -1);
  field_of.assign(n, 0);
  neighbours.assign(n, {});
  int members_left = 0;
  int group = -1;
  int choice = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const Element& e = def->elements[i];
    // A group covers the elements directly after it: a repeat at index 2 with 3 members puts 2
    // into group_of for elements 3, 4 and 5.
    if (members_left > 0) {
      group_of[i] = group;
      --members_left;
    }
    // A repeat met while further members of an earlier group are still due starts no group. One
    // that does start a group belongs to none itself, hence the -1.
    if (const Repeat* r = std::get_if<Repeat>(&e); r != nullptr && members_left == 0) {
      group = static_cast<int>(i);
      members_left = std::max(0, r->members);
      group_of[i] = -1;
    }
    if (std::holds_alternative<Choice>(e)) choice = static_cast<int>(i);
    if (std::holds_alternative<Item>(e)) choice_of[i] = choice;
    if (is_field(e)) {
      fields.push_back(i);
      // The size after the push is the number, so fields count from 1 and 0 is left to mean no
      // field.
      field_of[i] = static_cast<int>(fields.size());
    }
  }
  // One slot more than there are fields, so that a field number can be the index directly.
  edited.assign(fields.size() + 1, false);
  copies.resize(n);
  // A second pass, once the groups are known: each element gets one empty text per copy.
  for (std::size_t i = 0; i < n; ++i)
    copies[i].assign(static_cast<std::size_t>(copies_of(i)), Value(std::string()));
}

void Window::work_out_item_neighbours() {
  const std::size_t n = def->elements.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Choice* ch = std::get_if<Choice>(&def->elements[i]);
    if (ch == nullptr) continue;
    std::vector<ItemPlace> places;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (choice_of[j] != static_cast<int>(i)) continue;
      const Item& item = std::get<Item>(def->elements[j]);
      // Items are measured at their first copy, and an empty text still counts as one column wide.
      // The positions are screen positions, so locate must have run.
      auto [row, col] = place(j, 1);
      places.push_back({row, col, std::max<int>(1, static_cast<int>(item.text.size()))});
    }
    neighbours[i] = work_out_neighbours(places, ch->wrap);
  }
}

// Counts below 1 are taken as 1, so there is always at least one copy; 3 down and 4 across give
// 12.
int Window::copies_of(std::size_t i) const {
  const Repeat* r = group(i);
  if (r == nullptr) return 1;
  return std::max(1, r->down) * std::max(1, r->across);
}

int Window::selected_copy(std::size_t i) const {
  const Repeat* r = group(i);
  if (r == nullptr || !r->index.bound()) return 1;
  int k = r->index.get().as_long();
  // An index outside the group falls back to the first copy: with 12 copies, both 0 and 13 select
  // copy 1.
  return k >= 1 && k <= copies_of(i) ? k : 1;
}

// Copies count from 1 and run down each column before moving across. With 5 down, copy 7 is one
// step down and one across: an element at row 3, column 4 in a window at 10, 20 with steps 1 and
// 15 lands at row 13, column 38.
std::pair<int, int> Window::place(std::size_t i, int k) const {
  auto [row, col] = element_place(element(i));
  row += top - 1;
  col += left - 1;
  if (const Repeat* r = group(i)) {
    int down = std::max(1, r->down);
    row += r->row_step * ((k - 1) % down);
    col += r->col_step * ((k - 1) / down);
  }
  return {row, col};
}

// Gives the first and last field number within the element's group, skipping members that are not
// fields. The result is {0, 0} without a group, without a bound index, or for a bar.
std::pair<int, int> Window::copy_fields(std::size_t i) const {
  const Repeat* r = group(i);
  if (r == nullptr || !r->index.bound() || std::holds_alternative<Bar>(element(i))) return {0, 0};
  int g = group_of[i];
  int first = 0;
  int last = 0;
  for (std::size_t j = static_cast<std::size_t>(g) + 1; j < def->elements.size() && group_of[j] == g; ++j) {
    if (field_of[j] == 0) continue;
    if (first == 0) first = field_of[j];
    last = field_of[j];
  }
  return {first, last};
}

}  // namespace engine

// --- OpenScreen ---

OpenScreen::OpenScreen(OpenScreen&& other) noexcept
    : ui_(std::exchange(other.ui_, nullptr)), serial_(std::exchange(other.serial_, 0)) {}

OpenScreen& OpenScreen::operator=(OpenScreen&& other) noexcept {
  // Without this test, assigning a handle to itself would close its own screen.
  if (this != &other) {
    release();
    ui_ = std::exchange(other.ui_, nullptr);
    serial_ = std::exchange(other.serial_, 0);
  }
  return *this;
}

OpenScreen::~OpenScreen() {
  release();
}

void OpenScreen::release() {
  // The handle knows its screen by serial, so one that is already closed is simply not found. The
  // Ui itself must outlive the handle.
  if (ui_ != nullptr) ui_->close_serial(serial_, true);
  ui_ = nullptr;
}

void OpenScreen::close() {
  // ui_ stays set, so a screen that was not on top is still closed when the handle is destroyed.
  if (ui_ != nullptr) ui_->close_serial(serial_, false);
}

bool OpenScreen::is_open() const {
  return ui_ != nullptr && ui_->find(serial_) != nullptr;
}

// --- The stack ---

Ui::Ui(Display& display) : display_(display) {}

// Defined here because destroying the records needs the complete Window type, which the header
// only declares. Screens still open are dropped without close_top.
Ui::~Ui() = default;

Window* Ui::top() {
  return screens_.empty() ? nullptr : screens_.back().get();
}
const Window* Ui::top() const {
  return screens_.empty() ? nullptr : screens_.back().get();
}

Window* Ui::find(std::uint64_t serial) {
  for (auto& s : screens_)
    if (s->serial == serial) return s.get();
  return nullptr;
}

OpenScreen Ui::open(const ScreenDef& def) {
  auto w = std::make_unique<Window>();
  w->def = &def;
  w->serial = next_serial_++;
  w->locate(display_);
  w->save_under(display_.cells());
  // Runs before the new record is pushed, so top() is still the window below, whose colour is
  // inherited.
  w->paint(display_, top() ? top()->colour : display_.screen_colour());
  w->number_elements();
  w->help = engine::help_name(def.help);
  // The reference stays valid after the move, since only the pointer changes hands and the record
  // keeps its address.
  Window& window = *w;
  screens_.push_back(std::move(w));
  engine::draw_elements(window, display_);
  window.work_out_item_neighbours();

  window.current = 0;
  window.next = 1;
  last_key_ = 0;
  current_help_ = window.help.empty() ? default_help_ : window.help;
  return OpenScreen(this, window.serial);
}

void Ui::close(const ScreenDef& def) {
  // Definitions are compared by address, so an equal copy does not count as the same screen.
  if (const Window* w = top(); w != nullptr && w->def == &def) close_top();
}

void Ui::close_serial(std::uint64_t serial, bool down_to_it) {
  if (find(serial) == nullptr) return;
  if (!down_to_it) {
    if (top()->serial == serial) close_top();
    return;
  }
  // With screens 1, 2 and 3 open, releasing 1 closes 3, then 2, then 1, so each restores the cells
  // it covered.
  while (find(serial) != nullptr)
    close_top();
}

// Needs at least one open screen. The last key and the selected choice are left alone, so they can
// still be read afterwards.
void Ui::close_top() {
  Window& w = *screens_.back();
  auto& cells = display_.cells();
  std::size_t k = 0;
  for (int r = w.top; r < w.top + w.rows; ++r)
    for (int c = w.left; c < w.left + w.cols; ++c)
      cells.at(r, c) = w.saved[k++];
  display_.set_border(w.previous_border);
  // A cursor that the window's procedure showed (at a locator, say) does not stay behind on the screen
  // beneath: the cursor shows only where a field is edited.
  display_.console().set_cursor(w.previous_cursor);
  // Destroys the record w refers to, so everything needed from it has to be used before this
  // point.
  screens_.pop_back();
  if (Window* now = top()) {
    display_.set_screen_colour(now->colour);
    current_help_ = now->help.empty() ? default_help_ : now->help;
  } else {
    current_help_ = default_help_;
  }
}

// --- Where fields are ---

std::optional<std::size_t> Ui::field_element(std::optional<FieldRef> ref) const {
  const Window* w = top();
  if (w == nullptr || !ref) return std::nullopt;
  int n = w->resolve(*ref);
  // Numbers outside 1 to the field count give no element, and the callers then answer with the
  // current area.
  if (n < 1 || n > w->field_count()) return std::nullopt;
  return w->field_element(n);
}

int Ui::field_row(std::optional<FieldRef> ref) const {
  std::optional<std::size_t> i = field_element(ref);
  if (!i) return display_.current_area().row;
  // Follows the repeat index as it stands now, so the answer can change between calls while the
  // screen stays the same.
  return top()->place(*i, top()->selected_copy(*i)).first;
}

int Ui::field_col(std::optional<FieldRef> ref) const {
  std::optional<std::size_t> i = field_element(ref);
  if (!i) return display_.current_area().col;
  return top()->place(*i, top()->selected_copy(*i)).second;
}

int Ui::field_rows(std::optional<FieldRef> ref) const {
  std::optional<std::size_t> i = field_element(ref);
  if (!i) return display_.current_area().rows;
  const Element& e = top()->element(*i);
  if (const Bar* b = std::get_if<Bar>(&e)) return std::max(1, b->rows);
  if (std::holds_alternative<Control>(e)) return 0;
  return 1;
}

int Ui::field_cols(std::optional<FieldRef> ref) const {
  std::optional<std::size_t> i = field_element(ref);
  if (!i) return display_.current_area().cols;
  const Element& e = top()->element(*i);
  if (const Bar* b = std::get_if<Bar>(&e)) return b->width;
  if (const Entry* en = std::get_if<Entry>(&e)) return engine::entry_width(*en);
  if (const TextArea* ta = std::get_if<TextArea>(&e)) return ta->cols;
  if (const Choice* ch = std::get_if<Choice>(&e)) return ch->picture ? ch->picture->width() : 0;
  if (const Pause* p = std::get_if<Pause>(&e)) return static_cast<int>(p->var.stored_text().size());
  return 0;
}

int Ui::variable_cols(values::VarRef var) {
  if (var.type().is_text()) return static_cast<int>(var.type().width);
  // A variable that is not text is as wide as its present value written out, so the width can
  // change with the value.
  return static_cast<int>(var.get().as_text().size());
}

}  // namespace quillard::screen
