#include "values/picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "values/dates.h"
#include "values/number_digits.h"
#include "values/text.h"

namespace quillard::values {

namespace {

constexpr std::string_view kMonthAbbreviations[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string filled(const Picture& p, char c) {
  return std::string(static_cast<std::size_t>(p.width()), c);
}

// The template with blanks in its digit and sign positions and its other characters (literals, separators,
// the decimal point, the meridian letter) as they are.
std::string empty_template(const Picture& p) {
  std::string out;
  out.reserve(static_cast<std::size_t>(p.width()));
  for (const Position& pos : p.positions()) {
    out += pos.digit() || pos.cls == PositionClass::kSign ? ' ' : pos.ch;
  }
  return out;
}

// Places the digits right to left into the digit positions of [begin, end); returns the leftmost position
// written, or -1. Digits that find no position are dropped.
int place_digits(std::string& out, const Picture& p, std::string_view digits, int begin, int end) {
  auto pos = p.positions();
  std::size_t k = digits.size();
  int leftmost = -1;
  for (int i = end - 1; i >= begin && k > 0; --i) {
    if (pos[static_cast<std::size_t>(i)].digit()) {
      out[static_cast<std::size_t>(i)] = digits[--k];
      leftmost = i;
    }
  }
  return leftmost;
}

// The character at a display position of typed text; positions beyond its end are blank.
char at(std::string_view text, std::size_t i) {
  return i < text.size() ? text[i] : ' ';
}

// A number from digit strings: an integer Value while it has no fraction and fits a LONG, else a REAL.
Value make_number(std::string_view integer, std::string_view fraction, bool negative) {
  std::size_t lead = integer.find_first_not_of('0');
  integer = lead == std::string_view::npos ? std::string_view{} : integer.substr(lead);
  bool whole = fraction.find_first_not_of('0') == std::string_view::npos;
  if (whole && integer.size() <= 18) {
    std::int64_t v = 0;
    for (char c : integer)
      v = v * 10 + (c - '0');
    if (negative) v = -v;
    if (v >= INT32_MIN && v <= INT32_MAX) return Value(static_cast<std::int32_t>(v));
    return Value(static_cast<double>(v));
  }
  std::string s(integer.empty() ? "0" : integer);
  if (!whole) {
    s += '.';
    s += fraction;
  }
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return Value(negative ? -v : v);
}

// The first runs of digits in a text, in order (each saturating well above any date or time part). Only the
// first three ever count.
struct Numbers {
  std::array<std::int64_t, 3> n{};
  std::size_t count = 0;
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  std::int64_t operator[](std::size_t i) const { return n[i]; }
};

Numbers numbers_in(std::string_view text) {
  Numbers numbers;
  for (std::size_t i = 0; i < text.size() && numbers.count < numbers.n.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::int64_t v = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
      v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), 1'000'000'000'000);
    numbers.n[numbers.count++] = v;
  }
  return numbers;
}

// An int for the date and time checks; anything far out of range stays out of range.
int part(std::int64_t n) {
  return static_cast<int>(std::min<std::int64_t>(n, 1'000'000));
}

// True when the template's digit positions form one group (no literal between them).
bool one_digit_group(const Picture& p) {
  int groups = 0;
  for (const Position& pos : p.positions())
    groups += pos.digit() && pos.last ? 1 : 0;
  return groups == 1;
}

// Case-insensitive search; the position of the first occurrence or npos.
std::size_t find_nocase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j)
      same = upper(text[i + j]) == upper(word[j]);
    if (same) return i;
  }
  return std::string_view::npos;
}

bool is_letter(char c) {
  return upper(c) >= 'A' && upper(c) <= 'Z';
}

// Where a month name starts a word of the text (a full name must also end there), or npos.
std::size_t find_month(std::string_view text, std::string_view name, bool whole_word) {
  for (std::size_t from = 0; from < text.size();) {
    std::size_t i = find_nocase(text.substr(from), name);
    if (i == std::string_view::npos) return i;
    i += from;
    std::size_t end = i + name.size();
    if ((i == 0 || !is_letter(text[i - 1])) && (!whole_word || end == text.size() || !is_letter(text[end]))) {
      return i;
    }
    from = i + 1;
  }
  return std::string_view::npos;
}

