#pragma once

// One list of a structure's members with their offsets serves every use of its bytes. The list is the
// structure's static member template `members(io, s)`, which names each member with its offset to a walker:
// run with a Writer it encodes, with a Reader it decodes, with a Locator it finds one member's place (for the
// writes and reads of one member alone, and for members read in place), and with a Measure it gives the size
// the structure takes, which the format constants are checked against.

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
  void u64(std::size_t at, std::uint64_t v) const {
    put32(out + at, static_cast<std::uint32_t>(v));
    put32(out + at + 4, static_cast<std::uint32_t>(v >> 32));
  }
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
  void u64(std::size_t at, std::uint64_t& v) const {
    v = get32(in + at) | (static_cast<std::uint64_t>(get32(in + at + 4)) << 32);
  }
  template <class T, std::size_t N>
  void bytes(std::size_t at, std::array<T, N>& a) const {
    static_assert(sizeof(T) == 1);
    std::memcpy(a.data(), in + at, N);
  }
};

// Where one member lies in the bytes.
struct Place {
  std::size_t at = 0;
  std::size_t size = 0;
  constexpr std::size_t end() const { return at + size; }
};

// Finds the place of the member at `target`.
struct Locator {
  const void* target;
  Place* found;
  constexpr void at(const void* member, std::size_t offset, std::size_t size) const {
    if (member == target) *found = {offset, size};
  }
  constexpr void u8(std::size_t at, const std::uint8_t& v) const { this->at(&v, at, 1); }
  constexpr void u16(std::size_t at, const std::uint16_t& v) const { this->at(&v, at, 2); }
  constexpr void u32(std::size_t at, const std::uint32_t& v) const { this->at(&v, at, 4); }
  constexpr void u64(std::size_t at, const std::uint64_t& v) const { this->at(&v, at, 8); }
  template <class T, std::size_t N>
  constexpr void bytes(std::size_t at, const std::array<T, N>& a) const {
    this->at(&a, at, N);
  }
};

// The bytes up to the end of the last member.
struct Measure {
  std::size_t* size;
  constexpr void end(std::size_t e) const {
    if (e > *size) *size = e;
  }
  constexpr void u8(std::size_t at, std::uint8_t) const { end(at + 1); }
  constexpr void u16(std::size_t at, std::uint16_t) const { end(at + 2); }
  constexpr void u32(std::size_t at, std::uint32_t) const { end(at + 4); }
  constexpr void u64(std::size_t at, std::uint64_t) const { end(at + 8); }
  template <class T, std::size_t N>
  constexpr void bytes(std::size_t at, const std::array<T, N>&) const {
    end(at + N);
  }
};

template <class S>
void encode(const S& s, unsigned char* out) {
  S::members(Writer{out}, s);
}

template <class S>
S decode(const unsigned char* in) {
  S s{};
  S::members(Reader{in}, s);
  return s;
}

template <class S>
constexpr std::size_t size() {
  std::size_t n = 0;
  S s{};
  S::members(Measure{&n}, s);
  return n;
}

// The place of the member that `pick` names in a structure S: `place_of<S>([](auto& s) -> auto& { return
// s.member; })`.
template <class S, class Pick>
constexpr Place place_of(Pick pick) {
  Place p;
  S s{};
  S::members(Locator{&pick(s), &p}, s);
  return p;
}

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Struct = C;
  using Type = T;
};

// The place of a member given by its pointer: `place<&SlotHeader::link>`.
template <auto M>
inline constexpr Place place = place_of<typename MemberOf<decltype(M)>::Struct>([](auto& s) -> auto& {
  return s.*M;
});

// A number given to the walker's call of its width.
template <class Io, class T>
void number(const Io& io, std::size_t at, T& v) {
  if constexpr (sizeof(T) == 1) {
    io.u8(at, v);
  } else if constexpr (sizeof(T) == 2) {
    io.u16(at, v);
  } else if constexpr (sizeof(T) == 4) {
    io.u32(at, v);
  } else {
    static_assert(sizeof(T) == 8);
    io.u64(at, v);
  }
}

// One number member read from, or written into, the bytes of its structure alone, at its place.
template <auto M>
typename MemberOf<decltype(M)>::Type get(const unsigned char* in) {
  typename MemberOf<decltype(M)>::Type v{};
  number(Reader{in}, place<M>.at, v);
  return v;
}

template <auto M>
void put(unsigned char* out, typename MemberOf<decltype(M)>::Type v) {
  number(Writer{out}, place<M>.at, v);
}

// The bytes of one number member alone, for a write of that member at its place (place<M>.at) and nothing
// around it.
template <auto M>
std::array<unsigned char, place<M>.size> alone(typename MemberOf<decltype(M)>::Type v) {
  std::array<unsigned char, place<M>.size> b{};
  number(Writer{b.data()}, 0, v);
  return b;
}

}  // namespace quillard::storage::layout
