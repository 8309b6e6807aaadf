#include "platform/charset.h"

#include <iconv.h>

#include <cctype>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace quillard::platform {

namespace {

bool is_utf8_name(std::string codeset) {
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  // Upper-casing the by-value copy lets "utf-8" and "utf8" match too.
  for (char& c : codeset)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return codeset == "UTF-8" || codeset == "UTF8";
}

// `utf8` in the character set `to`, or empty when the set lacks it.
std::string convert(iconv_t cd, const std::string& utf8) {
  // One descriptor serves all the calls, so it goes back to its initial state before each
  // character.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = utf8;
  char out[16];
  char* inp = in.data();
  std::size_t inleft = in.size();
  char* outp = out;
  std::size_t outleft = sizeof out;
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1) || inleft != 0) return {};
  // In a set with shift states, a call without input writes the bytes that return to the initial
  // state, so an entry does not depend on the one sent before it.
  if (iconv(cd, nullptr, nullptr, &outp, &outleft) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, static_cast<std::size_t>(outp - out));
}

}  // namespace

const CharMap& CharMap::utf8() {
  // Built once, at the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const CharMap map = [] {
    CharMap m;
    m.utf8_ = true;
    for (int ch = 0; ch < 256; ++ch)
      append_cp437_utf8(m.bytes_[static_cast<std::size_t>(ch)], static_cast<std::uint8_t>(ch));
    return m;
  }();
  return map;
}