// The month (1-12) whose name comes first in the text, 0 when none does. An abbreviation also matches the
// start of the full name ("MAR" in "March").
int month_in(std::string_view text, bool full_names) {
  int month = 0;
  std::size_t first = std::string_view::npos;
  for (int m = 0; m < 12; ++m) {
    std::size_t at_pos = find_month(text, full_names ? kMonthNames[m] : kMonthAbbreviations[m], full_names);
    if (at_pos < first) {
      first = at_pos;
      month = m + 1;
    }
  }
  return month;
}

// ---- string ----

std::string format_string(const Value& v, const Picture& p) {
  if (p.blank_when_zero() && v.is_number() && !v.test()) return filled(p, ' ');
  std::string out = v.is_text() ? std::string(v.text()) : v.as_text();
  out.resize(static_cast<std::size_t>(p.width()), ' ');
  return out;
}

// ---- numeric ----

std::string format_numeric(const Value& v, const Picture& p) {
  const int w = p.width();
  const double x = v.as_real();
  if (!std::isfinite(x)) return filled(p, '*');
  detail::DecimalDigits d = detail::decimal_digits(x, p.decimal_digits());
  if (d.zero() && p.blank_when_zero()) return filled(p, ' ');
  if (static_cast<int>(d.integer.size()) > p.integer_digits()) return filled(p, '*');

  std::string out = empty_template(p);
  const int dp = p.decimal_point();
  int leftmost = -1;
  if (dp >= 0) leftmost = place_digits(out, p, d.fraction, dp + 1, w);
  if (p.integer_digits() > 0) {
    int left = place_digits(out, p, d.integer.empty() ? std::string_view("0") : std::string_view(d.integer),
                            0, dp >= 0 ? dp : w);
    if (left >= 0) leftmost = left;
  }

  const NumericOptions& o = p.numeric();
  const char sign = d.negative ? o.negative_sign : o.positive_sign;
  auto pos = p.positions();
  if (o.floating_sign) {
    int shown = leftmost;  // the leftmost position that shows something
    for (int i = 0; i < leftmost; ++i)
      out[static_cast<std::size_t>(i)] = ' ';
    if (dp >= 0 && dp < leftmost) {
      out[static_cast<std::size_t>(dp)] = '.';
      shown = dp;
      if (dp > 0) out[static_cast<std::size_t>(--shown)] = '0';
    }
    if (p.leading_sign()) {
      if (shown > 0) {
        out[static_cast<std::size_t>(shown) - 1] = sign;
      } else if (d.negative) {
        return filled(p, '*');  // no room for the sign
      }
    }
  } else {
    for (int i = 0; i < leftmost; ++i) {
      if (pos[static_cast<std::size_t>(i)].digit()) out[static_cast<std::size_t>(i)] = o.fill;
    }
    for (int i = 0; i < w; ++i) {
      if (pos[static_cast<std::size_t>(i)].cls == PositionClass::kSign && i < p.first_digit()) {
        out[static_cast<std::size_t>(i)] = sign;
      }
    }
  }
  for (int i = p.last_digit() + 1; i < w; ++i) {
    if (pos[static_cast<std::size_t>(i)].cls == PositionClass::kSign) out[static_cast<std::size_t>(i)] = sign;
  }
  return out;
}

Value read_numeric(std::string_view text, const Picture& p) {
  bool negative = false;
  std::string integer, fraction;
  const int dp = p.decimal_point();
  auto pos = p.positions();
  for (int i = 0; i < p.width(); ++i) {
    const Position& q = pos[static_cast<std::size_t>(i)];
    char c = at(text, static_cast<std::size_t>(i));
    if ((q.cls == PositionClass::kSign || q.digit() || q.cls == PositionClass::kGroupSeparator) &&
        (c == '-' || c == '(')) {
      negative = true;
    }
    if (q.digit()) (dp < 0 || i < dp ? integer : fraction) += is_digit(c) ? c : '0';
  }
  return make_number(integer, fraction, negative);
}

// ---- pattern ----

