#pragma once

// The dynamic value of the program: a number (a 32-bit integer or a REAL) or a text, with the conversion,
// comparison, test and arithmetic rules that every assignment, condition and expression of the procedures
// follows.
//
// Conversions:
//   - to an integer type: integers keep their low bytes (BYTE modulo 2^8, SHORT 2^16, LONG 2^32); a REAL
//   drops its
//     fraction (towards zero) and is then taken modulo the same; NaN and the infinities give 0; a text is
//     read as below, stopping at the decimal point.
//   - to REAL: a text is read as below, with a decimal point, decimals and an exponent ("1.5E+20", the form
//   in
//     which very large REALs are written as text).
//   - text to number: at most the first 32 characters count; leading blanks are skipped; the longest leading
//   part
//     that reads as a number (optional sign, digits) gives the value; a text that does not start with a
//     number is 0.
//   - number to text: integers as their digits with a leading "-"; REALs with up to 14 significant digits, no
//     leading zero before the point and no trailing zeros (".5", "2.25", "130"), in exponent form below
//     0.0001 or from 1E+14 on ("1.5E+20", "1E-05"); NaN and the infinities as "nan", "inf", "-inf".
//
// Comparison: two integers as 32-bit integers; a REAL against any number as REALs; two texts character by
// character in code order, the rest of the longer one against blanks (so trailing blanks never count, and a
// character below the blank makes the longer text smaller); a text against a number by the text's REAL value.
// NaN equals NaN and is below every other number, so that every comparison is a total order.

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillard::values {

// Concatenation cuts its result to this many characters.
constexpr std::size_t kMaxTextLength = 255;
// Text-to-number conversion looks at no more than this many characters.
constexpr std::size_t kNumberTextLimit = 32;

class Value {
 public:
  enum class Kind : std::uint8_t { kInteger, kReal, kText };

  // The integer 0.
  Value() = default;
  // Any integer type but char and bool, taken modulo 2^32 as a LONG.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T v)
      : integer_(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))) {}
  Value(double v) : kind_(Kind::kReal), real_(v) {}
  // A character is neither a number nor a text of its own: write std::string(1, c) or the character's code.
  Value(char) = delete;
  Value(bool) = delete;
  Value(std::string text) : kind_(Kind::kText), text_(std::move(text)) {}
  Value(std::string_view text) : kind_(Kind::kText), text_(text) {}
  Value(const char* text) : kind_(Kind::kText), text_(text) {}

  Kind kind() const { return kind_; }
  bool is_integer() const { return kind_ == Kind::kInteger; }
  bool is_real() const { return kind_ == Kind::kReal; }
  bool is_number() const { return kind_ != Kind::kText; }
  bool is_text() const { return kind_ == Kind::kText; }

  // The stored alternatives as they are: the integer (0 unless an integer), the real (0 unless a REAL), the
  // text (empty unless a text).
  std::int32_t integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

  // Conversions as on assignment to a variable of that type.
  std::uint8_t as_byte() const { return static_cast<std::uint8_t>(as_long()); }
  std::int16_t as_short() const { return static_cast<std::int16_t>(static_cast<std::uint16_t>(as_long())); }
  std::int32_t as_long() const;
  double as_real() const;
  std::string as_text() const;

  // The condition of a single value: a number that is not zero (nor NaN), a text that is not all blanks.
  bool test() const;

 private:
  Kind kind_ = Kind::kInteger;
  std::int32_t integer_ = 0;
  double real_ = 0;
  std::string text_;
};

// Number to text.
std::string number_text(std::int32_t value);
std::string number_text(double value);

// Text to number.
std::int32_t text_to_long(std::string_view text);
double text_to_real(std::string_view text);

// REAL to LONG: towards zero, modulo 2^32; NaN and the infinities give 0.
std::int32_t real_to_long(double value);

// Compare results: negative, zero or positive.
int compare(const Value& a, const Value& b);
int compare_texts(std::string_view a, std::string_view b);

inline bool operator==(const Value& a, const Value& b) {
  return compare(a, b) == 0;
}
inline std::weak_ordering operator<=>(const Value& a, const Value& b) {
  return compare(a, b) <=> 0;
}

inline bool test(const Value& v) {
  return v.test();
}

// Arithmetic of a destination type: 32-bit integers for LONG, 16-bit for SHORT and BYTE (the result then
// stored as by assignment), REAL for REAL and DECIMAL. Text destinations (STRING, GROUP, picture strings) use
// REAL.
enum class Arithmetic : std::uint8_t { kLong, kShort, kReal };

// a + b and a - b in that arithmetic: integers wrap around, the result is an integer Value for kLong and
// kShort and a REAL for kReal.
Value add(const Value& a, const Value& b, Arithmetic arithmetic);
Value subtract(const Value& a, const Value& b, Arithmetic arithmetic);
// -a: integers on 32 bits (the lowest LONG stays as it is), REALs as REALs, a text by its REAL value.
Value negate(const Value& a);

}  // namespace quillard::values
