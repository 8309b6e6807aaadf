// The field-entry cycle: from the next field on, each field is handed to the editor of its kind until one is
// completed; backward moves go to the back-field or the last field edited. Here too are the keys that end
// field entry, pass-through, the help key and the current help window.

#include <algorithm>

#include "platform/colour.h"
#include "platform/exit.h"
#include "platform/keys.h"
#include "screen/editors.h"
#include "screen/ui.h"
#include "screen/window_stack.h"
#include "values/text.h"

namespace quillard::screen {

using engine::Window;
using platform::Cell;
using values::Value;
namespace key = platform::key;

namespace {

constexpr std::size_t kHelpNameLength = 8;
constexpr int kFlashTimes = 2;
constexpr int kFlashHundredths = 8;
constexpr int kSilent = 0;  // a "tone" below 100 Hz is a silent pause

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

bool pictured(const Entry& e) {
  return e.picture && e.picture->kind() != values::PictureKind::kString;
}

// The text an editor starts from: a text variable's whole value (it may be longer than the picture), a
// number through its picture.
std::string edit_buffer(const Entry& e, const Value& v) {
  if (e.var.type().is_text() && (!e.picture || e.picture->kind() == values::PictureKind::kString))
    return engine::padded(v.as_text(), static_cast<int>(e.var.type().width));
  return engine::entry_text(e, v);
}

// A field's colour and its colour while edited (a selected colour given, else the reverse of its colour).
struct FieldColours {
  std::uint8_t colour = 0;
  std::uint8_t selected = 0;
};
FieldColours field_colours(const Display& display, std::uint8_t beneath, const Colour& colour,
                           const Colour& selected, bool selected_reverse, const Style& style) {
  FieldColours out;
  out.colour = engine::shown_colour(display, beneath, colour, style);
  out.selected = !display.override_on() && selected.given && !selected_reverse
                     ? selected.attr
                     : platform::reverse(out.colour);
  return out;
}

// One editor of each kind; field entry hands a field to the one for its kind.
struct FieldEditors {
  TextEditor text;
  PictureEditor picture;
  TextAreaEditor area;
  PauseEditor pause;
  ChoiceEditor choice;
  BarEditor bar;
};

// The edit context filled in from a field's declaration, and the editor for the field's kind. The context
// comes with the field's place and the screen's copy of its value.
class EditorSetup {
 public:
  EditorSetup(const Window& w, std::size_t element, EditContext& ctx, FieldEditors& editors)
      : w_(w), element_(element), ctx_(ctx), editors_(editors) {}

  Editor* operator()(const Entry& en) {
    ctx_.width = engine::entry_width(en);
    ctx_.picture = en.picture;
    ctx_.var = en.var;
    ctx_.options = en.options;
    set_colours(en.colour, en.selected, en.selected_reverse, en.style);
    ctx_.text = edit_buffer(en, ctx_.value);
    return pictured(en) ? static_cast<Editor*>(&editors_.picture) : &editors_.text;
  }

  Editor* operator()(const TextArea& ta) {
    ctx_.width = ta.cols;
    ctx_.rows = ta.rows;
    ctx_.cols = ta.cols;
    ctx_.var = ta.var;
    ctx_.options = ta.options;
    set_colours(ta.colour, ta.selected, ta.selected_reverse, ta.style);
    return &editors_.area;
  }

  // A pause shows its variable itself, not a copy.
  Editor* operator()(const Pause& p) {
    ctx_.var = p.var;
    ctx_.value = p.var.get();
    ctx_.width = std::max<int>(1, static_cast<int>(p.var.stored_text().size()));
    set_colours(p.colour, Colour(), false, p.style);
    return &editors_.pause;
  }

  Editor* operator()(const Choice& ch) {
    ctx_.var = ch.var;
    ctx_.picture = ch.picture;
    ctx_.width = ch.picture ? ch.picture->width() : 0;
    ctx_.wrap = ch.wrap;
    ctx_.choose_on_letter = ch.choose_on_letter;
    ctx_.field_help = ch.help;
    set_colours(ch.colour, ch.selected, ch.selected_reverse, ch.style);
    add_items();
    return &editors_.choice;
  }

