/*
 * Pins how a Value, which holds an integer, a real or a text, is converted, tested, compared and
 * used in sums. The later tables build on the conversions: comparing 7 with "7" reads the text as
 * a number, and a sum first brings its operands into the destination's arithmetic. Equality
 * between Values follows the comparison rules and so ignores the kind, which is why kinds are
 * checked separately where they matter.
 */
#include "values/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillard::values {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Conversion, NumbersToIntegerTypes) {
  struct Case {
    Value v;
    std::uint8_t byte;
    std::int16_t short_;
    std::int32_t long_;
  };
  // Reals lose their fraction towards zero, then the low 32 bits are kept, and the narrower types
  // keep the low bits of that. So 40000, hex 9C40, gives byte 40 hex = 64 and short 40000 - 65536
  // = -25536. Infinities and NaN become 0. The lowest LONG is written as -2147483647 - 1 because
  // 2147483648 does not fit a 32-bit int, and its negation would have a wider type.
  const Case cases[] = {
      {Value(300), 44, 300, 300},
      {Value(-1), 255, -1, -1},
      {Value(65536 + 7), 7, 7, 65543},
      {Value(40000), 64, -25536, 40000},
      {Value(-2.7), 254, -2, -2},
      {Value(2.7), 2, 2, 2},
      {Value(-0.9), 0, 0, 0},
      {Value(4294967297.0), 1, 1, 1},  // modulo 2^32
      {Value(2147483648.0), 0, 0, -2147483647 - 1},
      {Value(-4294967296.5), 0, 0, 0},
      {Value(1e300), 0, 0, 0},  // a multiple of 2^32
      {Value(kInf), 0, 0, 0},
      {Value(-kInf), 0, 0, 0},
      {Value(kNaN), 0, 0, 0},
      {Value(3000000000u), 0, 24064, -1294967296},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.as_text());
    EXPECT_EQ(c.v.as_byte(), c.byte);
    EXPECT_EQ(c.v.as_short(), c.short_);
    EXPECT_EQ(c.v.as_long(), c.long_);
  }
}

