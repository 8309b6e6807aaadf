#pragma once

// One 512-byte node of a key file as it is on disk, its head and entries read and written in place.

#include <array>
#include <cstddef>
#include <cstdint>

#include "storage/format.h"

namespace quillard::storage {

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
