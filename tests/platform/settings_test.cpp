#include "platform/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillard::platform {
namespace {

Settings read(const std::map<std::string, std::string>& env) {
  return Settings::from_environment([&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(Settings, DefaultsAreTheInstallationDefaults) {
  Settings s = read({});
  EXPECT_EQ(s.blank_minutes, 10);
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
  EXPECT_EQ(s.blank_minutes, 0);
  EXPECT_EQ(s.blank_ticks(), 0);
  EXPECT_FALSE(s.sounds);
  EXPECT_EQ(s.esc_wait_ms, 100);
  EXPECT_EQ(s.colours, ColourMap::monochrome());
  EXPECT_FALSE(s.enhanced_keyboard);
  EXPECT_FALSE(s.halt_pause);
  EXPECT_EQ(s.colour_depth, ColourDepth::k24Bit);
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(read({{"QUILLARD_BLANK_MINUTES", "60"}}).blank_ticks(), 65520);
}

TEST(Settings, ColourDepthFollowsColortermUnlessSet) {
  EXPECT_EQ(read({{"COLORTERM", "truecolor"}}).colour_depth, ColourDepth::k24Bit);
  EXPECT_EQ(read({{"COLORTERM", "24bit"}}).colour_depth, ColourDepth::k24Bit);
  EXPECT_EQ(read({{"COLORTERM", "yes"}}).colour_depth, ColourDepth::k16);
  EXPECT_EQ(read({{"COLORTERM", "truecolor"}, {"QUILLARD_TERM_COLOURS", "16"}}).colour_depth,
            ColourDepth::k16);
}

TEST(Settings, AValueThatCannotBeReadKeepsItsDefaultAndIsReported) {
  Settings s = read({{"QUILLARD_BLANK_MINUTES", "61"},
                     {"QUILLARD_SOUNDS", "loud"},
                     {"QUILLARD_ESC_WAIT_MS", "30ms"},
                     {"QUILLARD_COLOURS", "green"},
                     {"QUILLARD_TERM_COLOURS", "256"}});
  EXPECT_EQ(s.blank_minutes, 10);
  EXPECT_TRUE(s.sounds);
  EXPECT_EQ(s.esc_wait_ms, 30);
  EXPECT_TRUE(s.colours.is_identity());
  ASSERT_EQ(s.problems.size(), 5u);
  EXPECT_EQ(s.problems[0],
            "QUILLARD_BLANK_MINUTES: \"61\" is not a number of minutes from 0 to 60; using 10");
  EXPECT_EQ(s.problems[1], "QUILLARD_SOUNDS: \"loud\" is not on or off; using on");
}

}  // namespace
}  // namespace quillard::platform
