/*
 * Pins the text helpers that cut, centre, trim and join strings of blanks and characters. Two of
 * them, cutting and centring, are driven by tables whose loops stream the arguments, so a failing
 * row names itself. Running through the tests is one idea of a blank: the space alone, not a tab
 * or a NUL. Results are held to a ceiling, 255 characters for centring and joining.
 */
#include "values/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillard::values {
namespace {

TEST(Substring, Table) {
  struct Case {
    const char* text;
    int start, length;
    const char* result;
  };
  // Positions count from 1, or back from the end when negative: -3 in ABCDEF is position 4, so
  // length 2 gives DE. Outside the text there are blanks, so the result keeps the length asked
  // for.
  const Case cases[] = {
      {"ABCDEF", 1, 1, "A"},   {"ABCDEF", 2, 3, "BCD"}, {"ABCDEF", 5, 4, "EF  "},
      {"ABCDEF", -1, 1, "F"},  {"ABCDEF", -3, 2, "DE"}, {"ABCDEF", -6, 6, "ABCDEF"},
      {"ABCDEF", -7, 2, "  "}, {"ABCDEF", 0, 3, "   "}, {"ABCDEF", 7, 2, "  "},
      {"ABCDEF", 100, 1, " "}, {"ABCDEF", 2, 0, ""},    {"ABCDEF", 2, -4, ""},
      {"", 1, 2, "  "},        {"", -1, 1, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substring(c.text, c.start, c.length), c.result) << c.text << " " << c.start << " " << c.length;
  }
  EXPECT_EQ(substring("ABCDEF", 3), "C");  // length omitted: 1
  EXPECT_EQ(substring("AB", 1, 1 << 30).size(), static_cast<std::size_t>(kMaxFunctionText));
}

TEST(Centre, Table) {
  struct Case {
    const char* text;
    int width;
    const char* result;
  };
  // The text is cut to the width before its outer blanks go: "  ABCDEFG" at 4 becomes "  AB", then
  // AB, then " AB ". Trimming first would give ABCD.
  const Case cases[] = {
      {"AB", 6, "  AB  "},      {"AB", 5, " AB  "},  // the odd blank goes to the right
      {"  AB", 5, " AB  "},     {"AB  ", 4, " AB "}, {"ABCDEFG", 3, "ABC"},
      {"  ABCDEFG", 4, " AB "}, {"", 3, "   "},      {"     ", 3, "   "},
      {"A B", 5, " A B "},      {"AB", 0, ""},       {"AB", -2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(centre(c.text, c.width), c.result) << c.text << " " << c.width;
  EXPECT_EQ(centre("Record will be Added         "), "    Record will be Added     ");
  // Without a width the text's own length is used, here 3.
  EXPECT_EQ(centre("X  "), " X ");
  EXPECT_EQ(centre(std::string(300, 'x')).size(), 255u);
}

TEST(Clip, RemovesOnlyTrailingBlanks) {
  EXPECT_EQ(clip("  AB  "), "  AB");
  EXPECT_EQ(clip("    "), "");
  EXPECT_EQ(clip(""), "");
  // The explicit length 4 carries the NUL into the string; trimming stops there because NUL is not
  // a blank.
  EXPECT_EQ(clip(std::string("AB\0 ", 4)), std::string("AB\0", 3));
  EXPECT_EQ(clipped("A "), "A");
}

TEST(Character, OneCharacterOfTheCode) {
  EXPECT_EQ(character(65), "A");
  EXPECT_EQ(character(16), "\x10");
  EXPECT_EQ(character(0), std::string(1, '\0'));
  EXPECT_EQ(character(255), "\xFF");
  // Codes wrap modulo 256, so 322 gives 66 and -1 gives 255.
  EXPECT_EQ(character(256 + 66), "B");
  EXPECT_EQ(character(-1), "\xFF");
}

TEST(Concatenate, CutsTo255) {
  EXPECT_EQ(concatenate("AB", "CD"), "ABCD");
  std::string a(200, 'a'), b(200, 'b');
  std::string r = concatenate(a, b);
  EXPECT_EQ(r.size(), 255u);
  EXPECT_EQ(r.substr(0, 200), a);
  EXPECT_EQ(r.substr(200), std::string(55, 'b'));
  EXPECT_EQ(concatenate(std::string(300, 'x'), "y"), std::string(255, 'x'));
  EXPECT_EQ(concatenate("", ""), "");
}

TEST(AllBlank, OnlyTheBlankCounts) {
  EXPECT_TRUE(all_blank(""));
  EXPECT_TRUE(all_blank("   "));
  EXPECT_FALSE(all_blank(" \t "));
  EXPECT_FALSE(all_blank(std::string(1, '\0')));
}

}  // namespace
}  // namespace quillard::values
