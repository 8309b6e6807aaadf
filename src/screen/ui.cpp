/*
 * Keeps a stack of text-mode windows and runs the fields of the top one. Opening a window saves
 * the cells under it, paints it, numbers its fields and pushes it; closing works from the top
 * down, because the saved cells fit only when the later windows are gone. Field entry hands the
 * field in `next` to an editor, puts the result in the window's own copy and, if asked, in the
 * variable, then moves on or back. Displaying refreshes the copies from the variables, and
 * updating goes the other way. The last key, current help and insert mode are shared by all
 * windows.
 */
#include "screen/ui.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/colour.h"
#include "platform/exit.h"
#include "platform/keys.h"
#include "screen/editors.h"
#include "screen/placement.h"
#include "values/text.h"

namespace quillard::screen {

namespace {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;
using values::Value;
namespace key = platform::key;

constexpr std::size_t kHelpNameLength = 8;
// Each flash is one pause with the cells reversed and one with them restored, so a call lasts 2 *
// (8 + 8) = 32 hundredths.
constexpr int kFlashTimes = 2;
constexpr int kFlashHundredths = 8;
constexpr int kSilent = 0;  // a "tone" below 100 Hz is a silent pause

// The blink and bright bits go in first, so the reversal works on an attribute that already has
// them.
std::uint8_t styled(std::uint8_t attr, const Style& style) {
  if (style.blink) attr = static_cast<std::uint8_t>(attr | platform::kBlinkBit);
  if (style.bright) attr = static_cast<std::uint8_t>(attr | platform::kBrightBit);
  if (style.reverse) attr = platform::reverse(attr);
  return attr;
}

// An empty name stays empty instead of becoming eight blanks, because callers test `empty()` to
// fall back to the window's help or the default. Other names are cut or filled to the fixed
// length: "order" gives "ORDER" and three blanks.
std::string help_name(std::string_view name) {
  std::string out(values::clipped(name.substr(0, std::min(name.size(), kHelpNameLength))));
  for (char& c : out)
    c = edit::upper(c);
  if (out.empty()) return out;
  out.resize(kHelpNameLength, ' ');
  return out;
}

// Cuts or blank-fills to exactly `width` characters: "abc" gives "abc  " for 5 and "ab" for 2. A
// negative width counts as 0 and gives an empty text.
std::string padded(std::string_view text, int width) {
  std::string out(text.substr(0, std::min(text.size(), static_cast<std::size_t>(std::max(width, 0)))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

// The row and column of an element inside its window (a repeat group has none of its own).
std::pair<int, int> element_place(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::pair<int, int> {
        if constexpr (std::is_same_v<std::decay_t<decltype(el)>, Repeat>) {
          return {0, 0};
        } else {
          return {el.row, el.col};
        }
      },
      e);
}

// These kinds get a field number and take part in field entry. An Item is left out because it is
// reached through its Choice.
bool is_field(const Element& e) {
  return std::holds_alternative<Entry>(e) || std::holds_alternative<Control>(e) ||
         std::holds_alternative<Choice>(e) || std::holds_alternative<Bar>(e) ||
         std::holds_alternative<Pause>(e) || std::holds_alternative<TextArea>(e);
}

// Picks up the `back` member of whichever element types have one. An empty result tells
// `back_from` to work out the way back itself.
std::optional<FieldRef> back_field(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::optional<FieldRef> {
        if constexpr (requires { el.back; }) {
          return el.back;
        } else {
          return std::nullopt;
        }
      },
      e);
}

std::string_view element_help(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::string_view {
        if constexpr (requires { el.help; }) {
          return el.help;
        } else {
          return {};
        }
      },
      e);
}

// Elements without an id answer 0, which is why the lookups by id refuse 0: it would match all of
// these.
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

int entry_width(const Entry& e) {
  if (e.picture) return e.picture->width();
  if (e.var.type().is_text()) return static_cast<int>(e.var.type().width);
  // A number without a picture gets the length of 0 as text, whatever its present value;
  // `entry_text` cuts or fills the value to that width.
  return static_cast<int>(Value(0).as_text().size());
}

// The text a field shows for its screen copy.
std::string entry_text(const Entry& e, const Value& v) {
  if (e.picture) return values::format(v, *e.picture);
  return padded(v.as_text(), entry_width(e));
}

// The text an editor starts from: a text variable's whole value (it may be longer than the picture), a
// number through its picture.
std::string edit_buffer(const Entry& e, const Value& v) {
  if (e.var.type().is_text() && (!e.picture || e.picture->kind() == values::PictureKind::kString))
    return padded(v.as_text(), static_cast<int>(e.var.type().width));
  return entry_text(e, v);
}

}  // namespace

// --- Open screens ---

struct Ui::FieldInfo {
  // Index into the definition's elements. The entry at position f - 1 of `fields` describes field
  // number f.
  std::size_t element = 0;
};

// The state of one open window. Elements are known by their index in the definition, counting from
// 0, while field numbers and repeat copies count from 1; hence the many `- 1` steps when a list is
// indexed.
struct Ui::Screen {
  // Not owned. The window reads the definition for as long as it is open, so the definition has to
  // outlive it and keep its elements.
  const ScreenDef* def = nullptr;
  // Handles refer to a window by this number rather than by pointer, so a handle to a window that
  // has been closed finds nothing instead of freed memory.
  std::uint64_t serial = 0;
  int top = 1;
  int left = 1;
  int rows = 1;
  int cols = 1;
  std::uint8_t colour = 0;
  int previous_border = 0;
  platform::CursorState previous_cursor;  // put back when the window closes
  // The cells as they were before opening, row by row. `close_top` reads them back in this same
  // order.
  std::vector<Cell> saved;
  // The attribute for each window cell, row by row, that an element without its own colour takes.
  // It is filled at opening and not changed by later drawing, so an element drawn again gets the
  // same colour.
  std::vector<std::uint8_t> beneath;
  std::vector<int> group_of;               // per element: the index of its Repeat element, -1 for none
  std::vector<int> choice_of;              // per Item element: the index of its Choice element, -1 for none
  std::vector<int> field_of;               // per element: its field number, 0 for none
  std::vector<std::vector<Value>> copies;  // per element, per repeat copy: what the screen shows
  std::vector<std::vector<Neighbours>> neighbours;  // per Choice element: its items' neighbours
  std::vector<FieldInfo> fields;
  std::vector<bool> edited;  // per field number (index 0 unused)
  // The field last completed, 0 before the first. Relative field references count from here.
  int current = 0;
  // The field that the next `field_entry` starts with. It may be out of range after a select;
  // `field_entry` then starts at 1.
  int next = 1;
  // While this is set, `read_field_key` answers without reading a key. It ends when entry runs
  // past the last field, or when the current field is selected again.
  bool pass = false;
  std::string help;

