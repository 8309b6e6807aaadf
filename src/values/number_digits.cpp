#include "values/number_digits.h"

#include <charconv>
#include <cmath>

namespace quillard::values::detail {

void append_digits(std::string& out, unsigned long long n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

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

  // 15 significant digits: "d.dddddddddddddde+XX".
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
  std::string m;
  m.reserve(16);
  m += buf[0];
  m.append(buf + 2, buf + 16);
  int e = 0;  // after "e+" or "e-"
  std::from_chars(buf + 18, res.ptr, e);
  if (buf[17] == '-') e = -e;

  // Digit i of m has the weight 10^(e - i); keep those down to 10^-places.
  long keep = static_cast<long>(e) + places + 1;
  if (keep < 0) {
    m.clear();
  } else if (keep < static_cast<long>(m.size())) {
    bool up = m[static_cast<std::size_t>(keep)] >= '5';
    m.resize(static_cast<std::size_t>(keep));
    if (up) {
      std::size_t i = m.size();
      while (i > 0 && m[i - 1] == '9')
        m[--i] = '0';
      if (i > 0) {
        ++m[i - 1];
      } else {
        m.insert(m.begin(), '1');
        ++e;
      }
    }
  } else {
    m.append(static_cast<std::size_t>(keep) - m.size(), '0');
  }

  if (m.empty()) {
    r.fraction.assign(static_cast<std::size_t>(places), '0');
    return r;
  }
  // m now runs from weight 10^e down to 10^-places.
  if (e >= 0) {
    r.integer = m.substr(0, static_cast<std::size_t>(e) + 1);
    r.fraction = m.substr(static_cast<std::size_t>(e) + 1);
  } else {
    r.fraction.assign(static_cast<std::size_t>(-e - 1), '0');
    r.fraction += m;
  }
  std::size_t lead = r.integer.find_first_not_of('0');
  r.integer.erase(0, lead == std::string::npos ? r.integer.size() : lead);
  r.negative = x < 0 && !r.zero();
  return r;
}

}  // namespace quillard::values::detail