  // A bar is placed at its first copy and moves over the copies of its repeat group itself.
  Editor* operator()(const Bar& b) {
    const Display& display = ctx_.display;
    ctx_.var = b.var;
    ctx_.width = b.width;
    ctx_.bar_rows = std::max(1, b.rows);
    ctx_.wrap = b.wrap;
    ctx_.bar_colour_given = b.selected.given || display.override_on();
    ctx_.bar_colour = display.override_on() ? platform::reverse(display.override_colour()) : b.selected.attr;
    auto [first_row, first_col] = w_.place(element_, 1);
    ctx_.row = first_row;
    ctx_.col = first_col;
    if (const Repeat* r = w_.group(element_)) {
      ctx_.down = std::max(1, r->down);
      ctx_.across = std::max(1, r->across);
      ctx_.row_step = r->row_step;
      ctx_.col_step = r->col_step;
    }
    return &editors_.bar;
  }

  // Elements that are not edited.
  template <class Other>
  Editor* operator()(const Other&) {
    return nullptr;
  }

 private:
  void set_colours(const Colour& colour, const Colour& selected, bool selected_reverse, const Style& style) {
    FieldColours c = field_colours(ctx_.display, w_.beneath_at(ctx_.row, ctx_.col), colour, selected,
                                   selected_reverse, style);
    ctx_.colour = c.colour;
    ctx_.selected = c.selected;
  }

  // The choice field's items as the editor sees them: place, colours, help, message, hot character and
  // neighbours.
  void add_items() {
    const auto& neighbours = w_.neighbours[element_];
    std::size_t n = 0;
    for (std::size_t j = element_ + 1; j < w_.def->elements.size(); ++j) {
      if (w_.choice_of[j] != static_cast<int>(element_)) continue;
      ItemView v = item_view(std::get<Item>(w_.element(j)), j);
      if (n < neighbours.size()) v.neighbours = neighbours[n];
      ++n;
      ctx_.items.push_back(std::move(v));
    }
  }

  ItemView item_view(const Item& item, std::size_t j) const {
    ItemView v;
    auto [row, col] = w_.place(j, 1);
    v.row = row;
    v.col = col;
    v.text = std::string(item.text);
    FieldColours c = field_colours(ctx_.display, w_.beneath_at(row, col), item.colour, item.selected,
                                   item.selected_reverse, item.style);
    v.colour = c.colour;
    v.selected = c.selected;
    v.help = item.help;
    v.message = item.message;
    int hot = item.hot_key;
    if (hot == 0) {  // the item's first character that is not blank
      std::size_t first = item.text.find_first_not_of(' ');
      hot = first == std::string_view::npos ? ' ' : static_cast<unsigned char>(item.text[first]);
    }
    v.hot = hot >= 0 && hot < 256 ? static_cast<unsigned char>(edit::upper(static_cast<char>(hot))) : hot;
    return v;
  }