  const Element& element(std::size_t i) const { return def->elements[i]; }

  int copies_of(std::size_t i) const {
    int g = group_of[i];
    if (g < 0) return 1;
    const Repeat& r = std::get<Repeat>(element(static_cast<std::size_t>(g)));
    // A count below 1 is taken as 1, so there is at least one copy. 3 down and 2 across give 6.
    return std::max(1, r.down) * std::max(1, r.across);
  }
  // The copy that the index variable of the element's repeat group selects (1 without a group).
  int selected_copy(std::size_t i) const {
    int g = group_of[i];
    if (g < 0) return 1;
    const Repeat& r = std::get<Repeat>(element(static_cast<std::size_t>(g)));
    if (!r.index.bound()) return 1;
    int k = r.index.get().as_long();
    // An index outside 1 to the number of copies falls back to copy 1, so the result can be used
    // to index `copies` without another check.
    return k >= 1 && k <= copies_of(i) ? k : 1;
  }
  // The screen row and column of copy k of element i.
  std::pair<int, int> place(std::size_t i, int k) const {
    auto [row, col] = element_place(element(i));
    // Element positions count from 1 inside the window: row 2 in a window whose top is 5 lies on
    // screen row 2 + 5 - 1 = 6.
    row += top - 1;
    col += left - 1;
    int g = group_of[i];
    if (g >= 0) {
      const Repeat& r = std::get<Repeat>(element(static_cast<std::size_t>(g)));
      int down = std::max(1, r.down);
      // Copies run down first, then across. With 3 down, copy 5 gives 4 % 3 = 1 and 4 / 3 = 1, so
      // it lies one row step and one column step from copy 1.
      row += r.row_step * ((k - 1) % down);
      col += r.col_step * ((k - 1) / down);
    }
    return {row, col};
  }
  bool inside(int row, int col) const {
    return row >= top && row < top + rows && col >= left && col < left + cols;
  }
  std::uint8_t beneath_at(int row, int col) const {
    // `beneath` has no entry for a place outside the window, so the window colour stands in and
    // the index below stays in range. In a window 10 columns wide, the third cell of the second
    // row is index 1 * 10 + 2 = 12.
    if (!inside(row, col)) return colour;
    return beneath[static_cast<std::size_t>((row - top) * cols + (col - left))];
  }
  const Repeat* group(std::size_t i) const {
    int g = group_of[i];
    return g < 0 ? nullptr : &std::get<Repeat>(element(static_cast<std::size_t>(g)));
  }
  // The first and last field numbers among the members of the repeat group of element i, for moving from one
  // copy of the group to the next or back; {0, 0} when the element is in no group with an index variable, or
  // is the group's selection bar (which moves within its copies itself).
  std::pair<int, int> copy_fields(std::size_t i) const {
    const Repeat* r = group(i);
    if (r == nullptr || !r->index.bound() || std::holds_alternative<Bar>(element(i))) return {0, 0};
    int g = group_of[i];
    int first = 0;
    int last = 0;
    // The members directly follow their Repeat element, so the search ends at the first element
    // outside the group. Members that are not fields, such as texts, are skipped.
    for (std::size_t j = static_cast<std::size_t>(g) + 1; j < def->elements.size() && group_of[j] == g; ++j) {
      if (field_of[j] == 0) continue;
      if (first == 0) first = field_of[j];
      last = field_of[j];
    }
    return {first, last};
  }
};

// --- OpenScreen ---

OpenScreen::OpenScreen(OpenScreen&& other) noexcept
    : ui_(std::exchange(other.ui_, nullptr)), serial_(std::exchange(other.serial_, 0)) {}

// The handle's own window is closed before the other's is taken over, and the other is left empty
// so that one window does not have two owners. Without the self check, assigning a handle to
// itself would close its window.
OpenScreen& OpenScreen::operator=(OpenScreen&& other) noexcept {
  if (this != &other) {
    release();
    ui_ = std::exchange(other.ui_, nullptr);
    serial_ = std::exchange(other.serial_, 0);
  }
  return *this;
}

// A handle that still has its `Ui` calls into it here, so the `Ui` must outlive its handles.
OpenScreen::~OpenScreen() {
  release();
}

// Also closes the windows still open above this one, as it can't be taken out from under them.
// Clearing `ui_` makes a second call do nothing.
void OpenScreen::release() {
  if (ui_ != nullptr) ui_->close_serial(serial_, true);
  ui_ = nullptr;
}

// Unlike `release`, this leaves the window open when another lies on top of it. The handle keeps
// its serial, so `is_open` still answers and the destructor can close the window later.
void OpenScreen::close() {
  if (ui_ != nullptr) ui_->close_serial(serial_, false);
}

bool OpenScreen::is_open() const {
  return ui_ != nullptr && ui_->find(serial_) != nullptr;
}

// --- Ui ---

Ui::Ui(Display& display) : display_(display) {}

// Defined here because destroying the owned screens needs the full `Screen` type. Windows still
// open are freed without their saved cells being put back.
Ui::~Ui() = default;

Ui::Screen* Ui::top() {
  return screens_.empty() ? nullptr : screens_.back().get();
}
const Ui::Screen* Ui::top() const {
  return screens_.empty() ? nullptr : screens_.back().get();
}

Ui::Screen* Ui::find(std::uint64_t serial) {
  for (auto& s : screens_)
    if (s->serial == serial) return s.get();
  return nullptr;
}

// The cells, border and cursor are recorded before anything is painted or changed, since
// `close_top` puts back what was recorded here. The window starts with no current field and entry
// due at field 1.
OpenScreen Ui::open(const ScreenDef& def) {
  auto s = std::make_unique<Screen>();
  s->def = &def;
  s->serial = next_serial_++;
  s->rows = std::clamp(def.rows, 1, kScreenRows);
  s->cols = std::clamp(def.cols, 1, kScreenColumns);
  const int declared_rows =
      s->rows;  // the shadow lies along the window's own edges, also where it is clipped
  const int declared_cols = s->cols;
  // A coordinate held in a variable is read once, now; changing the variable later does not move
  // the window. With no coordinate given, `place_window` gets an empty value to decide from.
  auto coordinate = [](const Coordinate& c) -> std::optional<int> {
    switch (c.kind) {
      case Coordinate::Kind::kConstant:
        return c.constant;
      case Coordinate::Kind::kVariable:
        return c.var.get().as_long();
      case Coordinate::Kind::kNone:
        break;
    }
    return std::nullopt;
  };
  WindowPlace place =
      place_window(s->rows, s->cols, coordinate(def.row), coordinate(def.col), display_.current_area());
  s->top = place.row;
  s->left = place.col;
  // Cuts off what would run past the screen edge. A window of 10 rows whose top is at `kScreenRows
  // - 5` keeps 6 of them. The saving, painting and restoring loops rely on this to stay on the
  // screen.
  s->rows = std::min(s->rows, kScreenRows - s->top + 1);
  s->cols = std::min(s->cols, kScreenColumns - s->left + 1);

  // Save what lies under the window.
  auto& cells = display_.cells();
  s->saved.reserve(static_cast<std::size_t>(s->rows * s->cols));
  for (int r = s->top; r < s->top + s->rows; ++r)
    for (int c = s->left; c < s->left + s->cols; ++c)
      s->saved.push_back(cells.at(r, c));

  // The window colour, the blanking and the colour beneath.
  std::uint8_t previous = top() ? top()->colour : display_.screen_colour();
  // A window without a colour takes that of the window below, or the screen colour when it is the
  // first. The style applies in both cases, but the override on the next line replaces the result,
  // style included.
  s->colour = styled(def.colour.given ? def.colour.attr : previous, def.style);
  if (display_.override_on()) s->colour = display_.override_colour();
  s->previous_border = display_.border();
  s->previous_cursor = display_.cursor();
  if (def.border) display_.set_border(*def.border);
  // Drawing over without a colour leaves both characters and colours as they are. With a colour,
  // the characters stay and are recoloured; without `draw_over`, the area is blanked.
  bool keep_colours = def.draw_over && !def.colour.given;
  const std::uint8_t shadow_colour =
      display_.override_on() ? display_.override_colour() : platform::attr::kDarkGreyOnBlack;
  s->beneath.reserve(s->saved.size());
  for (int r = s->top; r < s->top + s->rows; ++r) {
    for (int c = s->left; c < s->left + s->cols; ++c) {
      Cell& cell = cells.at(r, c);
      // The shadow is worked out in positions counted from 1 within the window, against the size
      // before clipping. Each branch below pushes exactly one entry to `beneath`, which keeps its
      // index in step with the cells.
      const ShadowCell part =
          def.shadow ? window_shadow_cell(r - s->top + 1, c - s->left + 1, declared_rows, declared_cols)
                     : ShadowCell::kWindow;
      // A corner lies within the window's rectangle but shows what was there before, so the cell
      // is left alone.
      if (part == ShadowCell::kCorner) {
        s->beneath.push_back(cell.attr);
        continue;
      }
      // The character under the shadow stays readable; its attribute alone changes.
      if (part == ShadowCell::kShadow) {
        s->beneath.push_back(shadow_colour);
        cell.attr = display_.map(shadow_colour);
        continue;
      }
      if (keep_colours) {
        s->beneath.push_back(cell.attr);
        continue;
      }
      s->beneath.push_back(s->colour);
      if (def.draw_over) {
        cell.attr = display_.map(s->colour);
      } else {
        display_.put(r, c, ' ', s->colour);
      }
    }
  }
  display_.set_screen_colour(s->colour);

  // Groups, choices and field numbers.
  const std::size_t n = def.elements.size();
  s->group_of.assign(n, -1);
  s->choice_of.assign(n, -1);
  s->field_of.assign(n, 0);
  s->neighbours.assign(n, {});
  int members_left = 0;
  int group = -1;
  int choice = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const Element& e = def.elements[i];
    // The `members` elements after a Repeat belong to it. With a Repeat of 2 members at index 4
    // followed by two entries, elements 5 and 6 get group 4 and the element after them is free
    // again.
    if (members_left > 0) {
      s->group_of[i] = group;
      --members_left;
    }
    if (const Repeat* r = std::get_if<Repeat>(&e); r != nullptr && members_left == 0) {
      group = static_cast<int>(i);
      members_left = std::max(0, r->members);
      s->group_of[i] = -1;
    }
    // An Item belongs to the nearest Choice before it in the definition, even with other elements
    // between them.
    if (std::holds_alternative<Choice>(e)) choice = static_cast<int>(i);
    if (std::holds_alternative<Item>(e)) s->choice_of[i] = choice;
    // Fields are numbered from 1 in the order of the definition, so moving an element there
    // changes the numbers that callers select by.
    if (is_field(e)) {
      s->fields.push_back({i});
      s->field_of[i] = static_cast<int>(s->fields.size());
    }
  }
  s->edited.assign(s->fields.size() + 1, false);
  // This has to follow the loop above, because `copies_of` reads `group_of`. Copies start as empty
  // texts, and drawing then fills in those of the elements that have a variable.
  s->copies.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    s->copies[i].assign(static_cast<std::size_t>(s->copies_of(i)), Value(std::string()));
  s->help = help_name(def.help);

