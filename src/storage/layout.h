#pragma once

// One list of a structure's members with their offsets serves both directions: the list is a function
// template over the walker, run with a Writer to encode and with a Reader to decode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/bytes.h"

namespace quillard::storage::layout {

struct Writer {
  unsigned char* out;
  void u8(std::size_t at, std::uint8_t v) const { out[at] = v; }
  void u16(std::size_t at, std::uint16_t v) const { put16(out + at, v); }
  void u32(std::size_t at, std::uint32_t v) const { put32(out + at, v); }
  template <class T, std::size_t N>
  void bytes(std::size_t at, const std::array<T, N>& a) const {
    static_assert(sizeof(T) == 1);
    std::memcpy(out + at, a.data(), N);
  }
};

struct Reader {
  const unsigned char* in;
  void u8(std::size_t at, std::uint8_t& v) const { v = in[at]; }
  void u16(std::size_t at, std::uint16_t& v) const { v = get16(in + at); }
  void u32(std::size_t at, std::uint32_t& v) const { v = get32(in + at); }
  template <class T, std::size_t N>
  void bytes(std::size_t at, std::array<T, N>& a) const {
    static_assert(sizeof(T) == 1);
    std::memcpy(a.data(), in + at, N);
  }
};

}  // namespace quillard::storage::layout