TEST(Conversion, TextToNumber) {
  struct Case {
    const char* text;
    std::int32_t as_long;
    double as_real;
  };
  // The longest numeric start of the text counts and the rest is ignored; a sign must touch its
  // number, so "- 5" is 0. The integer reading stops at the first character that is not a digit,
  // exponent included: "2e3" is 2 as a LONG but 2000 as a REAL. Too many digits wrap, as
  // 4294967297 - 4294967296 = 1 shows.
  const Case cases[] = {
      {"12AB", 12, 12},
      {"  7", 7, 7},
      {"ABC", 0, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {"-12.75xyz", -12, -12.75},
      {"+5", 5, 5},
      {"-", 0, 0},
      {"- 5", 0, 0},
      {".5", 0, 0.5},
      {"-.5", 0, -0.5},
      {"3.", 3, 3},
      {"1.5E+20", 1, 1.5e20},
      {"2e3", 2, 2000},
      {"2e", 2, 2},  // no digits after the e: not an exponent
      {"2e+", 2, 2},
      {"1E999", 1, kInf},  // beyond a REAL
      {"1E-999", 1, 0},
      {"\t5", 0, 0},  // only blanks are skipped
      {"4294967297", 1, 4294967297.0},
      // Only the first 32 characters count.
      {"                              12345", 12, 12},
      {"1234567890123456789012345678901299", -1868547564, 12345678901234567890123456789012.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_to_long(c.text), c.as_long);
    EXPECT_EQ(Value(c.text).as_long(), c.as_long);
    // This check allows a few units in the last place, and equal infinities still match.
    EXPECT_DOUBLE_EQ(text_to_real(c.text), c.as_real);
  }
}

TEST(Conversion, NumberToText) {
  struct Case {
    Value v;
    const char* text;
  };
  // Reals show at most 14 significant digits, rounded, so 2/3 ends in 7. The zero before the point
  // is dropped, as is the sign of a negative zero. Plain notation runs from .0001 up to 14 whole
  // digits; outside that an exponent of at least two digits is used.
  const Case cases[] = {
      {Value(0), "0"},
      {Value(-7), "-7"},
      {Value(-2147483647 - 1), "-2147483648"},
      {Value(130.0), "130"},
      {Value(-0.0), "0"},
      {Value(0.5), ".5"},
      {Value(-0.5), "-.5"},
      {Value(2.25), "2.25"},
      {Value(0.1), ".1"},
      {Value(1.0 / 3), ".33333333333333"},
      {Value(2.0 / 3), ".66666666666667"},
      {Value(123456.789), "123456.789"},
      {Value(99999999999999.0), "99999999999999"},
      {Value(1e14), "1E+14"},
      {Value(1.5e20), "1.5E+20"},
      {Value(-1.5e-20), "-1.5E-20"},
      {Value(0.0001), ".0001"},
      {Value(0.00001), "1E-05"},
      {Value(1e100), "1E+100"},
      {Value(12345678.901234567), "12345678.901235"},
      {Value(kInf), "inf"},
      {Value(-kInf), "-inf"},
      {Value(kNaN), "nan"},
      {Value("as it is  "), "as it is  "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.v.as_text(), c.text);
}

TEST(Conversion, TextOfRealsReadsBackToTheSameValue) {
  // These values need no more than 14 significant digits, so the text loses nothing and exact
  // equality can be asked. A value such as 1.0 / 3 would not survive the trip.
  for (double v : {0.1, 2.5, 1e20, -3.25e-7, 123456789.125, 1e-300, 5e307, -0.75}) {
    EXPECT_EQ(text_to_real(Value(v).as_text()), v) << Value(v).as_text();
  }
}

TEST(Test, NumbersAndTexts) {
  EXPECT_FALSE(Value(0).test());
  EXPECT_TRUE(Value(-1).test());
  EXPECT_FALSE(Value(0.0).test());
  EXPECT_TRUE(Value(0.001).test());
  // In C++ NaN != 0 holds, so a bare nonzero check would make this true.
  EXPECT_FALSE(Value(kNaN).test());
  EXPECT_TRUE(Value(kInf).test());
  EXPECT_FALSE(Value("").test());
  EXPECT_FALSE(Value("     ").test());
  EXPECT_TRUE(Value("  x  ").test());
  EXPECT_TRUE(Value(std::string(1, '\0')).test());
  EXPECT_TRUE(Value("0").test());  // a text is true when it is not blank, whatever it reads as
}

TEST(Comparison, Table) {
  struct Case {
    Value a, b;
    int result;
  };
  // Two texts compare byte by byte as unsigned codes, the shorter one extended with blanks: AB
  // followed by code 1 is below AB because 1 is less than 32. As soon as one side is a number,
  // both are compared as numbers, and the text is read as a real, so 1 is below "1.5". NaN equals
  // itself and sorts below minus infinity, which gives it a fixed place in the order.
  const Case cases[] = {
      {Value("ABC"), Value("ABC  "), 0},
      {Value("ABC  "), Value("ABC"), 0},
      {Value("abc"), Value("ABC"), 1},
      {Value("a"), Value("Z"), 1},
      {Value("AB"), Value("ABC"), -1},
      {Value(""), Value("   "), 0},
      {Value(std::string("AB\x01", 3)), Value("AB"), -1},  // the extra part starts below the blank
      {Value("AB"), Value(std::string("AB\x01", 3)), 1},
      {Value("AB!"), Value("AB"), 1},
      {Value("\xE9"), Value("z"), 1},  // codes above 127 are above every ASCII letter
      {Value(2), Value(10), -1},
      {Value(-1), Value(1), -1},
      {Value(2), Value(2.0), 0},
      {Value(2), Value(2.5), -1},
      {Value(7), Value("7"), 0},
      {Value(1), Value("1.5"), -1},
      {Value("12AB"), Value(12), 0},
      {Value("ABC"), Value(0), 0},
      {Value("10"), Value(9), 1},  // by value, not by text
      {Value(kNaN), Value(kNaN), 0},
      {Value(kNaN), Value(-kInf), -1},
      {Value(kInf), Value(1e308), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.a.as_text() << "' vs '" << c.b.as_text() << "'");
    EXPECT_EQ(compare(c.a, c.b), c.result);
    // Swapping the operands must flip the sign, and the operators must agree with compare, also
    // for NaN, where the built-in double operators would answer differently.
    EXPECT_EQ(compare(c.b, c.a), -c.result);
    EXPECT_EQ(c.a == c.b, c.result == 0);
    EXPECT_EQ(c.a < c.b, c.result < 0);
  }
}

TEST(Arithmetic, InTheDestinationsArithmetic) {
  struct Case {
    Value a, b;
    Arithmetic arithmetic;
    bool subtract;
    Value result;
  };
  // The destination decides the arithmetic, not the operands: 2.5 + 2.5 is 2 + 2 = 4 as a LONG but
  // 5 as a REAL. Integer results wrap at the destination's width, so 32767 + 1 is -32768 as a
  // SHORT.
  const Case cases[] = {
      {Value(2147483647), Value(1), Arithmetic::kLong, false, Value(-2147483647 - 1)},
      {Value(-2147483647 - 1), Value(1), Arithmetic::kLong, true, Value(2147483647)},
      {Value(32767), Value(1), Arithmetic::kShort, false, Value(-32768)},
      {Value(100000), Value(1), Arithmetic::kShort, false, Value(-31071)},  // operands taken as 16-bit first
      {Value(2.5), Value(2.5), Arithmetic::kLong, false, Value(4)},         // each operand towards zero
      {Value(2.5), Value(2.5), Arithmetic::kReal, false, Value(5.0)},
      {Value("12"), Value(1), Arithmetic::kLong, false, Value(13)},
      {Value("1.5"), Value(1), Arithmetic::kReal, true, Value(0.5)},
      {Value(5), Value(7), Arithmetic::kLong, true, Value(-2)},
  };
  for (const Case& c : cases) {
    Value r = c.subtract ? subtract(c.a, c.b, c.arithmetic) : add(c.a, c.b, c.arithmetic);
    // Needed beside the equality check, since a real 4.0 would equal the integer 4.
    EXPECT_EQ(r.kind(), c.result.kind()) << c.a.as_text() << " " << c.b.as_text();
    EXPECT_EQ(r, c.result) << c.a.as_text() << " " << c.b.as_text() << " gave " << r.as_text();
  }
}

TEST(Arithmetic, Negation) {
  EXPECT_EQ(negate(Value(5)), Value(-5));
  // The lowest LONG has no positive counterpart, so negation wraps back to the same value.
  EXPECT_EQ(negate(Value(-2147483647 - 1)).integer(), -2147483647 - 1);
  EXPECT_TRUE(negate(Value(5)).is_integer());
  EXPECT_EQ(negate(Value(2.5)), Value(-2.5));
  EXPECT_EQ(negate(Value("3")), Value(-3));
}

TEST(ValueKinds, ConstructorsPickTheRightKind) {
  EXPECT_TRUE(Value().is_integer());
  EXPECT_EQ(Value().integer(), 0);
  // std::uint8_t is a character type in C++; it must still arrive as the number 200, not as a text
  // of one character.
  EXPECT_TRUE(Value(std::uint8_t{200}).is_integer());
  EXPECT_EQ(Value(std::uint8_t{200}).integer(), 200);
  EXPECT_EQ(Value(std::int16_t{-3}).integer(), -3);
  EXPECT_TRUE(Value(1.5f).is_real());
  EXPECT_TRUE(Value("x").is_text());
  EXPECT_TRUE(Value(std::string_view("x")).is_text());
  EXPECT_TRUE(Value(std::string("x")).is_text());
}

}  // namespace
}  // namespace quillard::values