// Tests run from the widest ranges to single characters, mostly on the Unicode value; the accented
// letters are found by their code page byte instead.
char CharMap::ascii_stand_in(std::uint8_t ch) {
  char32_t u = cp437_to_unicode(ch);
  if (u >= 0x20 && u < 0x7F) return static_cast<char>(u);
  if (u >= 0x2500 && u <= 0x257F) {  // the frames
    switch (u) {
      case U'\u2500':
      case U'\u2501':
        return '-';
      case U'\u2550':
        return '=';
      case U'\u2502':
      case U'\u2503':
      case U'\u2551':
        return '|';
      default:
        return '+';
    }
  }
  // Only the lightest shading, 0xB0 (U+2591), gets ':', which keeps it apart from the denser
  // blocks.
  if (u >= 0x2580 && u <= 0x25A0) return u == U'\u2591' ? ':' : '#';  // blocks, shading, the square
  switch (u) {
    case U'\u25BA':
    case U'\u2192':
      return '>';
    case U'\u25C4':
    case U'\u2190':
      return '<';
    case U'\u25B2':
    case U'\u2191':
      return '^';
    case U'\u25BC':
    case U'\u2193':
      return 'v';
    case U'\u2195':
    case U'\u21A8':
      return '|';
    case U'\u2194':
      return '-';
    case U'\u00B7':
    case U'\u2219':
    case U'\u2022':
      return '.';
    case U'\u00B0':
    case U'\u25CB':
    case U'\u25D8':
    case U'\u25D9':
      return 'o';
    case U'\u00B1':
      return '+';
    case U'\u2265':
      return '>';
    case U'\u2264':
      return '<';
    case U'\u00F7':
      return '/';
    case U'\u2248':
    case U'\u2261':
      return '=';
    case U'\u00AB':
      return '<';
    case U'\u00BB':
      return '>';
    case U'\u00A1':
      return '!';
    case U'\u00BF':
      return '?';
    case U'\u00DF':
      return 's';
    case U'\u00A3':
      return 'L';
    case U'\u00A5':
      return 'Y';
    case U'\u00A2':
      return 'c';
    case U'\u0192':
      return 'f';
    case U'\u00B2':
      return '2';
    case U'\u207F':
      return 'n';
    case U'\u00AA':
      return 'a';
    case U'\u00BA':
      return 'o';
    case U'\u00E6':
      return 'e';
    case U'\u00C6':
      return 'E';
    case U'\u221A':  // the square root
      return 'v';
    case U'\u00BD':
    case U'\u00BC':
      return '/';
    case U'\u221E':
      return '8';
    case U'\u2229':
      return 'n';
    case U'\u2320':
    case U'\u2321':
      return '|';
    default:
      break;
  }
  // The PC's picture characters (the background pattern of the main screen is diamonds and triangles).
  static constexpr std::pair<char32_t, char> kPictures[] = {
      {U'\u263A', 'o'}, {U'\u263B', 'o'}, {U'\u2665', '*'}, {U'\u2666', '*'}, {U'\u2663', '*'},
      {U'\u2660', '*'}, {U'\u2642', 'o'}, {U'\u2640', 'o'}, {U'\u266A', 'd'}, {U'\u266B', 'd'},
      {U'\u263C', '*'}, {U'\u203C', '!'}, {U'\u00B6', 'P'}, {U'\u00A7', 'S'}, {U'\u25AC', '-'},
      {U'\u221F', 'L'}, {U'\u2302', '^'}, {U'\u20A7', 'P'}, {U'\u2310', '-'}, {U'\u00AC', '-'},
  };
  for (const auto& [picture, plain] : kPictures)
    if (u == picture) return plain;
  // The Greek letters: the Latin letter they look like.
  static constexpr std::pair<char32_t, char> kGreek[] = {
      {U'\u03B1', 'a'}, {U'\u0393', 'G'}, {U'\u03C0', 'p'}, {U'\u03A3', 'S'}, {U'\u03C3', 's'},
      {U'\u00B5', 'u'}, {U'\u03C4', 't'}, {U'\u03A6', 'F'}, {U'\u0398', 'O'}, {U'\u03A9', 'O'},
      {U'\u03B4', 'd'}, {U'\u03C6', 'f'}, {U'\u03B5', 'e'},
  };
  for (const auto& [greek, latin] : kGreek)
    if (u == greek) return latin;
  // Accented letters: the letter without its accent.
  static constexpr std::string_view kLatin = "CueaaaaceeeiiiAAE";  // 0x80-0x90
  static constexpr std::string_view kLatin2 = "ooouuyOU";          // 0x93-0x9A
  static constexpr std::string_view kLatin3 = "aiounN";            // 0xA0-0xA5
  // Each string is indexed by the distance from the first byte of its run: 0x81 is kLatin[1], 'u'.
  // The gap at 0x91 and 0x92 is the two ae ligatures, which the switch above has answered.
  if (ch >= 0x80 && ch <= 0x90) return kLatin[ch - 0x80];
  if (ch >= 0x93 && ch <= 0x9A) return kLatin2[ch - 0x93];
  if (ch >= 0xA0 && ch <= 0xA5) return kLatin3[ch - 0xA0];
  if (u == U' ' || ch == 0 || ch == 0xFF) return ' ';
  return '?';
}

CharMap CharMap::for_codeset(const std::string& codeset) {
  if (is_utf8_name(codeset)) return utf8();
  CharMap m;
  iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
  for (int ch = 0; ch < 256; ++ch) {
    auto c = static_cast<std::uint8_t>(ch);
    std::string& out = m.bytes_[c];
    // Printable ASCII bypasses iconv and keeps its own byte.
    if (ch >= 0x20 && ch < 0x7F) {
      out.assign(1, static_cast<char>(ch));
      continue;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      std::string utf8;
      append_utf8(utf8, cp437_to_unicode(c));
      out = convert(cd, utf8);
      // Only printable bytes: a set that maps a picture character to a control code does not hold it.
      for (char b : out)
        if (static_cast<unsigned char>(b) < 0x20 || b == 0x7F) out.clear();
    }
    // Reached with an empty entry when there is no converter, the set lacks the character or its
    // bytes were refused. In ISO-8859-1, 0x82 (e acute) becomes the byte 0xE9, but the frame
    // corner 0xC9 has no code there and becomes '+'.
    if (out.empty()) out.assign(1, ascii_stand_in(c));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return m;
}

}  // namespace quillard::platform
