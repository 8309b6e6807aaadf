#include <algorithm>
#include <optional>

#include "platform/keys.h"
#include "screen/editors.h"
#include "screen/key_table.h"
#include "values/text.h"

namespace quillard::screen {

namespace key = platform::key;

namespace {

constexpr int kNone = Neighbours::kNoNeighbour;

// Whether the screen cells of a rectangle show only blanks.
bool shows_blanks(const Display& display, int row, int col, int rows, int width) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + width; ++c)
      if (platform::CellBuffer::on_screen(r, c) && display.cells().at(r, c).ch != ' ') return false;
  return true;
}

// The colours of a rectangle, kept while it is highlighted.
class Highlight {
 public:
  Highlight(Display& display, int row, int col, int rows, int width)
      : display_(display), row_(row), col_(col), rows_(rows), width_(width) {
    each([&](platform::Cell& cell) { kept_.push_back(cell.attr); });
  }
  ~Highlight() {
    std::size_t i = 0;
    each([&](platform::Cell& cell) { cell.attr = kept_[i++]; });
  }
  Highlight(const Highlight&) = delete;
  Highlight& operator=(const Highlight&) = delete;

  void colour(std::uint8_t attr) {
    each([&](platform::Cell& cell) { cell.attr = display_.map(attr); });
  }
  void reverse() {
    each([&](platform::Cell& cell) { cell.attr = display_.map(platform::reverse(cell.attr)); });
  }

 private:
  template <class Fn>
  void each(Fn fn) {
    for (int r = row_; r < row_ + rows_; ++r)
      for (int c = col_; c < col_ + width_; ++c)
        if (platform::CellBuffer::on_screen(r, c)) fn(display_.cells().at(r, c));
  }

  Display& display_;
  int row_, col_, rows_, width_;
  std::vector<std::uint8_t> kept_;
};

using edit::KeyBinding;
using edit::KeyHandler;
using edit::kGoOn;
using edit::Outcome;

// A choice field while the highlight moves among its items.
class ChoiceMenu {
 public:
  explicit ChoiceMenu(EditContext& ctx)
      : ctx_(ctx), items_(ctx.items), count_(static_cast<int>(items_.size())) {}

  // Starts on the item whose text equals the variable (items showing only blanks never match), else on the
  // first; false when every item shows only blanks.
  bool start();
  // Highlights the current item and acts on one key.
  Outcome on_item();
  // The field's own area shows the current item's message (or text) in the colour given.
  void show_menu_line(std::uint8_t attr);

 private:
  static const KeyBinding<ChoiceMenu> kKeys[];

  const ItemView& item(int i) const { return items_[static_cast<std::size_t>(i)]; }
  int width(int i) const { return std::max(1, static_cast<int>(item(i).text.size())); }
  bool blank(int i) const { return shows_blanks(ctx_.display, item(i).row, item(i).col, 1, width(i)); }
  int neighbour(int i, int Neighbours::*dir) const { return item(i).neighbours.*dir; }
  // Every movement passes over items that show only blanks, going on in the same direction.
  template <class Step>
  int skip(int from, Step step) const {
    int i = from;
    for (int n = 0; n < count_ && i != kNone && blank(i); ++n)
      i = step(i);
    return i != kNone && blank(i) ? kNone : i;
  }
  int far_end(int i, bool rightmost) const;
  Outcome choose(int i);
  Outcome on_key(const FieldKey& k);

  Outcome enter(int code);
  Outcome esc(int code);
  Outcome up(int code);
  Outcome down(int code);
  Outcome sideways(int code);
  Outcome home(int code);
  Outcome end(int code);
  Outcome tab(int code);
  Outcome back_tab(int code);
  Outcome hot_key(int code);

  EditContext& ctx_;
  const std::vector<ItemView>& items_;
  const int count_;
  int cur_ = 0;
  std::string menu_line_;  // what the field's own area shows
};

const KeyBinding<ChoiceMenu> ChoiceMenu::kKeys[] = {
    {key::kEnter, &ChoiceMenu::enter},   {key::kEsc, &ChoiceMenu::esc},
    {key::kUp, &ChoiceMenu::up},         {key::kDown, &ChoiceMenu::down},
    {key::kLeft, &ChoiceMenu::sideways}, {key::kRight, &ChoiceMenu::sideways},
    {key::kHome, &ChoiceMenu::home},     {key::kEnd, &ChoiceMenu::end},
    {key::kTab, &ChoiceMenu::tab},       {key::kShiftTab, &ChoiceMenu::back_tab},
};

