#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quillard::platform {

// The bytes a terminal is sent for each code page 437 character, in the character set of the locale: UTF-8
// in a UTF-8 locale; in another the character's own code in that set (through iconv) where the set holds it,
// else a plain ASCII stand-in (frames become + - | =, the shading blocks #, the arrows > < ^ v, letters their
// unaccented form).
class CharMap {
 public:
  // Code page 437 as UTF-8.
  static const CharMap& utf8();
  // For the character set `codeset` (as nl_langinfo(CODESET) names it); UTF-8 for "UTF-8".
  static CharMap for_codeset(const std::string& codeset);
  // The plain ASCII stand-in of a code page 437 character (the character itself below 128).
  static char ascii_stand_in(std::uint8_t ch);

  const std::string& operator[](std::uint8_t ch) const { return bytes_[ch]; }
  bool is_utf8() const { return utf8_; }

 private:
  std::array<std::string, 256> bytes_;
  bool utf8_ = false;
};

}  // namespace quillard::platform
