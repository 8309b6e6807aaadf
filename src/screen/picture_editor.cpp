#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/keys.h"
#include "screen/editors.h"
#include "screen/key_table.h"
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

using edit::forward_if;
using edit::KeyBinding;
using edit::KeyHandler;
using edit::kGoOn;
using edit::Outcome;

// A picture entry field while it is edited. Digits are typed in place (over the digit at the cursor) or from
// the right (into the last integer digit, the others moving left), as the editing mode says at the start.
class PictureEntry {
 public:
  explicit PictureEntry(EditContext& ctx)
      : ctx_(ctx),
        p_(*ctx.picture),
        f_(p_),
        n_(f_.count()),
        opt_(ctx.options),
        numeric_(p_.kind() == PictureKind::kNumeric),
        dated_(p_.kind() == PictureKind::kDate || p_.kind() == PictureKind::kTime) {}

  bool empty() const { return n_ == 0; }
  // The value shown when editing starts, and the hundred years that two-digit years typed now fall in.
  void start() {
    restart();
    year_base_ = values::two_digit_year_base(ctx_.display.clock().now().year);
  }
  void draw();
  Outcome on_key(const FieldKey& k);

 private:
  static const KeyBinding<PictureEntry> kKeys[];

  void restart();
  int start_position() const { return in_place_ ? 0 : std::max(0, f_.last_integer()); }
  Value value() const;
  bool complete();
  Outcome refuse() {
    ctx_.ui.beep();
    return kGoOn;
  }
  bool literal_key(int code) const;
  int digit_after_literal(char c, int from) const;
  void move_typed_digits_right();

  // Typing.
  Outcome completing_key(const FieldKey& k);
  Outcome digit(int d);
  Outcome digit_in_place(int d);
  Outcome digit_from_right(int d);
  Outcome sign(int code);
  Outcome literal(char c);
  // Movement.
  Outcome left(int code);
  Outcome right(int code);
  Outcome home(int code);
  Outcome end(int code);
  Outcome tab(int code);
  Outcome back_tab(int code);
  // Editing.
  Outcome backspace(int code);
  Outcome clear(int code);
  Outcome clear_to_end(int code);
  Outcome toggle_insert(int code);
  // Leaving the field.
  Outcome enter(int code);
  Outcome esc(int code);
  Outcome up(int code);

  EditContext& ctx_;
  const values::Picture& p_;
  DigitField f_;
  const int n_;  // the digit positions
  const EntryOptions& opt_;
  const bool numeric_;
  const bool dated_;
  int year_base_ = 0;
  bool negative_ = false;
  bool typed_ = false;
  bool in_place_ = true;
  bool fresh_ = true;  // from the right: the first digit typed clears the value
  int cursor_ = 0;     // the digit at the cursor; n_ past the last one
};

const KeyBinding<PictureEntry> PictureEntry::kKeys[] = {
    {key::kKeypadPlus, &PictureEntry::enter},
    {key::kKeypadMinus, &PictureEntry::enter},
    {key::kEnter, &PictureEntry::enter},
    {key::kDown, &PictureEntry::enter},
    {key::kLeft, &PictureEntry::left},
    {key::kRight, &PictureEntry::right},
    {key::kHome, &PictureEntry::home},
    {key::kEnd, &PictureEntry::end},
    {key::kTab, &PictureEntry::tab},
    {key::kShiftTab, &PictureEntry::back_tab},
    {key::kBackspace, &PictureEntry::backspace},
    {key::kCtrlHome, &PictureEntry::clear},
    {key::kCtrlEnd, &PictureEntry::clear_to_end},
    {key::kIns, &PictureEntry::toggle_insert},
    {key::kEsc, &PictureEntry::esc},
    {key::kUp, &PictureEntry::up},
};

void PictureEntry::restart() {
  f_.load(values::format(ctx_.value, p_));
  negative_ = numeric_ && ctx_.value.as_real() < 0;
  in_place_ = !ctx_.ui.insert_mode();
  fresh_ = true;
  typed_ = false;
  cursor_ = start_position();
}

void PictureEntry::draw() {
  std::string text = f_.shown(cursor_, negative_);
  for (int i = 0; i < p_.width(); ++i)
    ctx_.display.put(ctx_.row, ctx_.col + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                     ctx_.selected);
  int cursor_col = cursor_ < n_ ? f_.place(cursor_) : std::min(f_.place(n_ - 1) + 1, p_.width() - 1);
  edit::show_cursor(ctx_, ctx_.row, ctx_.col + cursor_col);
}