bool ChoiceMenu::start() {
  std::string wanted(values::clipped(ctx_.var.get().as_text()));
  cur_ = 0;
  for (int i = 0; i < count_; ++i) {
    if (values::clipped(item(i).text) == wanted && !blank(i)) {
      cur_ = i;
      break;
    }
  }
  cur_ = skip(cur_, [&](int i) { return (i + 1) % count_; });
  return cur_ != kNone;
}

Outcome ChoiceMenu::on_item() {
  const ItemView& it = item(cur_);
  Highlight highlight(ctx_.display, it.row, it.col, 1, width(cur_));
  highlight.colour(it.selected);
  menu_line_ = std::string(it.message.empty() ? std::string_view(it.text) : it.message);
  show_menu_line(ctx_.selected);
  ctx_.display.set_current_area(Area{it.row, it.col, 1, width(cur_)});
  ctx_.ui.set_field_help(it.help.empty() ? ctx_.field_help : it.help);
  return on_key(ctx_.ui.read_field_key());
}

void ChoiceMenu::show_menu_line(std::uint8_t attr) {
  if (ctx_.width <= 0 || ctx_.picture == nullptr) return;
  std::string text = values::format(values::Value(menu_line_), *ctx_.picture);
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    ctx_.display.put(ctx_.row, ctx_.col + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                     attr);
}

// The item at the far end of the row in the other direction.
int ChoiceMenu::far_end(int i, bool rightmost) const {
  int best = i;
  for (int j = 0; j < count_; ++j) {
    if (item(j).row != item(i).row) continue;
    int c = item(j).col;
    int b = item(best).col;
    if (rightmost ? c > b : c < b) best = j;
  }
  return best;
}

Outcome ChoiceMenu::choose(int i) {
  ctx_.ui.set_selected_choice(i + 1);
  ctx_.text = item(i).text;
  ctx_.result = EditContext::Result::kStore;
  return Direction::kForward;
}

// An end key leaves the field with nothing chosen and the variable kept; pass-through chooses the current
// item.
Outcome ChoiceMenu::on_key(const FieldKey& k) {
  if (k.completes && !k.pass) return Direction::kForward;
  if (k.pass) return choose(cur_);
  if (KeyHandler<ChoiceMenu> handler = edit::handler_for(kKeys, k.code)) return (this->*handler)(k.code);
  return hot_key(k.code);
}

Outcome ChoiceMenu::enter(int) {
  return choose(cur_);
}

Outcome ChoiceMenu::esc(int) {
  return Direction::kBackward;
}

// Up from the top item leaves the field backward.
Outcome ChoiceMenu::up(int) {
  int next = skip(neighbour(cur_, &Neighbours::up), [&](int i) { return neighbour(i, &Neighbours::up); });
  if (next == kNone) return Direction::kBackward;
  cur_ = next;
  return kGoOn;
}

// Down from the bottom item leaves the field forward, choosing the item when the field wraps.
Outcome ChoiceMenu::down(int) {
  int next = skip(neighbour(cur_, &Neighbours::down), [&](int i) { return neighbour(i, &Neighbours::down); });
  if (next == kNone) return ctx_.wrap ? choose(cur_) : Outcome(Direction::kForward);
  cur_ = next;
  return kGoOn;
}

// Left and Right go round the row: past its end to the item at its other end.
Outcome ChoiceMenu::sideways(int code) {
  bool left = code == key::kLeft;
  int Neighbours::*dir = left ? &Neighbours::left : &Neighbours::right;
  auto step = [&](int i) {
    int n = neighbour(i, dir);
    return n == kNone ? far_end(i, left) : n;
  };
  int next = skip(step(cur_), step);
  if (next != kNone) cur_ = next;
  return kGoOn;
}

Outcome ChoiceMenu::home(int) {
  int next = skip(0, [&](int i) { return i + 1 < count_ ? i + 1 : kNone; });
  if (next != kNone) cur_ = next;
  return kGoOn;
}

Outcome ChoiceMenu::end(int) {
  int next = skip(count_ - 1, [&](int i) { return i > 0 ? i - 1 : kNone; });
  if (next != kNone) cur_ = next;
  return kGoOn;
}

// Tab goes to the next item in list order; past the last (without wrap) it leaves the field forward.
Outcome ChoiceMenu::tab(int) {
  auto step = [&](int i) { return i + 1 < count_ ? i + 1 : (ctx_.wrap ? 0 : kNone); };
  int next = skip(step(cur_), step);
  if (next == kNone) return Direction::kForward;
  cur_ = next;
  return kGoOn;
}

