#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/keys.h"
#include "screen/editors.h"
#include "values/dates.h"

namespace quillard::screen {

namespace key = platform::key;
using values::PictureKind;
using values::PositionClass;
using values::Value;

namespace {

// The digits of a picture entry field: one per digit position of the template, in template order.
class DigitField {
 public:
  explicit DigitField(const values::Picture& picture) : p_(picture) {
    auto pos = p_.positions();
    for (int i = 0; i < p_.width(); ++i) {
      const values::Position& here = pos[static_cast<std::size_t>(i)];
      if (!here.digit()) continue;
      // A group of digits starts after a literal position (a group separator does not break it).
      bool starts = place_.empty() || !continues(i - 1);
      if (starts) group_starts_.push_back(static_cast<int>(place_.size()));
      group_of_.push_back(static_cast<int>(group_starts_.size()) - 1);
      place_.push_back(i);
    }
    digits_.assign(place_.size(), 0);
    last_integer_ = count() - 1;
    if (p_.kind() == PictureKind::kNumeric && p_.decimal_point() >= 0) {
      last_integer_ = -1;
      for (int j = 0; j < count(); ++j)
        if (place_[static_cast<std::size_t>(j)] < p_.decimal_point()) last_integer_ = j;
    }
  }

  int count() const { return static_cast<int>(place_.size()); }
  int place(int j) const { return place_[static_cast<std::size_t>(j)]; }
  int& digit(int j) { return digits_[static_cast<std::size_t>(j)]; }
  int digit(int j) const { return digits_[static_cast<std::size_t>(j)]; }
  int last_integer() const { return last_integer_; }
  bool has_decimals() const { return last_integer_ < count() - 1; }
  int group(int j) const { return group_of_[static_cast<std::size_t>(std::min(j, count() - 1))]; }
  int group_start(int g) const { return group_starts_[static_cast<std::size_t>(g)]; }
  int groups() const { return static_cast<int>(group_starts_.size()); }
  int group_end(int g) const { return g + 1 < groups() ? group_start(g + 1) - 1 : count() - 1; }

  void load(const std::string& shown) {
    for (int j = 0; j < count(); ++j) {
      char c =
          static_cast<std::size_t>(place(j)) < shown.size() ? shown[static_cast<std::size_t>(place(j))] : ' ';
      digit(j) = c >= '0' && c <= '9' ? c - '0' : 0;
    }
  }
  void clear() { std::fill(digits_.begin(), digits_.end(), 0); }
  bool zero() const {
    return std::all_of(digits_.begin(), digits_.end(), [](int d) { return d == 0; });
  }

  // The text shown while editing: leading zeros of a group in suppressed positions before the cursor are
  // blank; a group separator shows only after a digit shown.
  std::string shown(int cursor, bool negative) const {
    auto pos = p_.positions();
    std::string out(static_cast<std::size_t>(p_.width()), ' ');
    int cursor_place = cursor < count() ? place(cursor) : p_.width();
    bool digit_shown = false;
    int j = 0;
    bool leading = true;
    for (int i = 0; i < p_.width(); ++i) {
      const values::Position& here = pos[static_cast<std::size_t>(i)];
      char& c = out[static_cast<std::size_t>(i)];
      if (here.digit()) {
        if (j < count() && group_start(group(j)) == j) leading = true;
        int d = digit(j);
        if (d != 0) leading = false;
        bool blank = here.suppress && d == 0 && leading && i < cursor_place;
        c = blank ? ' ' : static_cast<char>('0' + d);
        if (!blank) digit_shown = true;
        ++j;
        continue;
      }
      switch (here.cls) {
        case PositionClass::kGroupSeparator:
          c = digit_shown ? here.ch : ' ';
          break;
        case PositionClass::kSign:
          c = negative ? p_.numeric().negative_sign : p_.numeric().positive_sign;
          break;
        default:
          c = here.ch;
          break;
      }
    }
    return out;
  }

  // The template with every digit written out, for reading back a date, time or pattern.
  std::string full_text() const {
    auto pos = p_.positions();
    std::string out;
    int j = 0;
    for (int i = 0; i < p_.width(); ++i) {
      const values::Position& here = pos[static_cast<std::size_t>(i)];
      if (here.digit()) {
        out += static_cast<char>('0' + digit(j++));
      } else if (here.cls == PositionClass::kMeridian) {
        out += 'A';
      } else {
        out += here.ch;
      }
    }
    return out;
  }

