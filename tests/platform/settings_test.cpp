/*
 * Checks how environment variables become a Settings value: the defaults, the spellings accepted
 * and what remains when a value is refused. Each test puts its variables in a map and passes it to
 * read, which answers the lookups of Settings::from_environment from that map, so nothing has to
 * be set in the process environment. A refused general setting falls back to its default, and the
 * problems of the printer and the pages are kept apart from the general list.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace quillard::platform {
namespace {

Settings read(const std::map<std::string, std::string>& env) {
  // A name missing from the map gives nullptr, as getenv does, while a variable set to "" gives a
  // pointer to an empty string. The pointers lead into the strings of env, so they are good only
  // as long as that map lives and is unchanged.
  return Settings::from_environment([&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(Settings, DefaultsAreTheInstallationDefaults) {
  Settings s = read({});
  EXPECT_EQ(s.blank_minutes, 10);
  // A minute is 1092 ticks, so the default gives 10 * 1092 = 10920.
  EXPECT_EQ(s.blank_ticks(), 10920);
  EXPECT_TRUE(s.sounds);
  EXPECT_EQ(s.esc_wait_ms, 30);
  EXPECT_TRUE(s.colours.is_identity());
  EXPECT_TRUE(s.enhanced_keyboard);
  EXPECT_TRUE(s.halt_pause);
  EXPECT_EQ(s.colour_depth, ColourDepth::k16);
  EXPECT_TRUE(s.problems.empty());
}

TEST(Settings, ReadsEveryVariable) {
  Settings s = read({{"QUILLARD_BLANK_MINUTES", "0"},
                     {"QUILLARD_SOUNDS", "off"},
                     {"QUILLARD_ESC_WAIT_MS", "100"},
                     {"QUILLARD_COLOURS", "mono"},
                     {"QUILLARD_ENHANCED_KEYBOARD", "off"},
                     {"QUILLARD_HALT_PAUSE", "no"},
                     {"QUILLARD_TERM_COLOURS", "24bit"}});
  // Zero is a valid value at the low end of the range: it gives 0 ticks and no problem.
  EXPECT_EQ(s.blank_minutes, 0);
  EXPECT_EQ(s.blank_ticks(), 0);
  EXPECT_FALSE(s.sounds);
  EXPECT_EQ(s.esc_wait_ms, 100);
  EXPECT_EQ(s.colours, ColourMap::monochrome());
  EXPECT_FALSE(s.enhanced_keyboard);
  EXPECT_FALSE(s.halt_pause);
  EXPECT_EQ(s.colour_depth, ColourDepth::k24Bit);
  EXPECT_TRUE(s.problems.empty());
  // The top of the range, 60 * 1092 = 65520, still fits in an unsigned 16-bit count, which ends at
  // 65535.
  EXPECT_EQ(read({{"QUILLARD_BLANK_MINUTES", "60"}}).blank_ticks(), 65520);
}

TEST(Settings, ColourDepthFollowsColortermUnlessSet) {
  EXPECT_EQ(read({{"COLORTERM", "truecolor"}}).colour_depth, ColourDepth::k24Bit);
  EXPECT_EQ(read({{"COLORTERM", "24bit"}}).colour_depth, ColourDepth::k24Bit);
  EXPECT_EQ(read({{"COLORTERM", "yes"}}).colour_depth, ColourDepth::k16);
  // The program's own variable wins over COLORTERM, even when it asks for fewer colours.
  EXPECT_EQ(read({{"COLORTERM", "truecolor"}, {"QUILLARD_TERM_COLOURS", "16"}}).colour_depth,
            ColourDepth::k16);
}

TEST(Settings, AValueThatCannotBeReadKeepsItsDefaultAndIsReported) {
  // 61 is one past the range, and "30ms" starts with a good number but is refused for the text
  // after it.
  Settings s = read({{"QUILLARD_BLANK_MINUTES", "61"},
                     {"QUILLARD_SOUNDS", "loud"},
                     {"QUILLARD_ESC_WAIT_MS", "30ms"},
                     {"QUILLARD_COLOURS", "green"},
                     {"QUILLARD_TERM_COLOURS", "256"}});
  EXPECT_EQ(s.blank_minutes, 10);
  EXPECT_TRUE(s.sounds);
  EXPECT_EQ(s.esc_wait_ms, 30);
  EXPECT_TRUE(s.colours.is_identity());
  // ASSERT ends the test on any other size, so the indexing below stays within the vector. The two
  // entries compared also fix their order.
  ASSERT_EQ(s.problems.size(), 5u);
  EXPECT_EQ(s.problems[0],
            "QUILLARD_BLANK_MINUTES: \"61\" is not a number of minutes from 0 to 60; using 10");
  EXPECT_EQ(s.problems[1], "QUILLARD_SOUNDS: \"loud\" is not on or off; using on");
}

// Every setting is read by Settings::from_environment alone; the printer's and the pages' problems stay
// their own, so that each command says them where it did.
TEST(Settings, ReadsThePrinterThePagesTheCacheAndTheDataFolder) {
  Settings s = read({{"QUILLARD_PRINTER", "cups:front"},
                     {"QUILLARD_PAPER", "A4"},
                     {"QUILLARD_PRINT_MARGIN", "10mm"},
                     {"QUILLARD_PRINT_FONT", "/fonts/mono.ttf"},
                     {"QUILLARD_KEY_CACHE_KB", "64"},
                     {"QUILLARD_DATA", "/srv/copy"}});
  EXPECT_EQ(s.printer.kind, PrinterSetting::Kind::kCups);
  EXPECT_EQ(s.printer.target, "front");
  EXPECT_EQ(s.page.paper, Paper::kA4);
  // The margin is held in inches: 10 mm / 25.4 is about 0.3937, compared with a tolerance because
  // it is a floating-point result.
  EXPECT_NEAR(s.page.margin_in, 10 / 25.4, 1e-9);
  EXPECT_EQ(s.page.font_file, "/fonts/mono.ttf");
  EXPECT_EQ(s.key_cache_bytes, std::optional<std::size_t>(64 * 1024));
  EXPECT_EQ(s.data_folder, "/srv/copy");
  EXPECT_TRUE(s.problems.empty());

  Settings none = read({});
  EXPECT_EQ(none.printer.kind, PrinterSetting::Kind::kFile);
  EXPECT_EQ(none.printer.target, "PRINTER.TXT");
  EXPECT_EQ(none.key_cache_bytes, std::nullopt);
  EXPECT_EQ(none.data_folder, "");
  EXPECT_FALSE(none.colours_given);

  Settings bad = read({{"QUILLARD_PRINTER", "cups:-x"}, {"QUILLARD_PAPER", "tabloid"}});
  EXPECT_FALSE(bad.printer.problem.empty());
  EXPECT_EQ(bad.page.problems.size(), 1u);
  EXPECT_TRUE(bad.problems.empty());
}

TEST(Settings, TheKeyCacheIsAWholeNumberOfKibOrTheStorageDefault) {
  struct Case {
    const char* value;
    std::optional<std::size_t> bytes;
  };
  // "0" gives an optional holding 0, which differs from nullopt: only the latter leaves the size
  // to the storage default.
  for (const Case& c : {Case{"0", 0}, Case{"64", 64 * 1024}, Case{"", std::nullopt},
                        Case{"lots", std::nullopt}, Case{"-5", std::nullopt}, Case{"12k", std::nullopt}})
    EXPECT_EQ(read({{"QUILLARD_KEY_CACHE_KB", c.value}}).key_cache_bytes, c.bytes) << c.value;
}

TEST(Settings, AColourTableThatIsGivenIsKeptEvenWhenItCannotBeRead) {
  EXPECT_TRUE(read({{"QUILLARD_COLOURS", "colour"}}).colours_given);
  // "green" names no table and the colours stay the identity, yet the variable counts as given; an
  // empty one does not.
  EXPECT_TRUE(read({{"QUILLARD_COLOURS", "green"}}).colours_given);
  EXPECT_FALSE(read({{"QUILLARD_COLOURS", ""}}).colours_given);
}

}  // namespace
}  // namespace quillard::platform
