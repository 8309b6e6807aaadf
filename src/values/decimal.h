#pragma once

// DECIMAL(d, p) packed decimal, as stored in the record files.
//
// Layout of (d + p + 2) / 2 bytes: the high half of the first byte is the sign (0 positive or zero, 8
// negative), then the d integer digits (leading zeros included) and the p decimal digits follow, one per
// half-byte, the earlier digit in the high half. When d + p is even the low half of the last byte is 0.
// DECIMAL(3, 0) holding 130 is 0x01 0x30, holding -7 it is 0x80 0x07; DECIMAL(5, 0) holding 130 is 0x00 0x01
// 0x30.
//
// decimal_encode and decimal_decode are declared in types.h (Decimal<d, p>::get and set use them):
//
//   double decimal_decode(const unsigned char* bytes, int digits, int decimals);
//   void decimal_encode(unsigned char* bytes, int digits, int decimals, double value);
//
// Encoding rounds the value to p decimals, half away from zero (on its 15 significant decimal digits, so that
// 1.005 rounds to 1.01 as it reads). It writes exactly (d + p + 2) / 2 bytes, whatever the value:
//   - a value whose integer part has more than d digits is stored as the largest value of that sign that fits
//     (all digits 9): the nearest value the field can hold;
//   - NaN and the infinities are stored as 0;
//   - a value that rounds to zero is stored with the positive sign.
// Decoding reads a sign half-byte with its high bit set as negative, and a digit half-byte above 9 (which no
// copy of the program writes) as 0; decimal_valid tells such bytes apart.

#include <cstddef>

#include "values/types.h"

namespace quillard::values {

// Bytes of a DECIMAL(d, p).
constexpr std::size_t decimal_size(int digits, int decimals) {
  return static_cast<std::size_t>((digits + decimals + 2) / 2);
}

// True when the bytes are a well-formed DECIMAL(d, p): sign half-byte 0 or 8, digits 0-9, padding half-byte
// 0.
bool decimal_valid(const unsigned char* bytes, int digits, int decimals);

}  // namespace quillard::values
