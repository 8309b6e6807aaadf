#pragma once

// Variables of any storage type seen through one small handle: a type descriptor and a pointer to the bytes.
// The screen engine binds its fields through VarRef (a record field such as a String<30> or a Long date, a
// shared value, a procedure's working variable), and the storage layer uses the same mechanism for field
// descriptors and the CSV export and import.
//
//   Long date;           VarRef(date).assign(Value("36163"));       // text to LONG: 36163
//   String<30> client;   assign(client, Value(130));                // "130" and 27 blanks
//   Value v = value_of(client);                                     // the 30 characters
//   increment(VarRef(copies));                                      // in the destination's arithmetic

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "values/types.h"
#include "values/value.h"

namespace quillard::values {

class Picture;

enum class TypeKind : std::uint8_t {
  kByte,
  kShort,
  kLong,
  kReal,
  kDecimal,
  kString,
  // A STRING that holds its value formatted through a picture (STA:PHONE). Assigning a number stores it
  // formatted through the picture, assigning a text copies the text; its value is the stored text read back
  // through the picture (a number).
  kPictureString,
  // The fields of a structure treated as one STRING of the total length (a group-to-group assignment copies
  // bytes).
  kGroup,
};

struct TypeDesc {
  TypeKind kind = TypeKind::kLong;
  std::uint8_t digits = 0;           // DECIMAL: integer digits d
  std::uint8_t decimals = 0;         // DECIMAL: decimal digits p
  std::uint32_t width = 4;           // bytes of storage
  const Picture* picture = nullptr;  // picture strings: the picture (must outlive the descriptor)

  constexpr bool is_text() const {
    return kind == TypeKind::kString || kind == TypeKind::kPictureString || kind == TypeKind::kGroup;
  }
  constexpr bool is_number() const { return !is_text(); }
  friend constexpr bool operator==(const TypeDesc&, const TypeDesc&) = default;
};

constexpr TypeDesc byte_type() {
  return {TypeKind::kByte, 0, 0, 1, nullptr};
}
constexpr TypeDesc short_type() {
  return {TypeKind::kShort, 0, 0, 2, nullptr};
}
constexpr TypeDesc long_type() {
  return {TypeKind::kLong, 0, 0, 4, nullptr};
}
constexpr TypeDesc real_type() {
  return {TypeKind::kReal, 0, 0, 8, nullptr};
}
constexpr TypeDesc decimal_type(int digits, int decimals) {
  return {TypeKind::kDecimal, static_cast<std::uint8_t>(digits), static_cast<std::uint8_t>(decimals),
          static_cast<std::uint32_t>((digits + decimals + 2) / 2), nullptr};
}
constexpr TypeDesc string_type(std::size_t width) {
  return {TypeKind::kString, 0, 0, static_cast<std::uint32_t>(width), nullptr};
}
constexpr TypeDesc picture_string_type(std::size_t width, const Picture& picture) {
  return {TypeKind::kPictureString, 0, 0, static_cast<std::uint32_t>(width), &picture};
}
constexpr TypeDesc group_type(std::size_t width) {
  return {TypeKind::kGroup, 0, 0, static_cast<std::uint32_t>(width), nullptr};
}

// The arithmetic of additions and subtractions into a variable of this type.
constexpr Arithmetic arithmetic_of(const TypeDesc& type) {
  switch (type.kind) {
    case TypeKind::kByte:
    case TypeKind::kShort:
      return Arithmetic::kShort;
    case TypeKind::kLong:
      return Arithmetic::kLong;
    default:
      return Arithmetic::kReal;
  }
}

// The descriptor of a storage type of types.h.
template <class T>
struct TypeOf;
template <>
struct TypeOf<Byte> {
  static constexpr TypeDesc value = byte_type();
};
template <>
struct TypeOf<Short> {
  static constexpr TypeDesc value = short_type();
};
template <>
struct TypeOf<Long> {
  static constexpr TypeDesc value = long_type();
};
template <>
struct TypeOf<Real> {
  static constexpr TypeDesc value = real_type();
};
template <int D, int P>
struct TypeOf<Decimal<D, P>> {
  static constexpr TypeDesc value = decimal_type(D, P);
};
template <std::size_t N>
struct TypeOf<String<N>> {
  static constexpr TypeDesc value = string_type(N);
};

template <class T>
concept StorageType = requires {
  TypeOf<T>::value;
};

// A reference to a variable: where its bytes are and what type they hold. It does not own the variable, which
// must outlive it. A default VarRef is bound to nothing: its value is the integer 0 and assignments to it are
// ignored.
class VarRef {
 public:
  constexpr VarRef() = default;
  constexpr VarRef(void* data, const TypeDesc& type) : data_(data), type_(type) {}
  template <StorageType T>
  constexpr VarRef(T& variable) : data_(&variable), type_(TypeOf<T>::value) {}

  // A structure of storage types (a record buffer) as one GROUP of its size.
  template <class T>
  requires std::is_trivially_copyable_v<T> &&(!StorageType<T>)static VarRef group(T& object) {
    return VarRef(&object, group_type(sizeof(T)));
  }

  constexpr bool bound() const { return data_ != nullptr; }
  constexpr void* data() const { return data_; }
  constexpr const TypeDesc& type() const { return type_; }

  // The variable's value: an integer for BYTE, SHORT and LONG, a REAL for REAL and DECIMAL, the stored text
  // (all `width` characters, blanks included) for STRING and GROUP, the read-back number for a picture
  // string.
  Value get() const;
  // Stores the value converted to the variable's type.
  void assign(const Value& value) const;
  // The stored characters of a text variable (empty for numbers and for an unbound reference).
  std::string_view stored_text() const;

 private:
  void* data_ = nullptr;
  TypeDesc type_{};
};

// Typed helpers over the storage types.
template <StorageType T>
Value value_of(const T& variable) {
  return VarRef(const_cast<T&>(variable)).get();
}
template <StorageType T>
void assign(T& variable, const Value& value) {
  VarRef(variable).assign(value);
}

// destination = destination + value (or - value, + 1, - 1), in the destination's arithmetic.
void add_to(VarRef destination, const Value& value);
void subtract_from(VarRef destination, const Value& value);
void increment(VarRef destination);
void decrement(VarRef destination);

}  // namespace quillard::values
