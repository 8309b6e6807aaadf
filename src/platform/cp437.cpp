/*
 * Converts text between code page 437 and Unicode, with UTF-8 as the outer form. One table gives
 * the Unicode character of each byte; a sorted table derived from it at compile time answers the
 * other direction by binary search. Going out, control codes become their picture characters;
 * coming in, ASCII controls keep their codes and the pictures are turned back into them.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillard::platform {

namespace {

// Indexed by the byte, eight to a row, with the row's first code in hexadecimal at its end. Codes
// 0x00, 0x20 and 0xFF all give a space, so the table cannot simply be inverted.
constexpr std::array<char32_t, 256> kToUnicode = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',      // 20
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 28
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 30
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 38
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 40
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 48
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 50
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',       // 58
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 60
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 68
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 70
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',  // 78
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',       // F8
};

using ReverseEntry = std::pair<char32_t, std::uint8_t>;

// Unicode to code page 437 for the characters 128-254 (ASCII maps to itself) and a few look-alikes, sorted
// for a binary search.
constexpr auto kFromUnicode = [] {
  // 0x80 to 0xFE is 127 codes, plus the four look-alikes below. The size must match the number of
  // entries written; 0xFF is left out because it is a plain space.
  std::array<ReverseEntry, 127 + 4> r{};
  std::size_t n = 0;
  for (int ch = 0x80; ch <= 0xFE; ++ch)
    r[n++] = {kToUnicode[static_cast<std::size_t>(ch)], static_cast<std::uint8_t>(ch)};
  // The look-alikes work one way only: beta becomes 0xE1, which converts back to the sharp s.
  r[n++] = {U'\u03B2', 0xE1};  // Greek beta, drawn like the sharp s
  r[n++] = {U'\u03BC', 0xE6};  // Greek mu, the micro sign
  r[n++] = {U'\u2126', 0xEA};  // the ohm sign, Omega
  r[n++] = {U'\u2211', 0xE4};  // n-ary summation, Sigma
  // Pairs sort by code point first, the order lower_bound relies on in unicode_to_cp437.
  std::sort(r.begin(), r.end());
  return r;
}();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t ch) {
  return kToUnicode[ch];
}

// The first byte marks the length and each later byte carries six bits: U+2554 becomes E2 95 94.
// The value is not checked, so the caller must pass a valid code point.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// `at` must lie inside the text. It moves past the character only on success; on failure it is
// unchanged, and the caller decides how far to skip.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = byte(at);
  // The leading one bits of the first byte give the length. A continuation byte (10xxxxxx) or a
  // byte from 0xF8 up gives 0 and is refused, as is a character cut off by the end of the text.
  std::size_t length = first < 0x80           ? 1
                       : (first >> 5) == 0x6  ? 2
                       : (first >> 4) == 0xE  ? 3
                       : (first >> 3) == 0x1E ? 4
                                              : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  char32_t c = length == 1   ? first
               : length == 2 ? (first & 0x1F)
               : length == 3 ? (first & 0x0F)
                             : (first & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // The least code point that needs each length, which refuses overlong forms: C0 AF decodes to
  // 0x2F, below the 0x80 required of two bytes. Surrogates and values above 0x10FFFF are refused
  // too.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

void append_cp437_utf8(std::string& out, std::uint8_t ch) {
  append_utf8(out, kToUnicode[ch]);
}

// Control codes are not passed through: a line feed, 0x0A, comes out as the picture U+25D9. Text
// with line breaks must be split before it is converted.
std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    append_cp437_utf8(out, static_cast<std::uint8_t>(c));
  return out;
}

// Gives nullopt for control codes, 0x7F and the pictures of codes 1-0x1F; utf8_to_cp437 deals with
// those itself.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  // Paired with 0, the key sorts no later than any entry for the same character, so the search
  // lands on that entry if there is one.
  auto it = std::lower_bound(kFromUnicode.begin(), kFromUnicode.end(), ReverseEntry{c, 0});
  if (it != kFromUnicode.end() && it->first == c) return it->second;
  return std::nullopt;
}

std::string utf8_to_cp437(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // A byte that starts no UTF-8 character stands for itself (as Latin-1).
    std::size_t next = i;
    // Decoding moves `next`, not `i`, so a failure costs one byte. A lone 0xE9 before a space is
    // taken as U+00E9 and becomes 0x82.
    std::optional<char32_t> decoded = decode_utf8(text, next);
    char32_t c = decoded ? *decoded : static_cast<unsigned char>(text[i]);
    i = decoded ? next : i + 1;
    // Everything below 0x80 keeps its code, so line feeds and tabs survive in this direction.
    std::optional<std::uint8_t> ch =
        c < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(c)) : unicode_to_cp437(c);
    if (!ch) {  // the picture characters of the control codes
      // Starts at 1 because code 0 is shown as a space. The section sign U+00A7, for example, is
      // found at 0x15.
      for (int code = 1; code < 0x20 && !ch; ++code) {
        if (kToUnicode[static_cast<std::size_t>(code)] == c) ch = static_cast<std::uint8_t>(code);
      }
      if (c == kToUnicode[0x7F]) ch = 0x7F;
    }
    // Each pass reads at least one byte and writes exactly one, so the result is never longer than
    // the input. A character the code page lacks, such as the euro sign, becomes '?'.
    out += ch ? static_cast<char>(*ch) : '?';
  }
  return out;
}

}  // namespace quillard::platform