  // The reference stays good after the move below, since only the owning pointer goes into the
  // stack and not the window itself.
  Screen& screen = *s;
  screens_.push_back(std::move(s));
  draw_elements(screen);

  // The neighbours of every choice field's items.
  for (std::size_t i = 0; i < n; ++i) {
    const Choice* ch = std::get_if<Choice>(&def.elements[i]);
    if (ch == nullptr) continue;
    // The places are collected in definition order. `edit_field` goes through the items in the
    // same order and matches neighbours to items by counting, so the two loops must select alike.
    std::vector<ItemPlace> places;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (screen.choice_of[j] != static_cast<int>(i)) continue;
      const Item& item = std::get<Item>(def.elements[j]);
      auto [row, col] = screen.place(j, 1);
      // An empty item still counts as one column wide, so it takes up a place when the neighbours
      // are worked out.
      places.push_back({row, col, std::max<int>(1, static_cast<int>(item.text.size()))});
    }
    screen.neighbours[i] = work_out_neighbours(places, ch->wrap);
  }

  screen.current = 0;
  screen.next = 1;
  last_key_ = 0;
  current_help_ = screen.help.empty() ? default_help_ : screen.help;
  return OpenScreen(this, screen.serial);
}

// The definition is compared by address, so an equal copy of it does not count. Nothing happens
// when another window is on top.
void Ui::close(const ScreenDef& def) {
  if (const Screen* s = top(); s != nullptr && s->def == &def) close_top();
}

// With `down_to_it`, windows are closed from the top until the wanted one is gone. The check for
// an unknown serial comes first: without it, `top()` could be null below.
void Ui::close_serial(std::uint64_t serial, bool down_to_it) {
  if (find(serial) == nullptr) return;
  if (!down_to_it) {
    if (top()->serial == serial) close_top();
    return;
  }
  while (find(serial) != nullptr)
    close_top();
}

