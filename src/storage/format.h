#pragma once

// The descriptors the data file holds after its header: one per field, one per key with one entry per key
// component, then the picture table. docs/FORMAT.md draws every structure of the files byte by byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/declarations.h"
#include "storage/layout.h"

namespace quillard::storage {

inline constexpr std::uint16_t kDataSignature = 0x3343;
inline constexpr std::size_t kHeaderSize = 85;
inline constexpr std::size_t kSlotHeaderSize = 5;

inline constexpr std::size_t kDescriptorNameSize = 16;
inline constexpr std::size_t kFieldDescriptorSize = 27;
inline constexpr std::size_t kKeyDescriptorSize = 19;
inline constexpr std::size_t kKeyComponentSize = 6;

using DescriptorName = std::array<unsigned char, kDescriptorNameSize>;

// The name as a descriptor holds it: blank-padded, cut at 16 characters.
DescriptorName descriptor_name(std::string_view name);

// A field descriptor, 27 bytes.
struct FieldDescriptor {
  std::uint8_t type = 0;       // 0: FieldType
  DescriptorName name{};       // 1: blank-padded
  std::uint16_t position = 0;  // 17: offset in the record data
  std::uint16_t width = 0;     // 19: bytes
  std::uint8_t digits = 0;     // 21
  std::uint8_t decimals = 0;   // 22
  std::uint16_t array = 0;     // 23: always 0
  std::uint16_t picture = 0;   // 25: 1-based into the picture table, 0 for none

  static FieldDescriptor of(const FieldDecl& field);
  static FieldDescriptor decode(const unsigned char* in) { return layout::decode<FieldDescriptor>(in); }
  void encode(unsigned char* out) const { layout::encode(*this, out); }
  bool operator==(const FieldDescriptor&) const = default;

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.type);
    io.bytes(1, s.name);
    io.u16(17, s.position);
    io.u16(19, s.width);
    io.u8(21, s.digits);
    io.u8(22, s.decimals);
    io.u16(23, s.array);
    io.u16(25, s.picture);
  }
};
static_assert(layout::size<FieldDescriptor>() == kFieldDescriptorSize);

// One component of a key descriptor, 6 bytes.
struct KeyComponentDescriptor {
  std::uint8_t type = 0;       // 0: FieldType
  std::uint16_t field = 0;     // 1: 1-based field number
  std::uint16_t position = 0;  // 3: offset in the record data
  std::uint8_t width = 0;      // 5: bytes

  static KeyComponentDescriptor of(const KeyComponent& component);
  static KeyComponentDescriptor decode(const unsigned char* in) {
    return layout::decode<KeyComponentDescriptor>(in);
  }
  void encode(unsigned char* out) const { layout::encode(*this, out); }
  bool operator==(const KeyComponentDescriptor&) const = default;

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.type);
    io.u16(1, s.field);
    io.u16(3, s.position);
    io.u8(5, s.width);
  }
};
static_assert(layout::size<KeyComponentDescriptor>() == kKeyComponentSize);

// The fixed part of a key descriptor, 19 bytes; its components follow it.
struct KeyDescriptor {
  std::uint8_t components = 0;  // 0: number of components
  DescriptorName name{};        // 1: blank-padded
  std::uint8_t attributes = 0;  // 17: key_attr
  std::uint8_t length = 0;      // 18: bytes of the key value

  static KeyDescriptor of(const KeyDecl& key, const KeyLayout& layout);
  static KeyDescriptor decode(const unsigned char* in) { return layout::decode<KeyDescriptor>(in); }
  void encode(unsigned char* out) const { layout::encode(*this, out); }
  bool operator==(const KeyDescriptor&) const = default;

  // The bytes of the whole descriptor with its components.
  std::size_t size() const { return kKeyDescriptorSize + kKeyComponentSize * components; }

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.components);
    io.bytes(1, s.name);
    io.u8(17, s.attributes);
    io.u8(18, s.length);
  }
};
static_assert(layout::size<KeyDescriptor>() == kKeyDescriptorSize);

// The head of an entry of the picture table: the length L of the text with its ending zero byte, which
// follows the head.
struct PictureHead {
  std::uint16_t length = 0;  // 0: L

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u16(0, s.length);
  }
};
inline constexpr std::size_t kPictureHeadSize = layout::size<PictureHead>();

}  // namespace quillard::storage
