/*
 * Checks how screen attribute bytes are reversed and remapped, and how characters pass between
 * code page 437 and Unicode. A colour map is either built in or parsed from text, then applied to
 * one attribute at a time. The character tests go both ways, through the key decoder as well as
 * through whole strings.
 */
#include "platform/colour.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace quillard::platform {
namespace {

TEST(Colour, ReverseExchangesForegroundAndBackgroundAndKeepsBlinkAndBright) {
  EXPECT_EQ(reverse(0x1F), 0x79);  // white on blue: bright kept, blue foreground on light grey
  // Background 4 and foreground 7 change places while the bright bit, 8, stays in the low half: 4
  // + 8 = 12, so the result is 0x7C.
  EXPECT_EQ(reverse(0x4F), 0x7C);
  EXPECT_EQ(reverse(0x07), 0x70);
  EXPECT_EQ(reverse(0x70), 0x07);
  EXPECT_EQ(reverse(0x9E), 0xE9);  // blink and bright kept
}

TEST(ColourMap, IdentityChangesNothing) {
  ColourMap map = ColourMap::identity();
  for (int attr = 0; attr < 256; ++attr)
    EXPECT_EQ(map.apply(static_cast<std::uint8_t>(attr)), attr);
  EXPECT_TRUE(map.is_identity());
}

TEST(ColourMap, MonochromeKeepsBrightBlinkAndReverse) {
  ColourMap mono = ColourMap::monochrome();
  // A coloured background falls to black, and the bright bit alone decides between white and light
  // grey text. Black on light grey is left as it is, so reversed text still stands out.
  EXPECT_EQ(mono.apply(attr::kWhiteOnBlue), make_attr(colour::kWhite, colour::kBlack));
  EXPECT_EQ(mono.apply(attr::kWhiteOnRed), make_attr(colour::kWhite, colour::kBlack));
  EXPECT_EQ(mono.apply(make_attr(colour::kCyan, colour::kBlack)), attr::kLightGreyOnBlack);
  EXPECT_EQ(mono.apply(attr::kBlackOnLightGrey), attr::kBlackOnLightGrey);
  EXPECT_EQ(mono.apply(make_attr(colour::kYellow, colour::kBlue, true)),
            make_attr(colour::kWhite, colour::kBlack, true));
}

TEST(ColourMap, ReadsAnExplicitTable) {
  // Foreground 1 (blue) shown as 14 (yellow), foreground 2 with blink taken away; background 1 shown as 4.
  std::string table = "0E23456789ABCDEFGHIJKLMNOPQRSTUV";
  // A foreground digit runs from 0 to V, that is 0 to 31: the colour, plus 16 when it blinks. This
  // entry held I, which is 18 and so mapped to itself.
  table[18] = '2';  // entry 18: foreground 2 with blink becomes plain 2
  table += "04234567";
  std::optional<ColourMap> map = ColourMap::parse(table);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->apply(make_attr(colour::kBlue, colour::kBlue)), make_attr(colour::kYellow, colour::kRed));
  EXPECT_EQ(map->apply(make_attr(colour::kGreen, colour::kBlack, true)),
            make_attr(colour::kGreen, colour::kBlack));
  // Blinking white is entry 15 + 16 = 31, whose digit V stands for itself, so here the blink
  // stays.
  EXPECT_EQ(map->apply(make_attr(colour::kWhite, colour::kBlack, true)),
            make_attr(colour::kWhite, colour::kBlack, true));
  // A table needs 32 foreground digits and 8 background digits. This one is too short, and the W
  // below is one past the last foreground digit.
  EXPECT_FALSE(ColourMap::parse("0123").has_value());
  EXPECT_FALSE(ColourMap::parse(std::string(32, '0') + "00000008").has_value());  // background 8
  EXPECT_FALSE(ColourMap::parse(std::string(32, 'W') + "00000000").has_value());
  EXPECT_TRUE(ColourMap::parse("mono").has_value());
  EXPECT_TRUE(ColourMap::parse("colour")->is_identity());
}

TEST(CodePage437, EveryCharacterTypedAsUtf8ComesBackAsItsCode) {
  // Code 255 is left out because it converts to a plain space, which could not come back as 255.
  for (int ch = 32; ch <= 254; ++ch) {
    if (ch == 0x7F) continue;  // the house picture: Backspace on a keyboard
    std::string utf8;
    append_cp437_utf8(utf8, static_cast<std::uint8_t>(ch));
    Decoded d = decode_key(utf8, true);
    EXPECT_EQ(d.kind, KeyKind::kKey) << ch;
    EXPECT_EQ(d.code, ch) << ch;
    EXPECT_EQ(d.length, utf8.size()) << ch;
  }
}

TEST(CodePage437, TextsConvertBothWays) {
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB \x10 caf\x82"), "\u2554\u2550\u2557 \u25BA caf\u00E9");
  // The euro sign has no place in the code page and becomes a question mark.
  EXPECT_EQ(utf8_to_cp437("\u2554\u2550\u2557 \u25BA caf\u00E9 \u20AC"), "\xC9\xCD\xBB \x10 caf\x82 ?");
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  EXPECT_EQ(cp437_to_unicode(255), U' ');
  EXPECT_FALSE(unicode_to_cp437(U'\u263A').has_value())
      << "picture characters of control codes are not typed";
}

}  // namespace
}  // namespace quillard::platform