// Needs at least one open window; the callers make sure of that.
void Ui::close_top() {
  Screen& s = *screens_.back();
  auto& cells = display_.cells();
  std::size_t k = 0;
  for (int r = s.top; r < s.top + s.rows; ++r)
    for (int c = s.left; c < s.left + s.cols; ++c)
      cells.at(r, c) = s.saved[k++];
  display_.set_border(s.previous_border);
  // A cursor that the window's procedure showed (at a locator, say) does not stay behind on the screen
  // beneath: the cursor shows only where a field is edited.
  display_.console().set_cursor(s.previous_cursor);
  // This frees `s`, so the cells, border and cursor had to be put back before it.
  screens_.pop_back();
  if (Screen* now = top()) {
    display_.set_screen_colour(now->colour);
    current_help_ = now->help.empty() ? default_help_ : now->help;
  } else {
    current_help_ = default_help_;
  }
}

// --- Drawing ---

void Ui::draw_elements(Screen& s) {
  // Elements are drawn in definition order, so where two overlap the later one ends up on top.
  for (std::size_t i = 0; i < s.def->elements.size(); ++i) {
    if (std::holds_alternative<Repeat>(s.element(i))) continue;
    for (int k = 1; k <= s.copies_of(i); ++k)
      draw_element(s, i, k);
  }
}

// For an element with a variable, the value is first fetched into copy k and then drawn. Drawing
// therefore discards an edit that was kept in the copy but not stored in the variable. Pauses,
// bars and controls draw nothing here.
void Ui::draw_element(Screen& s, std::size_t i, int k) {
  const Element& e = s.element(i);
  auto [row, col] = s.place(i, k);
  auto colour_at = [&](const Colour& c, const Style& st, int r, int cc) {
    if (display_.override_on()) return display_.override_colour();
    return styled(c.given ? c.attr : s.beneath_at(r, cc), st);
  };
  auto put = [&](int r, int c, std::uint8_t ch, std::uint8_t attr) {
    // Texts, paint and items are clipped to the window, so a part that reaches beyond its edge is
    // left out.
    if (s.inside(r, c)) display_.put(r, c, ch, attr);
  };
  if (const Text* t = std::get_if<Text>(&e)) {
    std::string text = expand_text(t->text);
    for (std::size_t j = 0; j < text.size(); ++j) {
      int r = row;
      int c = col + static_cast<int>(j);
      // With a width, the text runs on in the next row. At width 10, the character at index 23
      // lands 23 / 10 = 2 rows down and 23 % 10 = 3 columns across.
      if (t->width > 0) {
        r = row + static_cast<int>(j) / t->width;
        c = col + static_cast<int>(j) % t->width;
      }
      // A transparent character uses up its position, but what is already on the screen there
      // stays.
      if (text[j] == kTransparent) continue;
      put(r, c, static_cast<std::uint8_t>(text[j]), colour_at(t->colour, t->style, r, c));
    }
  } else if (const Paint* p = std::get_if<Paint>(&e)) {
    for (int r = row; r < row + p->rows; ++r) {
      for (int c = col; c < col + p->cols; ++c) {
        if (!s.inside(r, c)) continue;
        std::uint8_t attr = colour_at(p->colour, p->style, r, c);
        if (p->keep_characters) {
          display_.cells().at(r, c).attr = display_.map(attr);
        } else {
          display_.put(r, c, ' ', attr);
        }
      }
    }
  } else if (const StringField* f = std::get_if<StringField>(&e)) {
    // Without a variable, the field shows what `set_string` last put in the copy, so that copy
    // must not be overwritten here.
    if (f->var.bound()) s.copies[i][static_cast<std::size_t>(k - 1)] = f->var.get();
    draw_field_value(s, i, k);
  } else if (const DisplayField* d = std::get_if<DisplayField>(&e)) {
    s.copies[i][static_cast<std::size_t>(k - 1)] = d->var.get();
    draw_field_value(s, i, k);
  } else if (const Entry* en = std::get_if<Entry>(&e)) {
    s.copies[i][static_cast<std::size_t>(k - 1)] = en->var.get();
    draw_field_value(s, i, k);
  } else if (const TextArea* ta = std::get_if<TextArea>(&e)) {
    s.copies[i][static_cast<std::size_t>(k - 1)] = ta->var.get();
    draw_field_value(s, i, k);
  } else if (const Choice* ch = std::get_if<Choice>(&e)) {
    s.copies[i][static_cast<std::size_t>(k - 1)] = ch->var.get();
    draw_field_value(s, i, k);
  } else if (const Item* it = std::get_if<Item>(&e)) {
    std::uint8_t attr = colour_at(it->colour, it->style, row, col);
    for (std::size_t j = 0; j < it->text.size(); ++j)
      put(row, col + static_cast<int>(j), static_cast<std::uint8_t>(it->text[j]), attr);
  }
}

// Draws what the screen's copy of element i (copy k) holds, in the element's normal colour.
void Ui::draw_field_value(Screen& s, std::size_t i, int k) {
  const Element& e = s.element(i);
  // Named variables rather than a structured binding, which the lambdas below could not capture in clang.
  const std::pair<int, int> place = s.place(i, k);
  const int row = place.first, col = place.second;
  const Value& v = s.copies[i][static_cast<std::size_t>(k - 1)];
  auto colour_at = [&](const Colour& c, const Style& st) {
    if (display_.override_on()) return display_.override_colour();
    return styled(c.given ? c.attr : s.beneath_at(row, col), st);
  };
  // Field values are clipped to the screen and not to the window, unlike the texts and items in
  // `draw_element`.
  auto write = [&](int r, int c, std::string_view text, std::uint8_t attr) {
    for (std::size_t j = 0; j < text.size(); ++j) {
      int cc = c + static_cast<int>(j);
      if (platform::CellBuffer::on_screen(r, cc))
        display_.put(r, cc, static_cast<std::uint8_t>(text[j]), attr);
    }
  };
  if (const StringField* f = std::get_if<StringField>(&e)) {
    write(row, col, padded(v.as_text(), f->width), colour_at(f->colour, f->style));
  } else if (const DisplayField* d = std::get_if<DisplayField>(&e)) {
    write(row, col, values::format(v, d->picture), colour_at(d->colour, d->style));
  } else if (const Entry* en = std::get_if<Entry>(&e)) {
    write(row, col, entry_text(*en, v), colour_at(en->colour, en->style));
  } else if (const Choice* ch = std::get_if<Choice>(&e)) {
    // Without a picture a choice shows no value of its own; its items are drawn as separate
    // elements.
    if (ch->picture) write(row, col, values::format(v, *ch->picture), colour_at(ch->colour, ch->style));
  } else if (const TextArea* ta = std::get_if<TextArea>(&e)) {
    std::string text = v.as_text();
    std::uint8_t attr = colour_at(ta->colour, ta->style);
    for (int r = 0; r < ta->rows; ++r) {
      // The text has no line breaks of its own here: each row takes the next `cols` characters.
      // With 20 columns, the third row starts at 2 * 20 = 40. Rows past the end of the text are
      // drawn blank, which wipes what a longer value left there.
      std::size_t from = static_cast<std::size_t>(r) * static_cast<std::size_t>(std::max(ta->cols, 0));
      std::string line = from < text.size() ? text.substr(from, static_cast<std::size_t>(ta->cols)) : "";
      write(row + r, col, padded(line, ta->cols), attr);
    }
  }
}

