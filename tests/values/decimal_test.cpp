#include "values/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quillard::values {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes encode(int d, int p, double v) {
  // A guard byte on each side catches writes outside the field.
  Bytes buf(decimal_size(d, p) + 2, 0xEE);
  decimal_encode(buf.data() + 1, d, p, v);
  EXPECT_EQ(buf.front(), 0xEE);
  EXPECT_EQ(buf.back(), 0xEE);
  return Bytes(buf.begin() + 1, buf.end() - 1);
}

TEST(Decimal, SizesFollowDigitsAndDecimals) {
  EXPECT_EQ(sizeof(Decimal<3, 0>), 2u);
  EXPECT_EQ(sizeof(Decimal<5, 0>), 3u);
  EXPECT_EQ(sizeof(Decimal<4, 0>), 3u);
  EXPECT_EQ(sizeof(Decimal<7, 2>), 5u);
  EXPECT_EQ(decimal_size(0, 0), 1u);
}

TEST(Decimal, EncodesTheExactPackedLayout) {
  struct Case {
    int d, p;
    double value;
    Bytes bytes;
  };
  const Case cases[] = {
      {3, 0, 130, {0x01, 0x30}},
      {3, 0, -7, {0x80, 0x07}},
      {5, 0, 130, {0x00, 0x01, 0x30}},
      {3, 0, 0, {0x00, 0x00}},
      {3, 0, 999, {0x09, 0x99}},
      {5, 0, -99999, {0x89, 0x99, 0x99}},
      // d + p even: the last low half-byte is 0.
      {4, 0, 1234, {0x01, 0x23, 0x40}},
      {2, 2, 12.34, {0x01, 0x23, 0x40}},
      {3, 2, -1.5, {0x80, 0x01, 0x50}},
      {5, 2, 12345.67, {0x01, 0x23, 0x45, 0x67}},
      // Rounded to p decimals, half away from zero, on the digits as they read.
      {3, 0, 2.5, {0x00, 0x03}},
      {3, 0, -2.5, {0x80, 0x03}},
      {3, 0, 2.4999, {0x00, 0x02}},
      {1, 2, 1.005, {0x01, 0x01}},
      {1, 2, 2.675, {0x02, 0x68}},
      {3, 0, -0.4, {0x00, 0x00}},  // rounds to zero: positive sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "DECIMAL(" << c.d << "," << c.p << ") " << c.value);
    Bytes b = encode(c.d, c.p, c.value);
    EXPECT_EQ(b, c.bytes);
    EXPECT_TRUE(decimal_valid(b.data(), c.d, c.p));
    double back = decimal_decode(b.data(), c.d, c.p);
    double rounded = std::round(c.value * std::pow(10, c.p)) / std::pow(10, c.p);
    if (c.value != 1.005 && c.value != 2.675) {
      EXPECT_DOUBLE_EQ(back, rounded);
    }
  }
}

TEST(Decimal, ValuesTooLargeSaturateAndNonFiniteStoreZero) {
  struct Case {
    int d, p;
    double value;
    Bytes bytes;
  };
  const Case cases[] = {
      {3, 0, 1000, {0x09, 0x99}},
      {3, 0, 999.6, {0x09, 0x99}},  // rounding carries into a fourth digit
      {3, 0, -123456, {0x89, 0x99}},
      {2, 1, 1e300, {0x09, 0x99}},
      {3, 0, std::numeric_limits<double>::infinity(), {0x00, 0x00}},
      {3, 0, -std::numeric_limits<double>::infinity(), {0x00, 0x00}},
      {3, 0, std::numeric_limits<double>::quiet_NaN(), {0x00, 0x00}},
      {0, 0, 5, {0x00}},
      {0, 0, -5, {0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "DECIMAL(" << c.d << "," << c.p << ") " << c.value);
    EXPECT_EQ(encode(c.d, c.p, c.value), c.bytes);
  }
}

TEST(Decimal, DecodesForeignBytesSafely) {
  const unsigned char negative_zero[] = {0x80, 0x00};
  EXPECT_EQ(decimal_decode(negative_zero, 3, 0), 0.0);
  EXPECT_FALSE(std::signbit(decimal_decode(negative_zero, 3, 0)));
  const unsigned char bad_digit[] = {0x0A, 0x3F};
  EXPECT_EQ(decimal_decode(bad_digit, 3, 0), 30.0);
  EXPECT_FALSE(decimal_valid(bad_digit, 3, 0));
  const unsigned char bad_sign[] = {0x41, 0x30};
  EXPECT_FALSE(decimal_valid(bad_sign, 3, 0));
  const unsigned char bad_pad[] = {0x01, 0x23, 0x45};
  EXPECT_FALSE(decimal_valid(bad_pad, 4, 0));
  EXPECT_TRUE(decimal_valid(bad_pad, 5, 0));
}

TEST(Decimal, RoundsDecimalFractionsExactly) {
  // x = k / 10^q written with few decimals: the rounding to p places must be the integer rounding of k, half
  // away from zero, whatever the binary value of x.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int64_t> numerator(-999'999'999, 999'999'999);
  std::uniform_int_distribution<int> scale(0, 6), places(0, 4);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::int64_t k = numerator(random);
    const int q = scale(random), p = places(random);
    double x = static_cast<double>(k);
    for (int i = 0; i < q; ++i)
      x /= 10;
    std::int64_t expected = k;  // k rounded to 10^(q - p), in units of 10^-p
    if (q > p) {
      std::int64_t unit = 1;
      for (int i = 0; i < q - p; ++i)
        unit *= 10;
      std::int64_t a = k < 0 ? -k : k;
      std::int64_t r = (a / unit) + (a % unit * 2 >= unit ? 1 : 0);
      expected = k < 0 ? -r : r;
    } else {
      for (int i = 0; i < p - q; ++i)
        expected *= 10;
    }
    Bytes b = encode(12, p, x);
    // Read the digits back as an integer in units of 10^-p.
    std::int64_t got = 0;
    for (int i = 1; i <= 12 + p; ++i)
      got = got * 10 + ((b[static_cast<std::size_t>(i / 2)] >> (i % 2 ? 0 : 4)) & 0xF);
    if (b[0] & 0x80) got = -got;
    ASSERT_EQ(got, expected) << k << " / 10^" << q << " to " << p << " places";
  }
}

TEST(Decimal, TemplateStorageRoundTrips) {
  Decimal<5, 0> length;
  length.set(130);
  EXPECT_EQ(length.bytes, (std::array<unsigned char, 3>{0x00, 0x01, 0x30}));
  EXPECT_EQ(length.get(), 130.0);
  Decimal<9, 2> money;
  for (double v : {0.01, -0.01, 1234567.89, -9999999.99, 0.1, 0.7}) {
    money.set(v);
    EXPECT_DOUBLE_EQ(money.get(), v) << v;
  }
  Decimal<20, 4> wide;  // more digits than a double holds exactly
  wide.set(123456789012.3456);
  EXPECT_NEAR(wide.get(), 123456789012.3456, 1e-3);
  EXPECT_TRUE(decimal_valid(wide.bytes.data(), 20, 4));
}

}  // namespace
}  // namespace quillard::values