  // A numeric picture's value from its digits.
  Value number(bool negative) const {
    std::int64_t integer = 0;
    for (int j = 0; j <= last_integer_; ++j)
      integer = integer * 10 + digit(j);
    if (!has_decimals()) {
      std::int64_t v = negative ? -integer : integer;
      if (v >= INT32_MIN && v <= INT32_MAX) return Value(static_cast<std::int32_t>(v));
      return Value(static_cast<double>(v));
    }
    double fraction = 0;
    double scale = 1;
    for (int j = last_integer_ + 1; j < count(); ++j) {
      fraction = fraction * 10 + digit(j);
      scale *= 10;
    }
    double v = static_cast<double>(integer) + fraction / scale;
    return Value(negative ? -v : v);
  }

 private:
  bool continues(int i) const {
    if (i < 0) return false;
    const values::Position& here = p_.positions()[static_cast<std::size_t>(i)];
    return here.digit() || here.cls == PositionClass::kGroupSeparator;
  }

  const values::Picture& p_;
  std::vector<int> place_;
  std::vector<int> digits_;
  std::vector<int> group_of_;
  std::vector<int> group_starts_;
  int last_integer_ = 0;
};

}  // namespace

Direction PictureEditor::edit(EditContext& ctx) {
  const values::Picture& p = *ctx.picture;
  DigitField f(p);
  const int n = f.count();
  if (n == 0) return Direction::kForward;
  const EntryOptions& opt = ctx.options;
  const bool numeric = p.kind() == PictureKind::kNumeric;
  const bool dated = p.kind() == PictureKind::kDate || p.kind() == PictureKind::kTime;

  bool negative = false;
  bool typed = false;
  bool in_place = true;
  bool fresh = true;  // from the right: the first digit typed clears the value
  int cursor = 0;

  auto start_position = [&] { return in_place ? 0 : std::max(0, f.last_integer()); };
  auto restart = [&] {
    f.load(values::format(ctx.value, p));
    negative = numeric && ctx.value.as_real() < 0;
    in_place = !ctx.ui.insert_mode();
    fresh = true;
    typed = false;
    cursor = start_position();
  };
  restart();

  // Two-digit years typed today are taken in the hundred years around this year.
  const int year_base = values::two_digit_year_base(ctx.display.clock().now().year);
  auto value = [&]() -> Value {
    if (!typed) return ctx.value;  // a field passed over untouched keeps its value exactly
    if (numeric) return f.number(negative);
    return values::read_back(f.full_text(), p, year_base);
  };
  // Completion with the value worked out; a required field that is zero (a date or time that is no valid
  // one) is refused.
  auto complete = [&]() -> bool {
    Value v = value();
    if (opt.required && !v.test()) {
      ctx.ui.stop_pass();
      if (dated) {
        ctx.ui.beep();
        cursor = start_position();
      } else {
        ctx.ui.flash(ctx.row, ctx.col, p.width());
      }
      return false;
    }
    ctx.value_out = v;
    ctx.text = values::format(v, p);
    ctx.result = EditContext::Result::kStore;
    return true;
  };
  auto literal_key = [&](int code) -> bool {
    if (!key::is_character(code) || code == ' ') return false;
    for (const values::Position& pos : p.positions()) {
      if (pos.digit() || pos.cls == PositionClass::kSign || pos.cls == PositionClass::kMeridian) continue;
      if (pos.ch == static_cast<char>(code)) return true;
    }
    return false;
  };

  for (;;) {
    std::string text = f.shown(cursor, negative);
    for (int i = 0; i < p.width(); ++i)
      ctx.display.put(ctx.row, ctx.col + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                      ctx.selected);
    int cursor_col = cursor < n ? f.place(cursor) : std::min(f.place(n - 1) + 1, p.width() - 1);
    edit::show_cursor(ctx, ctx.row, ctx.col + cursor_col);

    FieldKey k = ctx.ui.read_field_key();
    if (k.completes) {
      if (!k.pass) {
        ctx.value_out = value();
        ctx.text = values::format(*ctx.value_out, p);
        ctx.result = EditContext::Result::kCopyOnly;
        return Direction::kForward;
      }
      if (complete()) return Direction::kForward;
      continue;
    }
    int code = k.code;
    if (code == ' ') code = '0';

    if (code >= '0' && code <= '9') {
      int d = code - '0';
      if (in_place) {
        if (cursor >= n) {
          ctx.ui.beep();
          continue;
        }
        f.digit(cursor) = d;
        typed = true;
        ++cursor;
        if (cursor >= n && opt.auto_advance && complete()) return Direction::kForward;
        continue;
      }
      int last = f.last_integer();
      if (fresh) {
        f.clear();
        negative = false;
        fresh = false;
      }
      if (last < 0 || f.digit(0) != 0) {
        if (f.has_decimals()) {  // the integer part is full: typing goes on in the decimals
          in_place = true;
          cursor = last + 1;
          f.digit(cursor) = d;
          ++cursor;
          typed = true;
          if (cursor >= n && opt.auto_advance && complete()) return Direction::kForward;
        } else {
          ctx.ui.beep();
        }
        continue;
      }
      for (int j = 0; j < last; ++j)
        f.digit(j) = f.digit(j + 1);
      f.digit(last) = d;
      typed = true;
      if (opt.auto_advance && !f.has_decimals() && f.digit(0) != 0 && complete()) return Direction::kForward;
      continue;
    }

    if (numeric && (code == '+' || code == '-' || code == key::kKeypadPlus || code == key::kKeypadMinus)) {
      negative = code == '-' || code == key::kKeypadMinus;
      typed = true;
      if (complete()) return Direction::kForward;
      continue;
    }
    if (literal_key(code)) {
      char c = static_cast<char>(code);
      auto pos = p.positions();
      int here = cursor < n ? f.place(cursor) : p.width();
      if (here > 0 && pos[static_cast<std::size_t>(here - 1)].ch == c &&
          !pos[static_cast<std::size_t>(here - 1)].digit())
        continue;  // just after it: nothing to do
      int found = -1;
      for (int i = here; i < p.width(); ++i) {
        if (!pos[static_cast<std::size_t>(i)].digit() && pos[static_cast<std::size_t>(i)].ch == c) {
          found = i;
          break;
        }
      }
      int target = -1;
      for (int j = 0; j < n && found >= 0; ++j) {
        if (f.place(j) > found) {
          target = j;
          break;
        }
      }
      if (target < 0) {
        ctx.ui.beep();
        continue;
      }
      if (in_place) {
        // The digits typed into the current group go to its right end.
        int g = f.group(std::min(cursor, n - 1));
        int first = f.group_start(g);
        int end = f.group_end(g);
        int typed_count = std::min(cursor, end + 1) - first;
        if (typed_count > 0 && cursor <= end + 1) {
          std::vector<int> kept;
          for (int j = first; j < first + typed_count; ++j)
            kept.push_back(f.digit(j));
          for (int j = first; j <= end; ++j)
            f.digit(j) = 0;
          for (int j = 0; j < typed_count; ++j)
            f.digit(end - typed_count + 1 + j) = kept[static_cast<std::size_t>(j)];
        }
      }
      cursor = target;
      in_place = true;
      continue;
    }

    switch (code) {
      case key::kKeypadPlus:
      case key::kKeypadMinus:
      case key::kEnter:
      case key::kDown:
        if (complete()) return Direction::kForward;
        break;
      case key::kLeft:
        if (cursor == 0) {
          ctx.ui.beep();
        } else {
          cursor = std::min(cursor, n) - 1;
          in_place = true;
        }
        break;
      case key::kRight:
        if (cursor >= n - 1) {
          bool full = in_place || f.digit(0) != 0;
          if (opt.auto_advance && full) {
            if (complete()) return Direction::kForward;
          } else {
            ctx.ui.beep();
          }
        } else {
          ++cursor;
          in_place = true;
        }
        break;
      case key::kHome:
        cursor = start_position();
        break;
      case key::kEnd:
        cursor = n - 1;
        in_place = true;
        break;
      case key::kTab: {
        int g = f.group(std::min(cursor, n - 1));
        if (cursor >= n || g + 1 >= f.groups()) {
          ctx.ui.beep();
        } else {
          cursor = f.group_start(g + 1);
          in_place = true;
        }
        break;
      }
      case key::kShiftTab: {
        int g = f.group(std::min(cursor, n - 1));
        if (g == 0) {
          ctx.ui.beep();
        } else {
          cursor = f.group_start(g - 1);
          in_place = true;
        }
        break;
      }
      case key::kBackspace:
        if (in_place) {
          if (cursor == 0) {
            ctx.ui.beep();
          } else {
            cursor = std::min(cursor, n) - 1;
            f.digit(cursor) = 0;
            typed = true;
          }
        } else {
          for (int j = std::max(0, f.last_integer()); j > 0; --j)
            f.digit(j) = f.digit(j - 1);
          f.digit(0) = 0;
          typed = true;
        }
        break;
      case key::kCtrlHome:
        f.clear();
        negative = false;
        typed = true;
        cursor = start_position();
        break;
      case key::kCtrlEnd:
        for (int j = cursor; j < n; ++j)
          f.digit(j) = 0;
        typed = true;
        break;
      case key::kIns:
        ctx.ui.set_insert_mode(in_place);
        in_place = !in_place;
        fresh = true;
        cursor = start_position();
        break;
      case key::kEsc:
        if (!typed) return Direction::kBackward;
        restart();
        break;
      case key::kUp:
        return Direction::kBackward;
      default:
        ctx.ui.beep();
        break;
    }
  }
}

}  // namespace quillard::screen