// --- Field entry ---

int Ui::field_count() const {
  const Screen* s = top();
  return s ? static_cast<int>(s->fields.size()) : 0;
}

int Ui::current_field() const {
  const Screen* s = top();
  return s ? s->current : 0;
}

int Ui::next_field() const {
  const Screen* s = top();
  return s ? s->next : 0;
}

bool Ui::passing() const {
  const Screen* s = top();
  return s != nullptr && s->pass;
}

void Ui::stop_pass() {
  if (Screen* s = top()) s->pass = false;
}

// Relative numbers count from the field last completed: after field 3, a relative -1 is field 2.
// The result is not checked for range; the callers do that where it matters.
int Ui::resolve(const Screen& s, FieldRef ref) const {
  return ref.relative ? s.current + ref.number : ref.number;
}

void Ui::select(FieldRef ref) {
  Screen* s = top();
  if (s == nullptr) return;
  int n = resolve(*s, ref);
  // Choosing the current field again means that it is to be edited, so a pass in progress ends
  // here.
  if (n == s->current) s->pass = false;
  s->next = n;
}

void Ui::select_pass_through() {
  if (Screen* s = top()) s->pass = true;
  last_key_ = 0;
}

// The copies go to the variables first. The order of the next two calls matters: `select` ends a
// pass when it picks the current field, so the pass must be switched on after it.
void Ui::pass_through_from_current() {
  update_fields();
  select(relative(0));
  select_pass_through();
}

void Ui::add_end_keys(int first, int last) {
  // When the list is full, further ranges are dropped without an error. The bounds may come in
  // either order: 9 and 4 are kept as 4 to 9.
  if (end_keys_.size() >= kMaxEndKeys) return;
  end_keys_.push_back({std::min(first, last), std::max(first, last)});
}

void Ui::set_end_keys(std::initializer_list<int> keys) {
  clear_end_keys();
  for (int k : keys)
    add_end_key(k);
}

bool Ui::is_end_key(int k) const {
  return std::any_of(end_keys_.begin(), end_keys_.end(),
                     [k](const KeyRange& r) { return k >= r.first && k <= r.last; });
}

// The new default shows at once only when the top window names no help of its own, since that
// comes before the default.
void Ui::set_default_help(std::string_view window) {
  default_help_ = help_name(window);
  const Screen* s = top();
  if (s == nullptr || s->help.empty()) current_help_ = default_help_;
}

// An empty name falls back to the window's help and then to the default. `edit_field` relies on
// this to drop the help of the field before.
void Ui::set_field_help(std::string_view window) {
  std::string name = help_name(window);
  if (name.empty()) {
    const Screen* s = top();
    name = s && !s->help.empty() ? s->help : default_help_;
  }
  current_help_ = name;
}

int Ui::read_key_with_help() {
  for (;;) {
    int k = display_.read_key();
    // With a help window set, the help keys are used up here and the loop reads another key. With
    // none set, they are returned like other keys.
    if ((k == key::kF1 || k == key::kShiftF1) && !current_help_.empty()) {
      if (values::clipped(current_help_) != kNoHelpWindow && help_hook_) {
        // What the hook does to the last key, the chosen item, the current help and the current
        // area is undone by `restore`, so the field being edited carries on as if the help had not
        // been shown.
        Kept kept = keep();
        help_hook_(kept.help);
        restore(kept);
      }
      continue;
    }
    last_key_ = k;
    return k;
  }
}

void Ui::restore(const Kept& kept) {
  last_key_ = kept.last_key;
  selected_choice_ = kept.selected_choice;
  current_help_ = kept.help;
  display_.set_current_area(kept.area);
}

int Ui::wait_key() {
  if (display_.in_idle()) platform::run_time_error(kAskAcceptInIdleProcedure, "wait for key");
  return read_key_with_help();
}

FieldKey Ui::read_field_key() {
  // During a pass no key is read and `last_key_` stays as it is. The editor gets key 0 marked as
  // an end key, whether or not 0 is in the end key list.
  if (passing()) return {0, true, true};
  int k = read_key_with_help();
  return {k, is_end_key(k), false};
}

void Ui::flash(int row, int col, int width, int rows) {
  ++flashes_;
  auto& cells = display_.cells();
  std::vector<Cell> kept;
  // Visits the cells row by row and skips those off the screen. Saving and restoring go through
  // this same walk, so the n-th saved cell returns to where it came from.
  auto each = [&](auto fn) {
    for (int r = row; r < row + rows; ++r)
      for (int c = col; c < col + width; ++c)
        if (platform::CellBuffer::on_screen(r, c)) fn(cells.at(r, c));
  };
  each([&](Cell& cell) { kept.push_back(cell); });
  for (int t = 0; t < kFlashTimes; ++t) {
    each([&](Cell& cell) {
      cell.attr = static_cast<std::uint8_t>(platform::reverse(cell.attr) | platform::kBlinkBit);
    });
    // A silent tone serves as the delay that keeps each state visible.
    display_.beep(kSilent, kFlashHundredths);
    std::size_t j = 0;
    each([&](Cell& cell) { cell = kept[j++]; });
    display_.beep(kSilent, kFlashHundredths);
  }
}

int Ui::field_entry() {
  if (display_.in_idle()) platform::run_time_error(kAskAcceptInIdleProcedure, "field entry");
  Screen* s = top();
  // `s` is used below without another check, which relies on `run_time_error` not returning.
  if (s == nullptr) platform::run_time_error(kNoOpenScreen, "field entry");
  int count = static_cast<int>(s->fields.size());
  if (count == 0) {
    s->current = 0;
    return 0;
  }
  // A selected number outside the fields starts again at the first one: with 5 fields, 7 becomes
  // 1.
  if (s->next < 1 || s->next > count) s->next = 1;
  // Fields passed over by a select are not edited.
  for (int f = std::max(1, s->current + 1); f < s->next; ++f)
    s->edited[static_cast<std::size_t>(f)] = false;
  // Backing out stays inside this loop, so the caller sees completed fields only. `next` is
  // already set when the number is returned, so a select made by the caller afterwards takes its
  // place.
  for (;;) {
    int f = s->next;
    if (edit_field(*s, f) == Direction::kForward) {
      s->current = f;
      next_after(*s, f);
      return f;
    }
    s->next = back_from(*s, f);
    if (s->next < 1 || s->next > count) s->next = 1;
  }
}

