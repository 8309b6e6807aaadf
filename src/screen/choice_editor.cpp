#include <algorithm>
#include <optional>

#include "platform/keys.h"
#include "screen/editors.h"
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

}  // namespace

Direction ChoiceEditor::edit(EditContext& ctx) {
  auto& items = ctx.items;
  const int count = static_cast<int>(items.size());
  ctx.ui.set_selected_choice(0);
  ctx.result = EditContext::Result::kNothing;
  if (count == 0) return Direction::kForward;

  auto width = [&](int i) {
    return std::max(1, static_cast<int>(items[static_cast<std::size_t>(i)].text.size()));
  };
  auto blank = [&](int i) {
    const ItemView& it = items[static_cast<std::size_t>(i)];
    return shows_blanks(ctx.display, it.row, it.col, 1, width(i));
  };
  // Every movement passes over items that show only blanks, going on in the same direction.
  auto skip = [&](int from, auto step) -> int {
    int i = from;
    for (int n = 0; n < count && i != kNone && blank(i); ++n)
      i = step(i);
    return i != kNone && blank(i) ? kNone : i;
  };

  // Start on the item whose text equals the variable (items showing only blanks never match), else the first.
  std::string wanted(values::clipped(ctx.var.get().as_text()));
  int cur = 0;
  for (int i = 0; i < count; ++i) {
    if (values::clipped(items[static_cast<std::size_t>(i)].text) == wanted && !blank(i)) {
      cur = i;
      break;
    }
  }
  cur = skip(cur, [&](int i) { return (i + 1) % count; });
  if (cur == kNone) return Direction::kForward;

  std::string menu_line;  // what the field's own area shows
  auto show_menu_line = [&](std::uint8_t attr) {
    if (ctx.width <= 0 || ctx.picture == nullptr) return;
    std::string text = values::format(values::Value(menu_line), *ctx.picture);
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
      ctx.display.put(ctx.row, ctx.col + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                      attr);
  };
  auto choose = [&](int i) {
    ctx.ui.set_selected_choice(i + 1);
    ctx.text = items[static_cast<std::size_t>(i)].text;
    ctx.result = EditContext::Result::kStore;
    return Direction::kForward;
  };
  auto neighbour = [&](int i, int Neighbours::*dir) {
    return items[static_cast<std::size_t>(i)].neighbours.*dir;
  };
  // The item at the far end of the row in the other direction.
  auto far_end = [&](int i, bool rightmost) {
    int best = i;
    for (int j = 0; j < count; ++j) {
      if (items[static_cast<std::size_t>(j)].row != items[static_cast<std::size_t>(i)].row) continue;
      int c = items[static_cast<std::size_t>(j)].col;
      int b = items[static_cast<std::size_t>(best)].col;
      if (rightmost ? c > b : c < b) best = j;
    }
    return best;
  };

  for (;;) {
    const ItemView& it = items[static_cast<std::size_t>(cur)];
    std::optional<Direction> done;
    {
      Highlight highlight(ctx.display, it.row, it.col, 1, width(cur));
      highlight.colour(it.selected);
      menu_line = std::string(it.message.empty() ? std::string_view(it.text) : it.message);
      show_menu_line(ctx.selected);
      ctx.display.set_current_area(Area{it.row, it.col, 1, width(cur)});
      ctx.ui.set_field_help(it.help.empty() ? ctx.field_help : it.help);

      FieldKey k = ctx.ui.read_field_key();
      int code = k.code;
      if (k.completes && !k.pass) {
        done = Direction::kForward;  // an end key: nothing chosen, the variable kept
      } else if (k.pass || code == key::kEnter) {
        done = choose(cur);
      } else {
        int next = cur;
        switch (code) {
          case key::kEsc:
            done = Direction::kBackward;
            break;
          case key::kUp:
            next =
                skip(neighbour(cur, &Neighbours::up), [&](int i) { return neighbour(i, &Neighbours::up); });
            if (next == kNone) done = Direction::kBackward;
            break;
          case key::kDown:
            next = skip(neighbour(cur, &Neighbours::down),
                        [&](int i) { return neighbour(i, &Neighbours::down); });
            if (next == kNone) done = ctx.wrap ? choose(cur) : Direction::kForward;
            break;
          case key::kLeft:
          case key::kRight: {
            bool left = code == key::kLeft;
            int Neighbours::*dir = left ? &Neighbours::left : &Neighbours::right;
            auto step = [&](int i) {
              int n = neighbour(i, dir);
              return n == kNone ? far_end(i, left) : n;
            };
            next = skip(step(cur), step);
            if (next == kNone) next = cur;
            break;
          }
          case key::kHome:
            next = skip(0, [&](int i) { return i + 1 < count ? i + 1 : kNone; });
            break;
          case key::kEnd:
            next = skip(count - 1, [&](int i) { return i > 0 ? i - 1 : kNone; });
            break;
          case key::kTab: {
            auto step = [&](int i) { return i + 1 < count ? i + 1 : (ctx.wrap ? 0 : kNone); };
            next = skip(step(cur), step);
            if (next == kNone) done = Direction::kForward;
            break;
          }
          case key::kShiftTab: {
            auto step = [&](int i) { return i > 0 ? i - 1 : (ctx.wrap ? count - 1 : kNone); };
            next = skip(step(cur), step);
            if (next == kNone) done = Direction::kBackward;
            break;
          }
          default: {
            int ch = key::is_character(code)
                         ? static_cast<unsigned char>(edit::upper(static_cast<char>(code)))
                         : -1;
            int found = kNone;
            for (int n = 1; n <= count && ch >= 0; ++n) {
              int j = (cur + n) % count;
              const ItemView& cand = items[static_cast<std::size_t>(j)];
              if (cand.hot != ' ' && cand.hot == ch && !blank(j)) {
                found = j;
                break;
              }
            }
            if (found == kNone) {
              ctx.ui.beep();
            } else {
              next = found;
              if (ctx.choose_on_letter) done = choose(found);
            }
            break;
          }
        }
        if (!done && next != kNone) cur = next;
      }
    }
    if (done) {
      show_menu_line(ctx.colour);
      return *done;
    }
  }
}