std::string format_pattern(const Value& v, const Picture& p) {
  std::string digits;
  if (v.is_integer()) {
    std::int64_t n = v.integer();
    detail::append_digits(digits, static_cast<unsigned long long>(n < 0 ? -n : n));
  } else {
    const double x = v.as_real();
    if (!std::isfinite(x)) return filled(p, '*');
    digits = detail::decimal_digits(std::trunc(x), 0).integer;
    if (digits.empty()) digits = "0";
  }
  if (digits == "0" && p.blank_when_zero()) return filled(p, ' ');
  if (static_cast<int>(digits.size()) > p.digit_count()) return filled(p, '*');

  std::string out = empty_template(p);
  place_digits(out, p, digits, 0, p.width());
  // Within each group of digits (a literal starts a new one), up to its first digit 1-9, a blank or 0 shows
  // as a blank in a suppressed position and as 0 in a plain one.
  bool significant = false;
  auto pos = p.positions();
  for (int i = 0; i < p.width(); ++i) {
    const Position& q = pos[static_cast<std::size_t>(i)];
    char& c = out[static_cast<std::size_t>(i)];
    if (!q.digit()) {
      significant = false;
      continue;
    }
    if (significant) continue;
    if (c >= '1' && c <= '9') {
      significant = true;
    } else {
      c = q.suppress ? ' ' : '0';
    }
  }
  return out;
}

Value read_pattern(std::string_view text, const Picture& p) {
  // The digits in the digit positions, left to right. Blanks before the first digit are dropped; a blank
  // after it is a suppressed zero (the length 100 shows " 1:  " through "<<:<<" and must read back as 100).
  std::string digits;
  auto pos = p.positions();
  for (int i = 0; i < p.width(); ++i) {
    auto k = static_cast<std::size_t>(i);
    if (!pos[k].digit() || k >= text.size()) continue;
    if (is_digit(text[k])) {
      digits += text[k];
    } else if (!digits.empty()) {
      digits += '0';
    }
  }
  return make_number(digits, {}, false);
}

// ---- date ----

// A date's parts in the order a format shows them, each with the digits it takes when the parts run together.
// The same order builds the digits shown, takes a run-together number apart, and names the separated numbers.
enum class DatePart : std::uint8_t { kMonth, kDay, kYear, kShortYear };

struct DatePartDigits {
  DatePart part;
  int digits;
};

struct DateLayout {
  std::array<DatePartDigits, 3> parts;
  std::size_t count;  // two for the formats that name the month
};

constexpr DatePartDigits kM{DatePart::kMonth, 2}, kD{DatePart::kDay, 2}, kY{DatePart::kYear, 4},
    kYy{DatePart::kShortYear, 2};

constexpr std::array<DateLayout, 13> kDateLayouts = {{
    {{kY, kM, kD}, 3},   // (no format)
    {{kM, kD, kYy}, 3},  // 1
    {{kM, kD, kY}, 3},   // 2
    {{kD, kY}, 2},       // 3
    {{kD, kY}, 2},       // 4
    {{kD, kM, kYy}, 3},  // 5
    {{kD, kM, kY}, 3},   // 6
    {{kD, kYy}, 2},      // 7
    {{kD, kY}, 2},       // 8
    {{kYy, kM, kD}, 3},  // 9
    {{kY, kM, kD}, 3},   // 10
    {{kYy, kM, kD}, 3},  // 11
    {{kY, kM, kD}, 3},   // 12
}};

const DateLayout& date_layout(int format) {
  return kDateLayouts[format >= 1 && format <= 12 ? static_cast<std::size_t>(format) : 0];
}

bool names_month(int format) {
  return format == 3 || format == 4 || format == 7 || format == 8;
}

std::int64_t power_of_ten(int digits) {
  std::int64_t p = 1;
  for (int i = 0; i < digits; ++i)
    p *= 10;
  return p;
}