  const Window& w_;
  const std::size_t element_;
  EditContext& ctx_;
  FieldEditors& editors_;
};

// What an editor produced, into the screen's copy of the field and, unless an end key completed it, into its
// variable.
void store(Window& w, int number, int k, const EditContext& ctx) {
  const std::string& text = ctx.text;
  std::size_t i = w.field_element(number);
  const Element& e = w.element(i);
  Value v;
  values::VarRef var;
  if (const Entry* en = std::get_if<Entry>(&e)) {
    var = en->var;
    if (ctx.value_out) {
      v = *ctx.value_out;
    } else if (pictured(*en)) {
      v = values::read_back(text, *en->picture);
    } else if (en->options.left_justify) {
      std::size_t first = text.find_first_not_of(' ');
      v = Value(engine::padded(
          first == std::string::npos ? std::string_view() : std::string_view(text).substr(first),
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
  w.copy(i, k) = v;
  if (ctx.result == EditContext::Result::kStore) var.assign(v);
}

// The field after field f: the last field of a copy of a repeat group goes on with the group's first field
// for the next copy; after the last field, field 1 and the pass ends.
void next_after(Window& w, int f) {
  std::size_t i = w.field_element(f);
  if (auto [first, last] = w.copy_fields(i); first != 0) {
    int k = w.selected_copy(i);
    if (f == last && k < w.copies_of(i)) {
      w.group(i)->index.assign(Value(k + 1));
      w.next = first;
      return;
    }
  }
  w.next = f + 1;
  if (w.next > w.field_count()) {
    w.next = 1;
    w.pass = false;
  }
}

// The field that backing out of field f goes to: its back-field; from the first field of a copy of a repeat
// group the last field of the copy before; else the last field edited before it (field 1, with a beep when
// backing out of field 1 itself).
int back_from(Window& w, Display& display, int f) {
  std::size_t i = w.field_element(f);
  if (std::optional<FieldRef> back = back_field(w.element(i)))
    return back->relative ? f + back->number : back->number;
  if (auto [first, last] = w.copy_fields(i); first != 0) {
    int k = w.selected_copy(i);
    if (f == first && k > 1) {
      w.group(i)->index.assign(Value(k - 1));
      return last;
    }
  }
  for (int g = f - 1; g >= 1; --g) {
    if (w.edited[static_cast<std::size_t>(g)]) return g;
  }
  if (f == 1) display.beep();
  return 1;
}

}  // namespace

namespace engine {

std::string help_name(std::string_view name) {
  std::string out(values::clipped(name.substr(0, std::min(name.size(), kHelpNameLength))));
  for (char& c : out)
    c = edit::upper(c);
  if (out.empty()) return out;
  out.resize(kHelpNameLength, ' ');
  return out;
}

}  // namespace engine

// --- The cycle ---

int Ui::field_entry() {
  if (display_.in_idle()) platform::run_time_error(kAskAcceptInIdleProcedure, "field entry");
  Window* w = top();
  if (w == nullptr) platform::run_time_error(kNoOpenScreen, "field entry");
  const int count = w->field_count();
  if (count == 0) {
    w->current = 0;
    return 0;
  }
  if (w->next < 1 || w->next > count) w->next = 1;
  // Fields passed over by a select are not edited.
  for (int f = std::max(1, w->current + 1); f < w->next; ++f)
    w->edited[static_cast<std::size_t>(f)] = false;
  for (;;) {
    int f = w->next;
    if (edit_field(*w, f) == Direction::kForward) {
      w->current = f;
      next_after(*w, f);
      return f;
    }
    w->next = back_from(*w, display_, f);
    if (w->next < 1 || w->next > count) w->next = 1;
  }
}

Direction Ui::edit_field(Window& w, int number) {
  const std::size_t i = w.field_element(number);
  const Element& e = w.element(i);
  const int k = w.selected_copy(i);
  auto [row, col] = w.place(i, k);
  if (std::holds_alternative<Control>(e)) {  // completes at once, either way; it has no width
    set_field_help({});
    display_.set_current_area(Area{row, col, 1, 0});
    return Direction::kForward;
  }

  EditContext ctx(*this, display_);
  ctx.row = row;
  ctx.col = col;
  ctx.value = w.copy(i, k);
  FieldEditors editors;
  Editor* editor = std::visit(EditorSetup(w, i, ctx, editors), e);
  if (editor == nullptr) return Direction::kForward;
  // A field off the screen, or with nothing to show, completes without change.
  bool visible =
      platform::CellBuffer::on_screen(row, col) && (ctx.width > 0 || std::holds_alternative<Choice>(e));
  if (!visible) return Direction::kForward;

  set_field_help(element_help(e));
  display_.set_current_area(Area{row, col, std::holds_alternative<Bar>(e) ? ctx.bar_rows : 1, ctx.width});
  w.edited[static_cast<std::size_t>(number)] = true;
  Direction d = run_editor(*editor, ctx);
  if (d == Direction::kForward && ctx.result != EditContext::Result::kNothing) store(w, number, k, ctx);
  if (std::holds_alternative<Entry>(e) || std::holds_alternative<TextArea>(e))
    engine::draw_field_value(w, display_, i, k);
  return d;
}

// The field's own editing mode (insert or overwrite) holds while it is edited; the cursor is put back after.
Direction Ui::run_editor(Editor& editor, EditContext& ctx) {
  const EntryOptions& options = ctx.options;
  const bool saved_mode = insert_mode_;
  const bool sets_mode = options.insert_mode || options.overwrite_mode;
  if (options.insert_mode) insert_mode_ = true;
  if (options.overwrite_mode && !options.insert_mode) insert_mode_ = false;
  platform::CursorState cursor = display_.cursor();
  Direction d = editor.edit(ctx);
  if (sets_mode) insert_mode_ = saved_mode;
  display_.console().set_cursor(cursor);
  return d;
}

// --- Which field is next ---

int Ui::field_count() const {
  const Window* w = top();
  return w ? w->field_count() : 0;
}

int Ui::current_field() const {
  const Window* w = top();
  return w ? w->current : 0;
}

int Ui::next_field() const {
  const Window* w = top();
  return w ? w->next : 0;
}

bool Ui::passing() const {
  const Window* w = top();
  return w != nullptr && w->pass;
}

void Ui::stop_pass() {
  if (Window* w = top()) w->pass = false;
}

void Ui::select(FieldRef ref) {
  Window* w = top();
  if (w == nullptr) return;
  int n = w->resolve(ref);
  if (n == w->current) w->pass = false;
  w->next = n;
}

void Ui::select_pass_through() {
  if (Window* w = top()) w->pass = true;
  last_key_ = 0;
}

void Ui::pass_through_from_current() {
  update_fields();
  select(relative(0));
  select_pass_through();
}

// --- End keys ---

void Ui::add_end_keys(int first, int last) {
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

// --- Help ---

void Ui::set_default_help(std::string_view window) {
  default_help_ = engine::help_name(window);
  const Window* w = top();
  if (w == nullptr || w->help.empty()) current_help_ = default_help_;
}

void Ui::set_field_help(std::string_view window) {
  std::string name = engine::help_name(window);
  if (name.empty()) {
    const Window* w = top();
    name = w && !w->help.empty() ? w->help : default_help_;
  }
  current_help_ = name;
}

void Ui::restore(const Kept& kept) {
  last_key_ = kept.last_key;
  selected_choice_ = kept.selected_choice;
  current_help_ = kept.help;
  display_.set_current_area(kept.area);
}

// --- Keys ---

// The help key shows the current help window (with the interaction state kept around it) and is not
// returned, unless no help window is set.
int Ui::read_key_with_help() {
  for (;;) {
    int k = display_.read_key();
    if ((k == key::kF1 || k == key::kShiftF1) && !current_help_.empty()) {
      if (values::clipped(current_help_) != kNoHelpWindow && help_hook_) {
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

int Ui::wait_key() {
  if (display_.in_idle()) platform::run_time_error(kAskAcceptInIdleProcedure, "wait for key");
  return read_key_with_help();
}

FieldKey Ui::read_field_key() {
  if (passing()) return {0, true, true};
  int k = read_key_with_help();
  return {k, is_end_key(k), false};
}

void Ui::flash(int row, int col, int width, int rows) {
  ++flashes_;
  auto& cells = display_.cells();
  std::vector<Cell> kept;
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
    display_.beep(kSilent, kFlashHundredths);
    std::size_t j = 0;
    each([&](Cell& cell) { cell = kept[j++]; });
    display_.beep(kSilent, kFlashHundredths);
  }
}

}  // namespace quillard::screen