Value PictureEntry::value() const {
  if (!typed_) return ctx_.value;  // a field passed over untouched keeps its value exactly
  if (numeric_) return f_.number(negative_);
  return values::read_back(f_.full_text(), p_, year_base_);
}

// Completion with the value worked out; a required field that is zero (a date or time that is no valid one)
// is refused.
bool PictureEntry::complete() {
  Value v = value();
  if (opt_.required && !v.test()) {
    ctx_.ui.stop_pass();
    if (dated_) {
      ctx_.ui.beep();
      cursor_ = start_position();
    } else {
      ctx_.ui.flash(ctx_.row, ctx_.col, p_.width());
    }
    return false;
  }
  ctx_.value_out = v;
  ctx_.text = values::format(v, p_);
  ctx_.result = EditContext::Result::kStore;
  return true;
}

Outcome PictureEntry::on_key(const FieldKey& k) {
  if (k.completes) return completing_key(k);
  int code = k.code == ' ' ? '0' : k.code;
  if (code >= '0' && code <= '9') return digit(code - '0');
  bool sign_key = code == '+' || code == '-' || code == key::kKeypadPlus || code == key::kKeypadMinus;
  if (numeric_ && sign_key) return sign(code);
  if (literal_key(code)) return literal(static_cast<char>(code));
  if (KeyHandler<PictureEntry> handler = edit::handler_for(kKeys, code)) return (this->*handler)(code);
  return refuse();
}

// An end key keeps the value worked out so far as the screen's copy; pass-through completes as Enter does.
Outcome PictureEntry::completing_key(const FieldKey& k) {
  if (!k.pass) {
    ctx_.value_out = value();
    ctx_.text = values::format(*ctx_.value_out, p_);
    ctx_.result = EditContext::Result::kCopyOnly;
    return Direction::kForward;
  }
  return forward_if(complete());
}

Outcome PictureEntry::digit(int d) {
  return in_place_ ? digit_in_place(d) : digit_from_right(d);
}

Outcome PictureEntry::digit_in_place(int d) {
  if (cursor_ >= n_) return refuse();
  f_.digit(cursor_) = d;
  typed_ = true;
  ++cursor_;
  return forward_if(cursor_ >= n_ && opt_.auto_advance && complete());
}

// The integer digits move one to the left and the new one comes in last; once the integer part is full,
// typing goes on in place in the decimals.
Outcome PictureEntry::digit_from_right(int d) {
  int last = f_.last_integer();
  if (fresh_) {
    f_.clear();
    negative_ = false;
    fresh_ = false;
  }
  if (last < 0 || f_.digit(0) != 0) {
    if (!f_.has_decimals()) return refuse();
    in_place_ = true;
    cursor_ = last + 1;
    f_.digit(cursor_) = d;
    ++cursor_;
    typed_ = true;
    return forward_if(cursor_ >= n_ && opt_.auto_advance && complete());
  }
  for (int j = 0; j < last; ++j)
    f_.digit(j) = f_.digit(j + 1);
  f_.digit(last) = d;
  typed_ = true;
  return forward_if(opt_.auto_advance && !f_.has_decimals() && f_.digit(0) != 0 && complete());
}

// A sign typed into a number sets it and completes the field.
Outcome PictureEntry::sign(int code) {
  negative_ = code == '-' || code == key::kKeypadMinus;
  typed_ = true;
  return forward_if(complete());
}

// Whether the key is one of the picture's literal characters (a date's slash, a time's colon).
bool PictureEntry::literal_key(int code) const {
  if (!key::is_character(code) || code == ' ') return false;
  for (const values::Position& pos : p_.positions()) {
    if (pos.digit() || pos.cls == PositionClass::kSign || pos.cls == PositionClass::kMeridian) continue;
    if (pos.ch == static_cast<char>(code)) return true;
  }
  return false;
}

// The first digit after the next literal `c` at or after template position `from`; -1 when there is none.
int PictureEntry::digit_after_literal(char c, int from) const {
  auto pos = p_.positions();
  int found = -1;
  for (int i = from; i < p_.width(); ++i) {
    if (!pos[static_cast<std::size_t>(i)].digit() && pos[static_cast<std::size_t>(i)].ch == c) {
      found = i;
      break;
    }
  }
  for (int j = 0; j < n_ && found >= 0; ++j)
    if (f_.place(j) > found) return j;
  return -1;
}