void Ui::next_after(Screen& s, int f) {
  int count = static_cast<int>(s.fields.size());
  std::size_t i = s.fields[static_cast<std::size_t>(f - 1)].element;
  // The last field of a copy of a repeat group goes on with the group's first field for the next copy.
  if (auto [first, last] = s.copy_fields(i); first != 0) {
    // With fields 3 and 4 in a group and its index at 2, completing field 4 sets the index to 3
    // and goes to field 3 again. After the last copy, entry leaves the group with the index still
    // on that copy.
    int k = s.selected_copy(i);
    if (f == last && k < s.copies_of(i)) {
      s.group(i)->index.assign(Value(k + 1));
      s.next = first;
      return;
    }
  }
  s.next = f + 1;
  // Running past the last field starts over at the first and ends a pass, which would otherwise
  // carry on into the next round.
  if (s.next > count) {
    s.next = 1;
    s.pass = false;
  }
}

int Ui::back_from(Screen& s, int f) {
  std::size_t i = s.fields[static_cast<std::size_t>(f - 1)].element;
  // A field's own way back comes before the other rules. Its relative number counts from f, not
  // through `resolve`, because `current` still holds the field completed last.
  if (std::optional<FieldRef> back = back_field(s.element(i)))
    return back->relative ? f + back->number : back->number;
  // Backing out of the first field of a copy goes to the last field of the copy before.
  if (auto [first, last] = s.copy_fields(i); first != 0) {
    int k = s.selected_copy(i);
    if (f == first && k > 1) {
      // The index moves first, so that `edit_field` finds the place and value of the copy before
      // when it looks up the selected copy again.
      s.group(i)->index.assign(Value(k - 1));
      return last;
    }
  }
  // Goes back over the fields really edited. If fields 2 and 3 were passed over by a select from 1
  // to 4, backing out of 4 goes to 1.
  for (int g = f - 1; g >= 1; --g) {
    if (s.edited[static_cast<std::size_t>(g)]) return g;
  }
  if (f == 1) beep();
  return 1;
}

// Fills an `EditContext` from the element, lets the matching editor work on it, and then stores
// and redraws. The repeat copy is fixed at the start, so k stays the same even if the group's
// index changes during the edit.
Direction Ui::edit_field(Screen& s, int number) {
  std::size_t i = s.fields[static_cast<std::size_t>(number - 1)].element;
  const Element& e = s.element(i);
  int k = s.selected_copy(i);
  const std::pair<int, int> place = s.place(i, k);  // not a structured binding: the lambdas below capture it
  const int row = place.first, col = place.second;
  if (std::holds_alternative<Control>(e)) {  // completes at once, either way; it has no width
    set_field_help({});
    display_.set_current_area(Area{row, col, 1, 0});
    return Direction::kForward;
  }
  EditContext ctx(*this, display_);
  ctx.row = row;
  ctx.col = col;
  // Editing starts from what the screen shows; a change made to the variable since it was last
  // drawn is not seen here.
  ctx.value = s.copies[i][static_cast<std::size_t>(k - 1)];
  auto colours = [&](const Colour& c, const Colour& sel, bool sel_reverse, const Style& st) {
    if (display_.override_on()) {
      ctx.colour = display_.override_colour();
      ctx.selected = platform::reverse(ctx.colour);
      return;
    }
    ctx.colour = styled(c.given ? c.attr : s.beneath_at(row, col), st);
    // A selected colour counts only when it is given and no reversal is asked for; otherwise the
    // normal colour is reversed.
    ctx.selected = sel.given && !sel_reverse ? sel.attr : platform::reverse(ctx.colour);
  };

  Editor* editor = nullptr;
  TextEditor text_editor;
  PictureEditor picture_editor;
  TextAreaEditor area_editor;
  PauseEditor pause_editor;
  ChoiceEditor choice_editor;
  BarEditor bar_editor;
  EntryOptions options;
  if (const Entry* en = std::get_if<Entry>(&e)) {
    ctx.width = entry_width(*en);
    ctx.picture = en->picture;
    ctx.var = en->var;
    ctx.options = options = en->options;
    colours(en->colour, en->selected, en->selected_reverse, en->style);
    ctx.text = edit_buffer(*en, ctx.value);
    // String pictures go to the text editor and other pictures to the picture editor. `store`
    // makes the same test to decide whether the text must be read back through the picture, so the
    // two have to agree.
    bool pictured = en->picture && en->picture->kind() != values::PictureKind::kString;
    editor = pictured ? static_cast<Editor*>(&picture_editor) : &text_editor;
  } else if (const TextArea* ta = std::get_if<TextArea>(&e)) {
    ctx.width = ta->cols;
    ctx.rows = ta->rows;
    ctx.cols = ta->cols;
    ctx.var = ta->var;
    ctx.options = options = ta->options;
    colours(ta->colour, ta->selected, ta->selected_reverse, ta->style);
    editor = &area_editor;
  } else if (const Pause* p = std::get_if<Pause>(&e)) {
    ctx.var = p->var;
    // Drawing does not fill a copy for a pause, so its value comes straight from the variable.
    ctx.value = p->var.get();
    // At least one column, so that a pause with an empty text is not taken for an invisible field
    // below and skipped.
    ctx.width = std::max<int>(1, static_cast<int>(p->var.stored_text().size()));
    colours(p->colour, Colour(), false, p->style);
    editor = &pause_editor;
  } else if (const Choice* ch = std::get_if<Choice>(&e)) {
    ctx.var = ch->var;
    ctx.picture = ch->picture;
    ctx.width = ch->picture ? ch->picture->width() : 0;
    ctx.wrap = ch->wrap;
    ctx.choose_on_letter = ch->choose_on_letter;
    ctx.field_help = ch->help;
    colours(ch->colour, ch->selected, ch->selected_reverse, ch->style);
    const auto& neighbours = s.neighbours[i];
    std::size_t n = 0;
    for (std::size_t j = i + 1; j < s.def->elements.size(); ++j) {
      if (s.choice_of[j] != static_cast<int>(i)) continue;
      const Item& item = std::get<Item>(s.element(j));
      auto [irow, icol] = s.place(j, 1);
      ItemView v;
      v.row = irow;
      v.col = icol;
      v.text = std::string(item.text);
      if (display_.override_on()) {
        v.colour = display_.override_colour();
        v.selected = platform::reverse(v.colour);
      } else {
        v.colour = styled(item.colour.given ? item.colour.attr : s.beneath_at(irow, icol), item.style);
        v.selected =
            item.selected.given && !item.selected_reverse ? item.selected.attr : platform::reverse(v.colour);
      }
      v.help = item.help;
      v.message = item.message;
      int hot = item.hot_key;
      // Without a hot key, the first character that is not blank serves: an item "  open" answers
      // to O. An item that is empty or all blank gets a blank.
      if (hot == 0) {
        std::size_t first = item.text.find_first_not_of(' ');
        hot = first == std::string_view::npos ? ' ' : static_cast<unsigned char>(item.text[first]);
      }
      // Codes from 0 to 255 are characters and become capitals. Others are kept as they are, since
      // the cast to `char` would mangle them.
      v.hot = hot >= 0 && hot < 256 ? static_cast<unsigned char>(edit::upper(static_cast<char>(hot))) : hot;
      if (n < neighbours.size()) v.neighbours = neighbours[n];
      ++n;
      ctx.items.push_back(std::move(v));
    }
    editor = &choice_editor;
  } else if (const Bar* b = std::get_if<Bar>(&e)) {
    ctx.var = b->var;
    ctx.width = b->width;
    ctx.bar_rows = std::max(1, b->rows);
    ctx.wrap = b->wrap;
    ctx.bar_colour_given = b->selected.given || display_.override_on();
    ctx.bar_colour =
        display_.override_on() ? platform::reverse(display_.override_colour()) : b->selected.attr;
    // The bar moves through the copies itself, so it starts from the place of copy 1 and gets the
    // steps, not the place of the copy selected now.
    auto [first_row, first_col] = s.place(i, 1);
    ctx.row = first_row;
    ctx.col = first_col;
    if (const Repeat* r = s.group(i)) {
      ctx.down = std::max(1, r->down);
      ctx.across = std::max(1, r->across);
      ctx.row_step = r->row_step;
      ctx.col_step = r->col_step;
    }
    editor = &bar_editor;
  }
  if (editor == nullptr) return Direction::kForward;

  // A field off the screen, or with nothing to show, completes without change.
  bool visible = row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenColumns &&
                 (ctx.width > 0 || std::holds_alternative<Choice>(e));
  // Returning here leaves the field unmarked in `edited`, so this visit does not make it a stop
  // for someone backing up later. Choices are let through with width 0, as without a picture they
  // show only their items.
  if (!visible) return Direction::kForward;

  set_field_help(element_help(e));
  display_.set_current_area(Area{row, col, std::holds_alternative<Bar>(e) ? ctx.bar_rows : 1, ctx.width});
  s.edited[static_cast<std::size_t>(number)] = true;

  bool saved_mode = insert_mode_;
  // A field that asks for a mode has it for its own edit only, and the former mode comes back
  // afterwards. Without such an option, a change of mode made during the edit stays in force for
  // later fields. If both options are set, insert wins.
  bool sets_mode = options.insert_mode || options.overwrite_mode;
  if (options.insert_mode) insert_mode_ = true;
  if (options.overwrite_mode && !options.insert_mode) insert_mode_ = false;
  platform::CursorState cursor = display_.cursor();
  Direction d = editor->edit(ctx);
  if (sets_mode) insert_mode_ = saved_mode;
  display_.console().set_cursor(cursor);

  // Backing out stores nothing, whatever the editor left in the context.
  if (d == Direction::kForward && ctx.result != EditContext::Result::kNothing) store(s, number, k, ctx);
  // Draws from the copy in the normal colour. This takes away the editor's colours and, after
  // backing out, brings the old value back on the screen.
  if (std::holds_alternative<Entry>(e) || std::holds_alternative<TextArea>(e)) draw_field_value(s, i, k);
  return d;
}

