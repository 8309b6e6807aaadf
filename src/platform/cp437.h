#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillard::platform {

// Code page 437, the PC's character set: every one of its 256 characters as the Unicode character a terminal
// shows for it. The control codes 1-31 and 127 are the PC's picture characters (a right-pointing triangle for
// 16, and so on); 0 and 255 show as blanks.
char32_t cp437_to_unicode(std::uint8_t ch);

// Appends the UTF-8 form of the Unicode character `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Decodes the UTF-8 character at `at` and moves `at` past it; nullopt (and `at` unchanged) for a malformed,
// overlong or cut-short sequence, a surrogate or a value beyond U+10FFFF.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at);

// Appends the UTF-8 form of code page 437 character `ch` to `out`.
void append_cp437_utf8(std::string& out, std::uint8_t ch);

// A code page 437 text as UTF-8.
std::string cp437_to_utf8(const std::string& text);

// The code page 437 character (32-254) that stands for a typed Unicode character, or nullopt when the code
// page does not hold it. A few look-alikes are taken too (Greek small beta for the German sharp s, micro and
// mu).
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

// A UTF-8 text as code page 437, the picture characters of the control codes included (U+25BA is 16);
// characters the code page lacks become '?'. For tests and fixed texts written in UTF-8.
std::string utf8_to_cp437(const std::string& text);

}  // namespace quillard::platform
