#pragma once

// Internal to the values module: the decimal digits of a REAL, shared by the DECIMAL codec, number-to-text
// and numeric pictures.

#include <string>

namespace quillard::values::detail {

// The digits of |x| rounded to `places` decimals, half away from zero, taken on x's 15 significant decimal
// digits (so 1.005 and 2.675 round up as they read, whatever their binary value).
struct DecimalDigits {
  bool negative = false;  // x < 0 and the rounded value is not zero
  std::string integer;    // integer part without leading zeros; empty when it is zero
  std::string fraction;   // exactly `places` digits
  bool zero() const { return integer.empty() && fraction.find_first_not_of('0') == std::string::npos; }
};

// x must be finite; places >= 0.
DecimalDigits decimal_digits(double x, int places);

// Appends the digits of a non-negative integer.
void append_digits(std::string& out, unsigned long long n);

}  // namespace quillard::values::detail
