#include "values/number_digits.h"

#include <charconv>
#include <cmath>

namespace quillard::values::detail {

void append_digits(std::string& out, unsigned long long n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

namespace {

// Up to 15 significant digits of a positive number, the first with the weight 10^exponent.
struct Significant {
  std::string digits;
  int exponent = 0;
};

// 15 significant digits: "d.dddddddddddddde+XX".
Significant significant_digits(double a) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
  Significant s;
  s.digits.reserve(16);
  s.digits += buf[0];
  s.digits.append(buf + 2, buf + 16);
  std::from_chars(buf + 18, res.ptr, s.exponent);  // after "e+" or "e-"
  if (buf[17] == '-') s.exponent = -s.exponent;
  return s;
}

// Adds one to the last digit; a carry out of the first digit adds a digit in front, one power higher.
void round_up(Significant& s) {
  std::string& m = s.digits;
  std::size_t i = m.size();
  while (i > 0 && m[i - 1] == '9')
    m[--i] = '0';
  if (i > 0) {
    ++m[i - 1];
  } else {
    m.insert(m.begin(), '1');
    ++s.exponent;
  }
}

// Keeps the digits down to the weight 10^-places, rounding half away from zero, or pads them to it with
// zeros. Nothing is left when the number lies below half of the last place kept.
void keep_places(Significant& s, int places) {
  std::string& m = s.digits;
  const long keep = static_cast<long>(s.exponent) + places + 1;
  if (keep < 0) {
    m.clear();
  } else if (keep < static_cast<long>(m.size())) {
    const bool up = m[static_cast<std::size_t>(keep)] >= '5';
    m.resize(static_cast<std::size_t>(keep));
    if (up) round_up(s);
  } else {
    m.append(static_cast<std::size_t>(keep) - m.size(), '0');
  }
}

// Digits running from the weight 10^exponent down to 10^-places, split at the decimal point.
void split_at_point(const Significant& s, int places, DecimalDigits& r) {
  if (s.digits.empty()) {
    r.fraction.assign(static_cast<std::size_t>(places), '0');
    return;
  }
  if (s.exponent >= 0) {
    r.integer = s.digits.substr(0, static_cast<std::size_t>(s.exponent) + 1);
    r.fraction = s.digits.substr(static_cast<std::size_t>(s.exponent) + 1);
  } else {
    r.fraction.assign(static_cast<std::size_t>(-s.exponent - 1), '0');
    r.fraction += s.digits;
  }
  const std::size_t lead = r.integer.find_first_not_of('0');
  r.integer.erase(0, lead == std::string::npos ? r.integer.size() : lead);
}

}  // namespace

DecimalDigits decimal_digits(double x, int places) {
  DecimalDigits r;
  if (places < 0) places = 0;
  const double a = std::fabs(x);
  if (a == std::trunc(a) && a < 1e15) {
    // Whole numbers below 10^15 are exact; most values of the program are.
    auto n = static_cast<unsigned long long>(a);
    if (n != 0) append_digits(r.integer, n);
    r.fraction.assign(static_cast<std::size_t>(places), '0');
    r.negative = x < 0 && n != 0;
    return r;
  }

  Significant s = significant_digits(a);
  keep_places(s, places);
  split_at_point(s, places, r);
  r.negative = x < 0 && !r.zero();
  return r;
}

}  // namespace quillard::values::detail
