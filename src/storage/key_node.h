#pragma once

// One 512-byte node of a key file as it is on disk: its count, its links and its entries.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillard::storage {

inline constexpr std::size_t kNodeSize = 512;
inline constexpr std::size_t kNodeHeaderSize = 13;

// One node as it is on disk.
struct Node {
  std::array<unsigned char, kNodeSize> bytes{};

  std::uint8_t count() const { return bytes[0]; }
  void set_count(std::size_t n) { bytes[0] = static_cast<unsigned char>(n); }
  std::uint32_t next() const;
  std::uint32_t prev() const;
  std::uint32_t parent() const;
  void set_next(std::uint32_t n);
  void set_prev(std::uint32_t n);
  void set_parent(std::uint32_t n);
  unsigned char* entry(std::size_t i, std::size_t length) {
    return bytes.data() + kNodeHeaderSize + i * length;
  }
  const unsigned char* entry(std::size_t i, std::size_t length) const {
    return bytes.data() + kNodeHeaderSize + i * length;
  }
};

}  // namespace quillard::storage