// The copy takes the new value in both cases, but the variable only when the result is `kStore`.
// An edit kept in the copy alone can still reach the variable through `update_fields`. Bars and
// pauses have no text to store and return early.
void Ui::store(Screen& s, int number, int k, const EditContext& ctx) {
  const std::string& text = ctx.text;
  bool assign = ctx.result == EditContext::Result::kStore;
  std::size_t i = s.fields[static_cast<std::size_t>(number - 1)].element;
  const Element& e = s.element(i);
  Value v;
  values::VarRef var;
  if (const Entry* en = std::get_if<Entry>(&e)) {
    var = en->var;
    bool pictured = en->picture && en->picture->kind() != values::PictureKind::kString;
    // A value that the editor worked out itself comes before its text, which is then not
    // converted.
    if (ctx.value_out) {
      v = *ctx.value_out;
    } else if (pictured) {
      v = values::read_back(text, *en->picture);
    } else if (en->options.left_justify) {
      // Leading blanks move to the end and the length stays the same: "  ab" becomes "ab  ". A
      // text of blanks alone stays blank.
      std::size_t first = text.find_first_not_of(' ');
      v = Value(padded(first == std::string::npos ? std::string_view() : std::string_view(text).substr(first),
                       static_cast<int>(text.size())));
    } else {
      v = Value(text);
    }
  } else if (const TextArea* ta = std::get_if<TextArea>(&e)) {
    var = ta->var;
    v = Value(text);
  } else if (const Choice* ch = std::get_if<Choice>(&e)) {
    var = ch->var;
    v = Value(text);
  } else {
    return;
  }
  s.copies[i][static_cast<std::size_t>(k - 1)] = v;
  if (assign) var.assign(v);
}

// --- Display and update ---

void Ui::display_fields() {
  Screen* s = top();
  if (s == nullptr) return;
  display_fields(1, static_cast<int>(s->fields.size()));
  for (std::size_t i = 0; i < s->def->elements.size(); ++i) {
    const Element& e = s->element(i);
    // A string field without a variable is left out, as there is nothing new to fetch for it. In a
    // repeat group only the copy selected by the index is refreshed.
    bool bound = std::holds_alternative<DisplayField>(e) ||
                 (std::holds_alternative<StringField>(e) && std::get<StringField>(e).var.bound());
    if (bound) draw_element(*s, i, s->selected_copy(i));
  }
}

