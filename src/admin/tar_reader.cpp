/*
 * Reads a ustar archive as a forward-only stream from a source callback. next() checks a header
 * and sets how many data bytes and padding bytes follow; read_data() then hands out the data, and
 * the following next() skips whatever was left unread. After the end block, drain() empties the
 * source.
 */
#include "admin/tar_reader.h"

#include <algorithm>
#include <cstring>

namespace quillard::admin {

namespace {

constexpr std::size_t kBlock = 512;

// A tar header's numbers are octal text, blank or NUL ended; the base-256 form of large sizes is refused.
bool parse_octal(const unsigned char* field, std::size_t width, std::uint64_t& value) {
  value = 0;
  std::size_t i = 0;
  // A set high bit in the first byte marks the base-256 form.
  if (width > 0 && (field[0] & 0x80)) return false;
  while (i < width && field[i] == ' ')
    ++i;
  bool digits = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Above this limit value * 8 would overflow. At or below it the new digit, 7 at most, fits in
    // the three bits the shift frees.
    if (value > (UINT64_MAX >> 3)) return false;
    value = value * 8 + (field[i] - '0');
    digits = true;
  }
  for (; i < width; ++i) {
    if (field[i] != ' ' && field[i] != '\0') return false;
  }
  // A field of blanks or NULs alone has no digits and is refused, not read as 0.
  return digits;
}

// A name that fills its field has no NUL after it, so the width also ends the text.
std::string text_field(const unsigned char* field, std::size_t width) {
  std::size_t n = 0;
  while (n < width && field[n] != '\0')
    ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

int TarReader::fail(std::string why) {
  error_ = std::move(why);
  return -1;
}

// The source may give fewer bytes than asked, so it is called until the count is full. An end of
// input before that is an error.
bool TarReader::read_exact(unsigned char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    long n = source_(buffer + done, count - done);
    if (n < 0) {
      error_ = "it cannot be read: " + std::string(std::strerror(static_cast<int>(-n)));
      return false;
    }
    if (n == 0) {
      error_ = "it ends too early";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int TarReader::next(TarMember& member) {
  unsigned char skip[kBlock];
  while (left_ > 0) {
    if (read_data(skip, sizeof skip) < 0) return -1;
  }
  if (padding_ > 0) {
    if (!read_exact(skip, static_cast<std::size_t>(padding_))) return -1;
    padding_ = 0;
  }
  unsigned char h[kBlock];
  if (!read_exact(h, sizeof h)) return -1;
  // One zero block is taken as the end of the archive; what follows it is left for drain().
  if (std::all_of(h, h + kBlock, [](unsigned char c) { return c == 0; })) return 0;

  std::uint64_t stored = 0;
  if (!parse_octal(h + 148, 8, stored)) return fail("a member header is damaged");
  std::uint64_t sum = 0;
  // The checksum is defined with its own eight bytes, 148 to 155, counted as blanks.
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : h[i];
  if (sum != stored) return fail("a member header is damaged (its checksum is wrong)");
  if (std::memcmp(h + 257, "ustar", 5) != 0) return fail("it is not a tar archive of the ustar form");

  member.name = text_field(h, 100);
  bool posix = h[262] == '\0';  // "ustar\0" has a name prefix; the older "ustar  " has none
  if (posix) {
    std::string prefix = text_field(h + 345, 155);
    if (!prefix.empty()) member.name = prefix + "/" + member.name;
  }
  member.type = static_cast<char>(h[156]);
  if (!parse_octal(h + 124, 12, member.size))
    return fail("the size of \"" + member.name + "\" cannot be read");
  left_ = member.size;
  // Data fills whole blocks: 1000 bytes leave 512 - 488 = 24 of padding. The outer remainder turns
  // 512 into 0 when the size is an exact multiple.
  padding_ = (kBlock - member.size % kBlock) % kBlock;
  return 1;
}

// Gives 0 at the end of the member's data and leaves the padding to next().
long TarReader::read_data(void* buffer, std::size_t count) {
  if (left_ == 0) return 0;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, count));
  if (!read_exact(static_cast<unsigned char*>(buffer), n)) return -1;
  left_ -= n;
  return static_cast<long>(n);
}

// Lets the writer behind the source finish: restore_archive calls this before it asks gzip for its
// exit status.
int TarReader::drain() {
  unsigned char buffer[4096];
  for (;;) {
    long n = source_(buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) return -1;
  }
}

}  // namespace quillard::admin