Outcome ChoiceMenu::back_tab(int) {
  auto step = [&](int i) { return i > 0 ? i - 1 : (ctx_.wrap ? count_ - 1 : kNone); };
  int next = skip(step(cur_), step);
  if (next == kNone) return Direction::kBackward;
  cur_ = next;
  return kGoOn;
}

// A character goes to the next item with that hot character (and chooses it when the field says so); any
// other key beeps.
Outcome ChoiceMenu::hot_key(int code) {
  int ch = key::is_character(code) ? static_cast<unsigned char>(edit::upper(static_cast<char>(code))) : -1;
  int found = kNone;
  for (int n = 1; n <= count_ && ch >= 0; ++n) {
    int j = (cur_ + n) % count_;
    if (item(j).hot != ' ' && item(j).hot == ch && !blank(j)) {
      found = j;
      break;
    }
  }
  if (found == kNone) {
    ctx_.ui.beep();
    return kGoOn;
  }
  if (ctx_.choose_on_letter) return choose(found);
  cur_ = found;
  return kGoOn;
}

// A selection bar while it moves over the rows (and columns) of its repeat group. Positions are numbered
// 1 ... down * across, down each column in turn.
class BarList {
 public:
  explicit BarList(EditContext& ctx)
      : ctx_(ctx),
        down_(std::max(1, ctx.down)),
        across_(std::max(1, ctx.across)),
        total_(down_ * across_),
        n_(ctx.var.get().as_long()) {}

  // Starts on the position the variable holds (the first when it holds none), passing over positions that
  // show only blanks; false when every position does.
  bool start();
  // Highlights the bar where it stands and reads a key.
  FieldKey read_key();
  Outcome on_key(const FieldKey& k);

 private:
  static const KeyBinding<BarList> kKeys[];
  enum class Move { kUp, kDown, kLeft, kRight, kTab, kShiftTab };

  std::pair<int, int> place(int n) const {
    return {ctx_.row + ctx_.row_step * ((n - 1) % down_), ctx_.col + ctx_.col_step * ((n - 1) / down_)};
  }
  bool blank(int n) const {
    auto [r, c] = place(n);
    return shows_blanks(ctx_.display, r, c, ctx_.bar_rows, ctx_.width);
  }
  void store() { ctx_.var.assign(values::Value(n_)); }
  std::optional<int> step(Move m, int p) const;
  std::optional<int> travel(Move m) const;

  Outcome choose(int code);
  Outcome esc(int code);
  Outcome down_or_scroll(int code);
  Outcome back_tab(int code);
  Outcome sideways(int code);
  Outcome home_or_end(int code);

  EditContext& ctx_;
  const int down_;
  const int across_;
  const int total_;
  int n_;  // where the bar stands
};

// The keys that choose the position the bar stands on (a character does too).
const KeyBinding<BarList> BarList::kKeys[] = {
    {key::kEnter, &BarList::choose},
    {key::kBackspace, &BarList::choose},
    {key::kPgUp, &BarList::choose},
    {key::kPgDn, &BarList::choose},
    {key::kIns, &BarList::choose},
    {key::kDel, &BarList::choose},
    {key::kCtrlPgUp, &BarList::choose},
    {key::kCtrlPgDn, &BarList::choose},
    {key::kEsc, &BarList::esc},
    {key::kUp, &BarList::down_or_scroll},
    {key::kDown, &BarList::down_or_scroll},
    {key::kTab, &BarList::down_or_scroll},
    {key::kShiftTab, &BarList::back_tab},
    {key::kLeft, &BarList::sideways},
    {key::kRight, &BarList::sideways},
    {key::kHome, &BarList::home_or_end},
    {key::kEnd, &BarList::home_or_end},
};

bool BarList::start() {
  if (n_ < 1 || n_ > total_) n_ = 1;
  if (!blank(n_)) return true;
  for (int p = 1; p <= total_; ++p) {
    if (!blank(p)) {
      n_ = p;
      return true;
    }
  }
  return false;
}

FieldKey BarList::read_key() {
  auto [r, c] = place(n_);
  Highlight highlight(ctx_.display, r, c, ctx_.bar_rows, ctx_.width);
  if (ctx_.bar_colour_given) {
    highlight.colour(ctx_.bar_colour);
  } else {
    highlight.reverse();
  }
  ctx_.display.set_current_area(Area{r, c, ctx_.bar_rows, ctx_.width});
  return ctx_.ui.read_field_key();
}