Direction BarEditor::edit(EditContext& ctx) {
  const int down = std::max(1, ctx.down);
  const int across = std::max(1, ctx.across);
  const int total = down * across;
  ctx.result = EditContext::Result::kNothing;
  ctx.ui.set_selected_choice(0);

  auto place = [&](int n) {
    return std::pair<int, int>{ctx.row + ctx.row_step * ((n - 1) % down),
                               ctx.col + ctx.col_step * ((n - 1) / down)};
  };
  auto blank = [&](int n) {
    auto [r, c] = place(n);
    return shows_blanks(ctx.display, r, c, ctx.bar_rows, ctx.width);
  };
  auto store = [&](int n) { ctx.var.assign(values::Value(n)); };

  int n = ctx.var.get().as_long();
  if (n < 1 || n > total) n = 1;
  if (blank(n)) {
    int first = 0;
    for (int p = 1; p <= total && first == 0; ++p)
      if (!blank(p)) first = p;
    if (first == 0) return Direction::kForward;  // nothing to choose from: as an invisible entry control
    n = first;
  }

  // One step of a movement; nullopt at an edge without wrap.
  enum class Move { kUp, kDown, kLeft, kRight, kTab, kShiftTab };
  auto step = [&](Move m, int p) -> std::optional<int> {
    switch (m) {
      case Move::kUp:
        if (down == 1 || p % down == 1) return ctx.wrap ? std::optional<int>(p + down - 1) : std::nullopt;
        return p - 1;
      case Move::kDown:
        if (p % down == 0) return ctx.wrap ? std::optional<int>(p - down + 1) : std::nullopt;
        return p + 1;
      case Move::kLeft:
        return p <= down ? p + down * (across - 1) : p - down;
      case Move::kRight:
        return p > down * (across - 1) ? p - down * (across - 1) : p + down;
      case Move::kTab:
        if (p == total) return ctx.wrap ? std::optional<int>(1) : std::nullopt;
        return p + 1;
      case Move::kShiftTab:
        if (p == 1) return ctx.wrap ? std::optional<int>(total) : std::nullopt;
        return p - 1;
    }
    return std::nullopt;
  };
  // A movement, passing over positions that show only blanks; nullopt when it reaches an edge. While it
  // passes over blanks, Up and Left go on as Shift-Tab, and Down and Right as Tab, when they would not move
  // further.
  auto travel = [&](Move m) -> std::optional<int> {
    int p = n;
    for (int guard = 0; guard <= 2 * total; ++guard) {
      std::optional<int> q = step(m, p);
      if (!q || *q == p) {
        if (p == n) return q ? std::optional<int>(n) : std::nullopt;
        if (m == Move::kTab || m == Move::kShiftTab) return std::nullopt;
        m = (m == Move::kUp || m == Move::kLeft) ? Move::kShiftTab : Move::kTab;
        continue;
      }
      p = *q;
      if (p == n || !blank(p)) return p;
    }
    return n;
  };

  for (;;) {
    auto [r, c] = place(n);
    FieldKey k;
    {
      Highlight highlight(ctx.display, r, c, ctx.bar_rows, ctx.width);
      if (ctx.bar_colour_given) {
        highlight.colour(ctx.bar_colour);
      } else {
        highlight.reverse();
      }
      ctx.display.set_current_area(Area{r, c, ctx.bar_rows, ctx.width});
      k = ctx.ui.read_field_key();
    }
    int code = k.code;
    if (k.completes && !k.pass) {  // an end key: the position kept, nothing chosen
      store(n);
      return Direction::kForward;
    }
    bool completing = k.pass || code == key::kEnter || code == key::kBackspace || code == key::kPgUp ||
                      code == key::kPgDn || code == key::kIns || code == key::kDel ||
                      code == key::kCtrlPgUp || code == key::kCtrlPgDn ||
                      (code >= key::kFirstCharacter && code <= 255);
    if (completing) {
      store(n);
      ctx.ui.set_selected_choice(n);
      return Direction::kForward;
    }
    switch (code) {
      case key::kEsc:
        return Direction::kBackward;
      case key::kUp:
      case key::kDown:
      case key::kTab: {
        Move m = code == key::kUp ? Move::kUp : code == key::kDown ? Move::kDown : Move::kTab;
        std::optional<int> to = travel(m);
        if (!to) {  // at the end of the column or list: the procedure scrolls
          store(n);
          return Direction::kForward;
        }
        n = *to;
        break;
      }
      case key::kShiftTab: {
        std::optional<int> to = travel(Move::kShiftTab);
        if (!to) return Direction::kBackward;
        n = *to;
        break;
      }
      case key::kLeft:
      case key::kRight: {
        std::optional<int> to = travel(code == key::kLeft ? Move::kLeft : Move::kRight);
        if (to) n = *to;
        break;
      }
      case key::kHome:
      case key::kEnd: {
        int p = code == key::kHome ? 1 : total;
        int dir = code == key::kHome ? 1 : -1;
        while (p >= 1 && p <= total && blank(p))
          p += dir;
        if (p >= 1 && p <= total) n = p;
        break;
      }
      default:
        ctx.ui.beep();
        break;
    }
  }
}

}  // namespace quillard::screen