// The date's parts as one number, in the format's order; a short year in front keeps its leading zero.
std::string date_digits(const Date& d, const DateLayout& layout) {
  std::int64_t built = 0;
  int width = 0;
  for (std::size_t i = 0; i < layout.count; ++i) {
    const DatePartDigits& pd = layout.parts[i];
    const std::int64_t value = pd.part == DatePart::kMonth  ? d.month
                               : pd.part == DatePart::kDay  ? d.day
                               : pd.part == DatePart::kYear ? d.year
                                                            : d.year % 100;
    built = built * power_of_ten(pd.digits) + value;
    width += pd.digits;
  }
  std::string digits;
  detail::append_digits(digits, static_cast<unsigned long long>(built));
  const auto full = static_cast<std::size_t>(width);
  if (layout.parts[0].part == DatePart::kShortYear && digits.size() < full)
    digits.insert(0, full - digits.size(), '0');
  return digits;
}

// The month's name in the positions the format keeps for it. Format 4 closes up around it: the name, one
// blank, the day without its leading blank, the separator, one blank and the year.
std::string with_month_name(std::string out, const Picture& p, int month) {
  const auto m = static_cast<std::size_t>(month - 1);
  switch (p.date_format()) {
    case 3:
      out.replace(0, 3, kMonthAbbreviations[m]);
      return out;
    case 7:
    case 8:
      out.replace(3, 3, kMonthAbbreviations[m]);
      return out;
    case 4: {
      std::string_view rest = std::string_view(out).substr(static_cast<std::size_t>(p.first_digit()));
      rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
      std::string closed(kMonthNames[m]);
      closed += ' ';
      closed += rest;
      closed.resize(static_cast<std::size_t>(p.width()), ' ');
      return closed;
    }
    default:
      return out;
  }
}

std::string format_date(const Value& v, const Picture& p) {
  const std::int32_t n = v.as_long();
  if (n == 0 && p.blank_when_zero()) return filled(p, ' ');
  std::string out = empty_template(p);
  if (!valid_day_number(n)) return out;

  const Date d = date_of(n);
  place_digits(out, p, date_digits(d, date_layout(p.date_format())), 0, p.width());
  return with_month_name(std::move(out), p, d.month);
}

// A date as read: the month, day and year typed, before the checks.
struct TypedDate {
  std::int64_t month = 0, day = 0, year = 0;

  std::int64_t& operator[](DatePart part) {
    return part == DatePart::kMonth ? month : part == DatePart::kDay ? day : year;
  }
};

// The parts run together ("910305"): taken apart as they were built, the first part taking what is left.
void split_run_together(std::int64_t n, const DateLayout& layout, TypedDate& typed) {
  for (std::size_t i = layout.count; i-- > 1;) {
    const std::int64_t p = power_of_ten(layout.parts[i].digits);
    typed[layout.parts[i].part] = n % p;
    n /= p;
  }
  typed[layout.parts[0].part] = n;
}

Value read_date(std::string_view text, const Picture& p, int year_base) {
  const int format = p.date_format();
  const DateLayout& layout = date_layout(format);
  const Numbers numbers = numbers_in(text);
  TypedDate typed;
  if (names_month(format)) {
    typed.month = month_in(text, format == 4);
    if (typed.month == 0) return Value(kNoDate);
  }

  if (numbers.size() == 1 && one_digit_group(p)) {
    split_run_together(numbers[0], layout, typed);
  } else {
    if (numbers.size() < layout.count) return Value(kNoDate);
    for (std::size_t i = 0; i < layout.count; ++i)
      typed[layout.parts[i].part] = numbers[i];
  }
  std::int32_t n =
      day_number(part(typed.month), part(typed.day), expand_two_digit_year(part(typed.year), year_base));
  return Value(n == kInvalidDate ? kNoDate : n);
}

// ---- time ----

