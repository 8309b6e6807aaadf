/*
 * Packs a double into sign-and-digit half-bytes and unpacks it again. Both directions address the
 * bytes through one numbering, where half-byte 0 is the sign and 1 to digits + decimals are the
 * digits. The caller must pass the same digits and decimals to encode, decode and check, since the
 * bytes don't record them.
 */
#include "values/decimal.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "values/number_digits.h"

namespace quillard::values {

namespace {

// Half-byte i of a packed decimal (0 is the sign).
int nibble(const unsigned char* bytes, int i) {
  unsigned char b = bytes[i / 2];
  return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

// Leaves the other half of the byte untouched; v must be 0-15.
void set_nibble(unsigned char* bytes, int i, int v) {
  unsigned char& b = bytes[i / 2];
  if (i % 2 == 0) {
    b = static_cast<unsigned char>((b & 0x0F) | (v << 4));
  } else {
    b = static_cast<unsigned char>((b & 0xF0) | v);
  }
}

double power_of_ten(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i)
    p *= 10;
  return p;
}

}  // namespace

double decimal_decode(const unsigned char* bytes, int digits, int decimals) {
  const int n = digits + decimals;
  const bool negative = (nibble(bytes, 0) & 0x8) != 0;
  double value = 0;
  // Eighteen nines still fit an int64; longer fields accumulate in a double and may round.
  if (n <= 18) {
    // Exact in an integer, then one correctly rounded division.
    std::int64_t scaled = 0;
    for (int i = 1; i <= n; ++i) {
      int d = nibble(bytes, i);
      scaled = scaled * 10 + (d > 9 ? 0 : d);
    }
    value = static_cast<double>(scaled) / power_of_ten(decimals);
  } else {
    for (int i = 1; i <= n; ++i) {
      int d = nibble(bytes, i);
      value = value * 10 + (d > 9 ? 0 : d);
    }
    value /= power_of_ten(decimals);
  }
  // A zero with the sign set reads as plain 0, not -0.
  return negative && value != 0 ? -value : value;
}

void decimal_encode(unsigned char* bytes, int digits, int decimals, double value) {
  const int n = digits + decimals;
  const std::size_t size = decimal_size(digits, decimals);
  // Clearing first makes each early return leave a valid zero and keeps the padding 0.
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = 0;
  if (!std::isfinite(value)) return;

  detail::DecimalDigits d = detail::decimal_digits(value, decimals);
  if (d.zero()) return;
  std::string all;
  all.reserve(static_cast<std::size_t>(n));
  // Tested after rounding: 999.96 in DECIMAL(3, 1) becomes 1000.0 and is stored as 999.9.
  if (d.integer.size() > static_cast<std::size_t>(digits)) {
    // Too large for the field: the largest value of that sign that fits.
    all.assign(static_cast<std::size_t>(n), '9');
  } else {
    // For -12.5 in DECIMAL(5, 2) this builds "0001250", stored as 0x80 0x00 0x12 0x50.
    all.assign(static_cast<std::size_t>(digits) - d.integer.size(), '0');
    all += d.integer;
    all += d.fraction;
  }
  if (all.find_first_not_of('0') == std::string::npos) return;
  if (d.negative) set_nibble(bytes, 0, 8);
  for (int i = 0; i < n; ++i)
    set_nibble(bytes, i + 1, all[static_cast<std::size_t>(i)] - '0');
}

bool decimal_valid(const unsigned char* bytes, int digits, int decimals) {
  const int n = digits + decimals;
  const int sign = nibble(bytes, 0);
  if (sign != 0 && sign != 8) return false;
  for (int i = 1; i <= n; ++i) {
    if (nibble(bytes, i) > 9) return false;
  }
  // An odd count of half-bytes, sign included, leaves one unused.
  if ((n + 1) % 2 != 0 && nibble(bytes, n + 1) != 0) return false;
  return true;
}

}  // namespace quillard::values
