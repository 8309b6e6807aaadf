/*
 * Converts, compares, tests and adds dynamic values that hold an integer, a REAL or a text.
 * Value::as_long, as_real and as_text switch on the stored kind and hand the work to the free
 * conversion functions. compare, add and subtract read operands of mixed kinds through those same
 * methods, so one set of conversion rules applies throughout. Integer sums are formed in unsigned
 * types, where overflow wraps.
 */
#include "values/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "values/number_digits.h"
#include "values/text.h"

namespace quillard::values {

namespace {

constexpr double kTwoTo32 = 4294967296.0;

// The cut comes before the blanks are skipped, so leading blanks use up the limit: after 30 of
// them only two more characters are read. The result is a view into the caller's text.
std::string_view number_part(std::string_view text) {
  text = text.substr(0, kNumberTextLimit);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  return text.substr(i);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Orders REALs totally: NaN equals NaN and is below everything else.
int compare_reals(double a, double b) {
  // With a NaN both < and > are false, so without this step a NaN would come out equal to every
  // number.
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::int32_t real_to_long(double value) {
  if (!std::isfinite(value)) return 0;
  // fmod is exact, so this is the true value modulo 2^32 for any magnitude.
  double m = std::fmod(std::trunc(value), kTwoTo32);
  // fmod keeps the sign of its first operand, and converting -1.0 to an unsigned type is
  // undefined, so negative results are moved up first. -1.5 becomes -1, then 4294967295, which is
  // -1 as a LONG.
  if (m < 0) m += kTwoTo32;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

// Reads a sign and digits only, so an exponent has no effect: "1.5E+20" gives 1 here, while
// text_to_real sees the full number.
std::int32_t text_to_long(std::string_view text) {
  std::string_view s = number_part(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t v = 0;  // the number modulo 2^32, like every other conversion to LONG
  for (; i < s.size() && is_digit(s[i]); ++i)
    v = v * 10u + static_cast<std::uint32_t>(s[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<std::int32_t>(v);
}

// Finds the end of the number by hand, then has from_chars convert just that part. The sign stays
// out of it because from_chars does not accept a leading '+'.
double text_to_real(std::string_view text) {
  std::string_view s = number_part(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i]))
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++digits;
  }
  // The count covers both sides of the point, so ".5" and "5." are numbers, while "." and "-" end
  // here.
  if (digits == 0) return 0;
  std::size_t end = i;
  // An exponent counts only when digits follow it.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && is_digit(s[j]))
        ++j;
      end = j;
    }
  }
  double v = 0;
  auto res = std::from_chars(s.data() + start, s.data() + end, v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the range of a REAL: infinite when the exponent is positive, else zero.
    std::size_t e = s.find_first_of("eE", start);
    // Without an exponent e is npos and the test is false; inside the accepted part a sign or
    // digit is sure to follow the 'e'. "1E-400" gives 0 and "-1E400" gives -inf.
    bool tiny = e < end && s[e + 1] == '-';
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -v : v;
}

std::string number_text(std::int32_t value) {
  std::string s;
  if (value < 0) s += '-';
  // Widened to 64 bits before negation, because 2147483648 does not fit in a signed 32-bit
  // integer.
  detail::append_digits(
      s, static_cast<unsigned long long>(value < 0 ? -static_cast<std::int64_t>(value) : value));
  return s;
}

// Whole numbers below 1E+14 are written straight from an integer. Others are rounded to 14 digits
// first and laid out by the exponent after rounding, so 99999999999999.9 becomes "1E+14".
std::string number_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double a = std::fabs(value);
  std::string s;
  if (a == std::trunc(a) && a < 1e14) {
    if (value < 0 && a != 0) s += '-';
    detail::append_digits(s, static_cast<unsigned long long>(a));
    return s;
  }
  // 14 significant digits: "d.ddddddddddddde+XX".
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 13);
  std::string m;
  // m collects the digits without the point: buf[1] is the point, buf[15] the 'e' and buf[16] the
  // exponent's sign. These offsets hold only for a precision of 13.
  m += buf[0];
  m.append(buf + 2, buf + 15);
  int e = 0;
  std::from_chars(buf + 17, res.ptr, e);
  if (buf[16] == '-') e = -e;
  while (m.size() > 1 && m.back() == '0')
    m.pop_back();

  if (value < 0) s += '-';
  if (e < -4 || e >= 14) {
    s += m[0];
    if (m.size() > 1) {
      s += '.';
      s.append(m, 1);
    }
    s += 'E';
    s += e < 0 ? '-' : '+';
    int ae = e < 0 ? -e : e;
    if (ae < 10) s += '0';
    detail::append_digits(s, static_cast<unsigned long long>(ae));
  } else if (e >= 0) {
    auto int_len = static_cast<std::size_t>(e) + 1;
    // Rounding can give a whole number whose final zeros were stripped: 12345678901229.6 leaves 13
    // digits in m with e = 13, so one '0' is put back.
    if (m.size() <= int_len) {
      s += m;
      s.append(int_len - m.size(), '0');
    } else {
      s.append(m, 0, int_len);
      s += '.';
      s.append(m, int_len);
    }
  } else {
    // 0.0025 has m = "25" and e = -3, so two zeros follow the point: ".0025".
    s += '.';
    s.append(static_cast<std::size_t>(-e - 1), '0');
    s += m;
  }
  return s;
}

std::int32_t Value::as_long() const {
  switch (kind_) {
    case Kind::kInteger:
      return integer_;
    case Kind::kReal:
      return real_to_long(real_);
    case Kind::kText:
      return text_to_long(text_);
  }
  return 0;
}

double Value::as_real() const {
  switch (kind_) {
    case Kind::kInteger:
      return integer_;
    case Kind::kReal:
      return real_;
    case Kind::kText:
      return text_to_real(text_);
  }
  return 0;
}

std::string Value::as_text() const {
  switch (kind_) {
    case Kind::kInteger:
      return number_text(integer_);
    case Kind::kReal:
      return number_text(real_);
    case Kind::kText:
      return text_;
  }
  return {};
}

// A text is judged by its characters, not by its number: the text "0" is true, the integer 0
// false.
bool Value::test() const {
  switch (kind_) {
    case Kind::kInteger:
      return integer_ != 0;
    case Kind::kReal:
      return real_ != 0 && !std::isnan(real_);
    case Kind::kText:
      return !all_blank(text_);
  }
  return false;
}

int compare_texts(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, since a signed char would put codes above 127 below the blank.
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The rest of the longer text against blanks.
  const bool a_longer = a.size() > b.size();
  std::string_view rest = a_longer ? a.substr(n) : b.substr(n);
  for (char c : rest) {
    auto uc = static_cast<unsigned char>(c);
    if (uc == ' ') continue;
    int longer = uc < ' ' ? -1 : 1;
    // The sign was found for the longer text, so it is reversed when that is b: "AB" against "ABC"
    // gives -1.
    return a_longer ? longer : -longer;
  }
  return 0;
}

int compare(const Value& a, const Value& b) {
  if (a.is_text() && b.is_text()) return compare_texts(a.text(), b.text());
  if (a.is_integer() && b.is_integer()) {
    return a.integer() < b.integer() ? -1 : (a.integer() > b.integer() ? 1 : 0);
  }
  // Every LONG fits a double exactly, so integers lose nothing here. A text that is no number
  // counts as 0, so "abc" equals the integer 0.
  return compare_reals(a.as_real(), b.as_real());
}

Value add(const Value& a, const Value& b, Arithmetic arithmetic) {
  switch (arithmetic) {
    case Arithmetic::kLong:
      return Value(static_cast<std::uint32_t>(a.as_long()) + static_cast<std::uint32_t>(b.as_long()));
    case Arithmetic::kShort:
      // The uint16_t operands are promoted to int, so the sum is cut back to 16 bits before it is
      // read as signed: 32767 + 1 gives -32768.
      return Value(static_cast<std::int16_t>(static_cast<std::uint16_t>(
          static_cast<std::uint16_t>(a.as_short()) + static_cast<std::uint16_t>(b.as_short()))));
    case Arithmetic::kReal:
      return Value(a.as_real() + b.as_real());
  }
  return {};
}

Value subtract(const Value& a, const Value& b, Arithmetic arithmetic) {
  switch (arithmetic) {
    case Arithmetic::kLong:
      return Value(static_cast<std::uint32_t>(a.as_long()) - static_cast<std::uint32_t>(b.as_long()));
    case Arithmetic::kShort:
      return Value(static_cast<std::int16_t>(static_cast<std::uint16_t>(
          static_cast<std::uint16_t>(a.as_short()) - static_cast<std::uint16_t>(b.as_short()))));
    case Arithmetic::kReal:
      return Value(a.as_real() - b.as_real());
  }
  return {};
}

Value negate(const Value& a) {
  if (a.is_integer()) return Value(0u - static_cast<std::uint32_t>(a.integer()));
  return Value(-a.as_real());
}

}  // namespace quillard::values