std::string format_time(const Value& v, const Picture& p) {
  const std::int32_t t = v.as_long();
  if (t == 0 && p.blank_when_zero()) return filled(p, ' ');
  std::string out = empty_template(p);
  if (!valid_time_value(t)) return out;

  const TimeOfDay tm = time_of(t);
  const int format = p.time_format();
  std::int64_t built = 0;
  char meridian = tm.hour < 12 ? 'A' : 'P';
  switch (format) {
    case 1:
      built = tm.hour == 0 && tm.minute == 0 ? 2400 : tm.hour * 100 + tm.minute;
      break;
    case 2:
      built = tm.hour * 100 + tm.minute;
      break;
    case 3: {
      int hour = tm.hour % 12;
      built = (hour == 0 ? 12 : hour) * 100 + tm.minute;
      break;
    }
    default:
      built = tm.hour == 0 && tm.minute == 0 && tm.second == 0
                  ? 240000
                  : tm.hour * 10000 + tm.minute * 100 + tm.second;
      break;
  }
  std::string digits;
  detail::append_digits(digits, static_cast<unsigned long long>(built));
  place_digits(out, p, digits, 0, p.width());

  auto pos = p.positions();
  for (int i = 0; i < p.width(); ++i) {
    const Position& q = pos[static_cast<std::size_t>(i)];
    char& c = out[static_cast<std::size_t>(i)];
    if (q.cls == PositionClass::kMeridian) c = meridian;
    // Format 2 fills every blank digit position with 0, the others every one after the first.
    if (q.digit() && c == ' ' && (format == 2 || i > p.first_digit())) c = '0';
  }
  return out;
}

Value read_time(std::string_view text, const Picture& p) {
  Numbers numbers = numbers_in(text);
  if (numbers.empty()) return Value(kNoTime);
  const int format = p.time_format();

  // AM or PM: the letter at the meridian position, else "AM" or "PM" anywhere in the text.
  char meridian = 0;
  auto pos = p.positions();
  for (int i = 0; i < p.width(); ++i) {
    if (pos[static_cast<std::size_t>(i)].cls != PositionClass::kMeridian) continue;
    char c = upper(at(text, static_cast<std::size_t>(i)));
    if (c == 'A' || c == 'P') meridian = c;
  }
  if (meridian == 0) {
    if (find_nocase(text, "PM") != std::string_view::npos) {
      meridian = 'P';
    } else if (find_nocase(text, "AM") != std::string_view::npos) {
      meridian = 'A';
    }
  }

  std::int64_t h = 0, m = 0, s = 0;
  if (numbers.size() == 1 && one_digit_group(p)) {
    const std::int64_t n = numbers[0];
    if (format == 4) {
      h = n / 10000, m = n / 100 % 100, s = n % 100;
    } else {
      h = n / 100, m = n % 100;
    }
  } else {
    h = numbers[0];
    if (numbers.size() > 1) m = numbers[1];
    if (format == 4 && numbers.size() > 2) s = numbers[2];
  }
  if (meridian != 0) {
    if (h > 12) return Value(kNoTime);
    if (meridian == 'P' && h < 12) h += 12;
    if (meridian == 'A' && h == 12) h = 0;
  }
  if (h == 24 && m == 0 && s == 0) h = 0;  // 24:00 is midnight
  std::int32_t t = time_value(part(h), part(m), part(s), 0);
  return Value(t == kInvalidTime ? kNoTime : t);
}

}  // namespace

std::optional<Picture> parse_stored_picture(std::string_view text) {
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);
  if (text.size() < 3) return std::nullopt;
  if (upper(text.front()) != 'P' || upper(text.back()) != 'P') return std::nullopt;
  return Picture::pattern(text.substr(1, text.size() - 2));
}

std::string format(const Value& value, const Picture& picture) {
  switch (picture.kind()) {
    case PictureKind::kString:
      return format_string(value, picture);
    case PictureKind::kNumeric:
      return format_numeric(value, picture);
    case PictureKind::kDate:
      return format_date(value, picture);
    case PictureKind::kTime:
      return format_time(value, picture);
    case PictureKind::kPattern:
      return format_pattern(value, picture);
  }
  return filled(picture, ' ');
}

std::string format(const Value& value, const Picture* picture) {
  return picture ? format(value, *picture) : value.as_text();
}

Value read_back(std::string_view text, const Picture& picture, int year_base) {
  switch (picture.kind()) {
    case PictureKind::kString:
      return Value(text);
    case PictureKind::kNumeric:
      return read_numeric(text, picture);
    case PictureKind::kDate:
      return read_date(text, picture, year_base);
    case PictureKind::kTime:
      return read_time(text, picture);
    case PictureKind::kPattern:
      return read_pattern(text, picture);
  }
  return {};
}

}  // namespace quillard::values
