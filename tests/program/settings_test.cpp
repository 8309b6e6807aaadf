// A Program takes its settings from the Settings it is given and its options, never from the environment: a
// test built while the developer's QUILLARD_PRINTER (or any other setting) is set gets the defaults.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/page_writer.h"
#include "platform/printer.h"
#include "program_harness.h"
#include "storage/node_cache.h"

namespace quillard::testing {
namespace {

// Sets environment variables for the life of the object and puts back what they were, also when an assertion
// ends the test early.
class EnvironmentFor {
 public:
  explicit EnvironmentFor(std::vector<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = ::getenv(name.c_str());
      saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~EnvironmentFor() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ProgramSettings, TheHarnessGetsTheDefaultsWhateverTheEnvironmentSays) {
  EnvironmentFor environment({{"QUILLARD_PRINTER", "|false"},
                              {"QUILLARD_PAPER", "a4"},
                              {"QUILLARD_PRINT_MARGIN", "1in"},
                              {"QUILLARD_PRINT_FONT", "/nowhere/font.ttf"},
                              {"QUILLARD_KEY_CACHE_KB", "0"},
                              {"QUILLARD_SOUNDS", "off"},
                              {"QUILLARD_BLANK_MINUTES", "1"}});
  DataFolder folder;
  Station station(folder.path());
  const program::Program& p = *station.p;
  EXPECT_EQ(p.printer.setting().kind, platform::PrinterSetting::Kind::kFile);
  EXPECT_EQ(p.printer.setting().target, folder.file("PRINTER.TXT"));
  EXPECT_EQ(p.printer.page_setup().paper, platform::Paper::kLetter);
  EXPECT_DOUBLE_EQ(p.printer.page_setup().margin_in, 0.4);
  EXPECT_EQ(p.printer.page_setup().font_file, "");
  EXPECT_EQ(p.storage.node_cache_bytes(), storage::kDefaultNodeCacheBytes);
  EXPECT_TRUE(p.settings.sounds);
  EXPECT_EQ(p.settings.blank_minutes, 10);
}

TEST(ProgramSettings, TheKeyCacheSettingSizesEveryFilesCache) {
  DataFolder folder;
  for (const std::optional<std::size_t> bytes :
       {std::optional<std::size_t>{}, std::optional<std::size_t>{0}, std::optional<std::size_t>{64 * 1024}}) {
    platform::FakeClock clock;
    platform::HeadlessConsole console(clock);
    platform::PosixFileSystem fs;
    platform::Settings settings;
    settings.key_cache_bytes = bytes;
    program::Program p(console, clock, fs, settings, test_options(folder.path()));
    EXPECT_EQ(p.storage.node_cache_bytes(), bytes.value_or(storage::kDefaultNodeCacheBytes));
  }
}

}  // namespace
}  // namespace quillard::testing