void Ui::display_fields(int first, int last) {
  Screen* s = top();
  if (s == nullptr) return;
  int count = static_cast<int>(s->fields.size());
  // The bounds may come in either order and are cut to the fields there are: with 5 fields, 9 and
  // 4 mean 4 to 5. In a window without fields the loop does not run.
  int from = std::max(1, std::min(first, last));
  int to = std::min(count, std::max(first, last));
  for (int f = from; f <= to; ++f) {
    std::size_t i = s->fields[static_cast<std::size_t>(f - 1)].element;
    const Element& e = s->element(i);
    if (std::holds_alternative<Entry>(e) || std::holds_alternative<TextArea>(e) ||
        std::holds_alternative<Choice>(e)) {
      draw_element(*s, i, s->selected_copy(i));
    }
    if (std::holds_alternative<Choice>(e)) {
      for (std::size_t j = i + 1; j < s->def->elements.size(); ++j)
        if (s->choice_of[j] == static_cast<int>(i)) draw_element(*s, j, 1);
    }
  }
}

void Ui::update_fields() {
  if (const Screen* s = top()) update_fields(1, static_cast<int>(s->fields.size()));
}

// The reverse of displaying: it writes the screen copies to the variables and draws nothing.
// Within a repeat group this covers the selected copy only. Controls, bars and pauses are passed
// by.
void Ui::update_fields(int first, int last) {
  Screen* s = top();
  if (s == nullptr) return;
  int count = static_cast<int>(s->fields.size());
  int from = std::max(1, std::min(first, last));
  int to = std::min(count, std::max(first, last));
  for (int f = from; f <= to; ++f) {
    std::size_t i = s->fields[static_cast<std::size_t>(f - 1)].element;
    const Element& e = s->element(i);
    const Value& v = s->copies[i][static_cast<std::size_t>(s->selected_copy(i) - 1)];
    if (const Entry* en = std::get_if<Entry>(&e)) en->var.assign(v);
    if (const TextArea* ta = std::get_if<TextArea>(&e)) ta->var.assign(v);
    if (const Choice* ch = std::get_if<Choice>(&e)) ch->var.assign(v);
  }
}

// Several elements may share an id, and all of them are drawn.
void Ui::display_element(int id) {
  Screen* s = top();
  if (s == nullptr || id == 0) return;
  for (std::size_t i = 0; i < s->def->elements.size(); ++i)
    if (element_id(s->element(i)) == id) draw_element(*s, i, s->selected_copy(i));
}

void Ui::set_string(int id, std::string_view text) {
  Screen* s = top();
  if (s == nullptr || id == 0) return;
  for (std::size_t i = 0; i < s->def->elements.size(); ++i) {
    const StringField* f = std::get_if<StringField>(&s->element(i));
    if (f == nullptr || f->id != id) continue;
    int k = s->selected_copy(i);
    // The copy is cut or filled to the field's width, while the variable on the next line is given
    // the whole text.
    s->copies[i][static_cast<std::size_t>(k - 1)] = Value(padded(text, f->width));
    if (f->var.bound()) f->var.assign(Value(std::string(text)));
    // Draws straight from the copy. Going through `draw_element` would fetch the variable again
    // and replace the value just put there.
    draw_field_value(*s, i, k);
  }
}

// Answers with the screen copy of the first string field that has this id, whereas `set_string`
// changes every one. An unknown id gives an empty text.
std::string Ui::string_value(int id) const {
  const Screen* s = top();
  if (s == nullptr || id == 0) return {};
  for (std::size_t i = 0; i < s->def->elements.size(); ++i) {
    const StringField* f = std::get_if<StringField>(&s->element(i));
    if (f != nullptr && f->id == id)
      return s->copies[i][static_cast<std::size_t>(s->selected_copy(i) - 1)].as_text();
  }
  return {};
}

// --- Where fields are ---

const Ui::FieldInfo* Ui::field_info(std::optional<FieldRef> ref) const {
  const Screen* s = top();
  // Without a window or a reference, or with a number out of range, the result is null and the
  // callers answer from the current area instead. A result that is not null also means that there
  // is a top window, so they use `top()` unchecked.
  if (s == nullptr || !ref) return nullptr;
  int n = resolve(*s, *ref);
  if (n < 1 || n > static_cast<int>(s->fields.size())) return nullptr;
  return &s->fields[static_cast<std::size_t>(n - 1)];
}

int Ui::field_row(std::optional<FieldRef> ref) const {
  const FieldInfo* f = field_info(ref);
  if (f == nullptr) return display_.current_area().row;
  return top()->place(f->element, top()->selected_copy(f->element)).first;
}

int Ui::field_col(std::optional<FieldRef> ref) const {
  const FieldInfo* f = field_info(ref);
  if (f == nullptr) return display_.current_area().col;
  return top()->place(f->element, top()->selected_copy(f->element)).second;
}

int Ui::field_rows(std::optional<FieldRef> ref) const {
  const FieldInfo* f = field_info(ref);
  if (f == nullptr) return display_.current_area().rows;
  const Element& e = top()->element(f->element);
  if (const Bar* b = std::get_if<Bar>(&e)) return std::max(1, b->rows);
  if (std::holds_alternative<Control>(e)) return 0;
  return 1;
}

int Ui::field_cols(std::optional<FieldRef> ref) const {
  const FieldInfo* f = field_info(ref);
  if (f == nullptr) return display_.current_area().cols;
  const Element& e = top()->element(f->element);
  if (const Bar* b = std::get_if<Bar>(&e)) return b->width;
  if (const Entry* en = std::get_if<Entry>(&e)) return entry_width(*en);
  if (const TextArea* ta = std::get_if<TextArea>(&e)) return ta->cols;
  if (const Choice* ch = std::get_if<Choice>(&e)) return ch->picture ? ch->picture->width() : 0;
  // An empty pause text gives 0 here, although `edit_field` works with at least 1.
  if (const Pause* p = std::get_if<Pause>(&e)) return static_cast<int>(p->var.stored_text().size());
  return 0;
}

// For a number, the width follows its present value, unlike `entry_width`, which measures 0.
int Ui::variable_cols(values::VarRef var) {
  if (var.type().is_text()) return static_cast<int>(var.type().width);
  return static_cast<int>(var.get().as_text().size());
}

// --- Texts ---

std::string expand_text(std::string_view coded) {
  std::string out;
  out.reserve(coded.size());
  for (std::size_t i = 0; i < coded.size(); ++i) {
    // A run is coded as the byte FF, the character and its count: FF, '-', 5 gives "-----", and a
    // count of 0 gives nothing. An FF with fewer than two bytes after it is copied as an ordinary
    // character, so the text is not read past its end.
    if (coded[i] == '\xFF' && i + 2 < coded.size()) {
      out.append(static_cast<unsigned char>(coded[i + 2]), coded[i + 1]);
      i += 2;
    } else {
      out += coded[i];
    }
  }
  return out;
}

}  // namespace quillard::screen