// The digits typed into the current group go to its right end.
void PictureEntry::move_typed_digits_right() {
  int g = f_.group(std::min(cursor_, n_ - 1));
  int first = f_.group_start(g);
  int end = f_.group_end(g);
  int typed_count = std::min(cursor_, end + 1) - first;
  if (typed_count <= 0 || cursor_ > end + 1) return;
  std::vector<int> kept;
  for (int j = first; j < first + typed_count; ++j)
    kept.push_back(f_.digit(j));
  for (int j = first; j <= end; ++j)
    f_.digit(j) = 0;
  for (int j = 0; j < typed_count; ++j)
    f_.digit(end - typed_count + 1 + j) = kept[static_cast<std::size_t>(j)];
}

// A literal typed ends the group being typed and goes on after the next such literal.
Outcome PictureEntry::literal(char c) {
  auto pos = p_.positions();
  int here = cursor_ < n_ ? f_.place(cursor_) : p_.width();
  if (here > 0 && pos[static_cast<std::size_t>(here - 1)].ch == c &&
      !pos[static_cast<std::size_t>(here - 1)].digit())
    return kGoOn;  // just after it: nothing to do
  int target = digit_after_literal(c, here);
  if (target < 0) return refuse();
  if (in_place_) move_typed_digits_right();
  cursor_ = target;
  in_place_ = true;
  return kGoOn;
}

Outcome PictureEntry::left(int) {
  if (cursor_ == 0) return refuse();
  cursor_ = std::min(cursor_, n_) - 1;
  in_place_ = true;
  return kGoOn;
}

// One digit on; on the last one auto-advance completes a field that is full.
Outcome PictureEntry::right(int) {
  if (cursor_ < n_ - 1) {
    ++cursor_;
    in_place_ = true;
    return kGoOn;
  }
  bool full = in_place_ || f_.digit(0) != 0;
  if (opt_.auto_advance && full) return forward_if(complete());
  return refuse();
}

Outcome PictureEntry::home(int) {
  cursor_ = start_position();
  return kGoOn;
}

Outcome PictureEntry::end(int) {
  cursor_ = n_ - 1;
  in_place_ = true;
  return kGoOn;
}

// To the first digit of the next group of digits.
Outcome PictureEntry::tab(int) {
  int g = f_.group(std::min(cursor_, n_ - 1));
  if (cursor_ >= n_ || g + 1 >= f_.groups()) return refuse();
  cursor_ = f_.group_start(g + 1);
  in_place_ = true;
  return kGoOn;
}

Outcome PictureEntry::back_tab(int) {
  int g = f_.group(std::min(cursor_, n_ - 1));
  if (g == 0) return refuse();
  cursor_ = f_.group_start(g - 1);
  in_place_ = true;
  return kGoOn;
}

// In place: the digit before the cursor becomes 0; from the right: the integer digits move one to the right.
Outcome PictureEntry::backspace(int) {
  if (!in_place_) {
    for (int j = std::max(0, f_.last_integer()); j > 0; --j)
      f_.digit(j) = f_.digit(j - 1);
    f_.digit(0) = 0;
    typed_ = true;
    return kGoOn;
  }
  if (cursor_ == 0) return refuse();
  cursor_ = std::min(cursor_, n_) - 1;
  f_.digit(cursor_) = 0;
  typed_ = true;
  return kGoOn;
}

Outcome PictureEntry::clear(int) {
  f_.clear();
  negative_ = false;
  typed_ = true;
  cursor_ = start_position();
  return kGoOn;
}

Outcome PictureEntry::clear_to_end(int) {
  for (int j = cursor_; j < n_; ++j)
    f_.digit(j) = 0;
  typed_ = true;
  return kGoOn;
}

// Ins switches between typing in place and from the right, and sets the editing mode to match.
Outcome PictureEntry::toggle_insert(int) {
  ctx_.ui.set_insert_mode(in_place_);
  in_place_ = !in_place_;
  fresh_ = true;
  cursor_ = start_position();
  return kGoOn;
}

Outcome PictureEntry::enter(int) {
  return forward_if(complete());
}

// Esc first undoes what was typed, and leaves the field backward when nothing was.
Outcome PictureEntry::esc(int) {
  if (!typed_) return Direction::kBackward;
  restart();
  return kGoOn;
}

Outcome PictureEntry::up(int) {
  return Direction::kBackward;
}

}  // namespace

Direction PictureEditor::edit(EditContext& ctx) {
  PictureEntry entry(ctx);
  if (entry.empty()) return Direction::kForward;
  entry.start();
  return edit::run(entry, ctx.ui);
}

}  // namespace quillard::screen