// An end key keeps the position with nothing chosen; pass-through and a character choose it.
Outcome BarList::on_key(const FieldKey& k) {
  if (k.completes && !k.pass) {
    store();
    return Direction::kForward;
  }
  if (k.pass || (k.code >= key::kFirstCharacter && k.code <= 255)) return choose(k.code);
  if (KeyHandler<BarList> handler = edit::handler_for(kKeys, k.code)) return (this->*handler)(k.code);
  ctx_.ui.beep();
  return kGoOn;
}

// One step of a movement; nullopt at an edge without wrap.
std::optional<int> BarList::step(Move m, int p) const {
  switch (m) {
    case Move::kUp:
      if (down_ == 1 || p % down_ == 1) return ctx_.wrap ? std::optional<int>(p + down_ - 1) : std::nullopt;
      return p - 1;
    case Move::kDown:
      if (p % down_ == 0) return ctx_.wrap ? std::optional<int>(p - down_ + 1) : std::nullopt;
      return p + 1;
    case Move::kLeft:
      return p <= down_ ? p + down_ * (across_ - 1) : p - down_;
    case Move::kRight:
      return p > down_ * (across_ - 1) ? p - down_ * (across_ - 1) : p + down_;
    case Move::kTab:
      if (p == total_) return ctx_.wrap ? std::optional<int>(1) : std::nullopt;
      return p + 1;
    case Move::kShiftTab:
      if (p == 1) return ctx_.wrap ? std::optional<int>(total_) : std::nullopt;
      return p - 1;
  }
  return std::nullopt;
}

// A movement, passing over positions that show only blanks; nullopt when it reaches an edge. While it passes
// over blanks, Up and Left go on as Shift-Tab, and Down and Right as Tab, when they would not move further.
std::optional<int> BarList::travel(Move m) const {
  int p = n_;
  for (int guard = 0; guard <= 2 * total_; ++guard) {
    std::optional<int> q = step(m, p);
    if (!q || *q == p) {
      if (p == n_) return q ? std::optional<int>(n_) : std::nullopt;
      if (m == Move::kTab || m == Move::kShiftTab) return std::nullopt;
      m = (m == Move::kUp || m == Move::kLeft) ? Move::kShiftTab : Move::kTab;
      continue;
    }
    p = *q;
    if (p == n_ || !blank(p)) return p;
  }
  return n_;
}

Outcome BarList::choose(int) {
  store();
  ctx_.ui.set_selected_choice(n_);
  return Direction::kForward;
}

Outcome BarList::esc(int) {
  return Direction::kBackward;
}

// Up, Down and Tab move the bar; at the end of the column or list the field is left so the procedure scrolls.
Outcome BarList::down_or_scroll(int code) {
  Move m = code == key::kUp ? Move::kUp : code == key::kDown ? Move::kDown : Move::kTab;
  std::optional<int> to = travel(m);
  if (!to) {
    store();
    return Direction::kForward;
  }
  n_ = *to;
  return kGoOn;
}

Outcome BarList::back_tab(int) {
  std::optional<int> to = travel(Move::kShiftTab);
  if (!to) return Direction::kBackward;
  n_ = *to;
  return kGoOn;
}

Outcome BarList::sideways(int code) {
  std::optional<int> to = travel(code == key::kLeft ? Move::kLeft : Move::kRight);
  if (to) n_ = *to;
  return kGoOn;
}

// To the first (last) position that shows more than blanks.
Outcome BarList::home_or_end(int code) {
  int p = code == key::kHome ? 1 : total_;
  int dir = code == key::kHome ? 1 : -1;
  while (p >= 1 && p <= total_ && blank(p))
    p += dir;
  if (p >= 1 && p <= total_) n_ = p;
  return kGoOn;
}

}  // namespace

Direction ChoiceEditor::edit(EditContext& ctx) {
  ctx.ui.set_selected_choice(0);
  ctx.result = EditContext::Result::kNothing;
  if (ctx.items.empty()) return Direction::kForward;
  ChoiceMenu menu(ctx);
  if (!menu.start()) return Direction::kForward;
  for (;;) {
    if (Outcome done = menu.on_item()) {  // the item's own colours are back
      menu.show_menu_line(ctx.colour);
      return *done;
    }
  }
}

Direction BarEditor::edit(EditContext& ctx) {
  ctx.result = EditContext::Result::kNothing;
  ctx.ui.set_selected_choice(0);
  BarList bar(ctx);
  if (!bar.start()) return Direction::kForward;  // nothing to choose from: as an invisible entry control
  for (;;) {
    if (Outcome done = bar.on_key(bar.read_key())) return *done;
  }
}

}  // namespace quillard::screen
