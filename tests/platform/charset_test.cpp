/*
 * Checks the table that turns each of the 256 characters of code page 437 into bytes for a
 * terminal of a given codeset. The codeset's name picks the map, and indexing the map with a
 * character code gives a string. UTF-8 is compared with append_cp437_utf8 over the whole range,
 * while ASCII and Latin-1 are checked on chosen characters.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace quillard::platform {
namespace {

TEST(CharMap, Utf8IsTheCodePageAsUnicode) {
  CharMap m = CharMap::for_codeset("UTF-8");
  EXPECT_TRUE(m.is_utf8());
  for (int ch = 0; ch < 256; ++ch) {
    std::string want;
    append_cp437_utf8(want, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(m[static_cast<std::uint8_t>(ch)], want) << ch;
  }
  EXPECT_TRUE(CharMap::for_codeset("utf8").is_utf8());
}

TEST(CharMap, AsciiGetsStandInsForFramesPatternsAndLetters) {
  CharMap m = CharMap::for_codeset("ANSI_X3.4-1968");
  struct Case {
    std::uint8_t ch;
    const char* want;
  };
  const Case cases[] = {
      {0xC9, "+"}, {0xCD, "="}, {0xBA, "|"}, {0xC4, "-"}, {0xB3, "|"}, {0xC5, "+"}, {0xB0, ":"},
      {0xB1, "#"}, {0xDB, "#"}, {0xFE, "#"}, {0x10, ">"}, {0x11, "<"}, {0x18, "^"}, {0x19, "v"},
      {0x82, "e"}, {0xA4, "n"}, {0x9A, "U"}, {'A', "A"},  {0x00, " "}, {0xFF, " "}, {0xFA, "."},
      {0x04, "*"}, {0x01, "o"}, {0xE0, "a"}, {0xE3, "p"}, {0xFB, "v"}, {0xAB, "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m[c.ch], c.want) << int(c.ch);
  // Each result must be a single byte, or one character would move the rest of its row. The size
  // is asserted first because the next line reads byte 0.
  for (int ch = 0; ch < 256; ++ch) {
    ASSERT_EQ(m[static_cast<std::uint8_t>(ch)].size(), 1u) << ch;
    auto b = static_cast<unsigned char>(m[static_cast<std::uint8_t>(ch)][0]);
    EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "only printable ASCII: " << ch;
  }
}

TEST(CharMap, Latin1KeepsWhatItHoldsAndStandsInForTheRest) {
  CharMap m = CharMap::for_codeset("ISO-8859-1");
  EXPECT_EQ(m[0x82], "\xe9");  // e acute is Latin-1's own
  EXPECT_EQ(m[0x9C], "\xa3");  // the pound sign
  EXPECT_EQ(m[0xC9], "+");     // no frames in Latin-1
  EXPECT_EQ(m[0xF8], "\xb0");  // the degree sign
}

}  // namespace
}  // namespace quillard::platform
