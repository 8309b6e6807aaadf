#pragma once

// One 512-byte node of a key file as it is on disk: its count, its links and its entries.

#include <array>
#include <cstddef>
#include <cstdint>

#include "storage/layout.h"

namespace quillard::storage {

inline constexpr std::size_t kNodeSize = 512;
inline constexpr std::size_t kNodeHeaderSize = 13;

// The head of a node; the entries follow it.
struct NodeHeader {
  std::uint8_t count = 0;    // 0: entries in the node
  std::uint32_t next = 0;    // 1: the next node of the level, 0 for none
  std::uint32_t prev = 0;    // 5: the previous node of the level, 0 for none
  std::uint32_t parent = 0;  // 9: 0 for the root

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.count);
    io.u32(1, s.next);
    io.u32(5, s.prev);
    io.u32(9, s.parent);
  }
  bool operator==(const NodeHeader&) const = default;
};
static_assert(layout::size<NodeHeader>() == kNodeHeaderSize);

// The head of an entry: the record number in a leaf, the child node above; the key value follows it.
struct EntryHead {
  std::uint32_t number = 0;  // 0

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u32(0, s.number);
  }
};
inline constexpr std::size_t kEntryValueOffset = layout::size<EntryHead>();

inline std::uint32_t entry_number(const unsigned char* entry) {
  return layout::get<&EntryHead::number>(entry);
}
inline void set_entry_number(unsigned char* entry, std::uint32_t number) {
  layout::put<&EntryHead::number>(entry, number);
}
inline const unsigned char* entry_value(const unsigned char* entry) {
  return entry + kEntryValueOffset;
}
inline unsigned char* entry_value(unsigned char* entry) {
  return entry + kEntryValueOffset;
}

// One node as it is on disk.
struct Node {
  std::array<unsigned char, kNodeSize> bytes{};

  std::uint8_t count() const { return layout::get<&NodeHeader::count>(bytes.data()); }
  void set_count(std::size_t n) {
    layout::put<&NodeHeader::count>(bytes.data(), static_cast<std::uint8_t>(n));
  }
  std::uint32_t next() const { return layout::get<&NodeHeader::next>(bytes.data()); }
  std::uint32_t prev() const { return layout::get<&NodeHeader::prev>(bytes.data()); }
  std::uint32_t parent() const { return layout::get<&NodeHeader::parent>(bytes.data()); }
  void set_next(std::uint32_t n) { layout::put<&NodeHeader::next>(bytes.data(), n); }
  void set_prev(std::uint32_t n) { layout::put<&NodeHeader::prev>(bytes.data(), n); }
  void set_parent(std::uint32_t n) { layout::put<&NodeHeader::parent>(bytes.data(), n); }
  unsigned char* entry(std::size_t i, std::size_t length) {
    return bytes.data() + kNodeHeaderSize + i * length;
  }
  const unsigned char* entry(std::size_t i, std::size_t length) const {
    return bytes.data() + kNodeHeaderSize + i * length;
  }
};

}  // namespace quillard::storage
