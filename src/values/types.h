#pragma once

// The storage types of record fields and of the program's variables, laid out byte for byte as they are
// stored in the files: integers least significant byte first, DECIMAL packed, STRING blank-padded without
// terminator. Every type has alignment 1, so a struct of them has no gaps and its bytes are the record data.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillard::values {

// Little-endian integer storage of N bytes.
template <typename T, std::size_t N>
struct LittleEndian {
  std::array<unsigned char, N> bytes{};

  T get() const {
    std::uint64_t v = 0;
    for (std::size_t i = N; i-- > 0;)
      v = (v << 8) | bytes[i];
    return static_cast<T>(v);
  }
  void set(T value) {
    auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < N; ++i, v >>= 8)
      bytes[i] = static_cast<unsigned char>(v & 0xFF);
  }
};

// BYTE: unsigned 0-255.
struct Byte {
  unsigned char byte = 0;
  std::uint8_t get() const { return byte; }
  void set(std::uint8_t value) { byte = value; }
};

// SHORT: signed 16-bit, 2 bytes.
struct Short : LittleEndian<std::int16_t, 2> {};

// LONG: signed 32-bit, 4 bytes. Dates are LONG day numbers, times LONG time values.
struct Long : LittleEndian<std::int32_t, 4> {};

// REAL: IEEE 754 double, 8 bytes.
struct Real {
  std::array<unsigned char, 8> bytes{};
  double get() const {
    double d;
    std::memcpy(&d, bytes.data(), sizeof d);
    return d;
  }
  void set(double value) { std::memcpy(bytes.data(), &value, sizeof value); }
};

// The packed-decimal codec (decimal.cpp; see decimal.h): `bytes` holds (digits + decimals + 2) / 2 bytes.
double decimal_decode(const unsigned char* bytes, int digits, int decimals);
void decimal_encode(unsigned char* bytes, int digits, int decimals, double value);

// DECIMAL(d, p): packed decimal of d integer and p decimal digits with sign, (d + p + 2) / 2 bytes. The
// encoding and the conversions live in decimal.h; this is the storage with its value as a double.
template <int D, int P>
struct Decimal {
  static_assert(D >= 0 && P >= 0 && D + P <= 255);
  static constexpr int kDigits = D;
  static constexpr int kDecimals = P;
  static constexpr std::size_t kSize = static_cast<std::size_t>((D + P + 2) / 2);
  std::array<unsigned char, kSize> bytes{};

  double get() const { return decimal_decode(bytes.data(), D, P); }
  // Rounded to P decimals, half away from zero; see decimal.h for values that do not fit.
  void set(double value) { decimal_encode(bytes.data(), D, P, value); }
};

// STRING(n): exactly n characters, padded with blanks on the right.
template <std::size_t N>
struct String {
  static constexpr std::size_t kSize = N;
  std::array<char, N> chars = filled();

  // The text as stored, all n characters.
  std::string_view view() const { return {chars.data(), N}; }
  // The text without trailing blanks.
  std::string_view clipped() const {
    std::size_t n = N;
    while (n > 0 && chars[n - 1] == ' ')
      --n;
    return {chars.data(), n};
  }
  // Text-to-text assignment: cut to n characters or padded with blanks.
  void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    std::memcpy(chars.data(), text.data(), n);
    std::fill(chars.begin() + static_cast<std::ptrdiff_t>(n), chars.end(), ' ');
  }
  void clear() { chars.fill(' '); }
  bool blank() const { return clipped().empty(); }

 private:
  static constexpr std::array<char, N> filled() {
    std::array<char, N> a{};
    a.fill(' ');
    return a;
  }
};

static_assert(sizeof(Byte) == 1 && alignof(Byte) == 1);
static_assert(sizeof(Short) == 2 && alignof(Short) == 1);
static_assert(sizeof(Long) == 4 && alignof(Long) == 1);
static_assert(sizeof(Real) == 8 && alignof(Real) == 1);
static_assert(sizeof(Decimal<3, 0>) == 2 && sizeof(Decimal<5, 0>) == 3);
static_assert(sizeof(String<30>) == 30 && alignof(String<30>) == 1);

}  // namespace quillard::values
