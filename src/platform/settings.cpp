/*
 * Builds the settings from environment variables, starting from the defaults in Settings.
 * SettingReader's number, on_off and colours overwrite a field only with a value they can use;
 * otherwise the field stays and a sentence goes to s.problems. An unset or empty variable counts
 * as not given and is no problem. The printer and page settings come from their own parsers,
 * through the same lookup.
 */
#include "platform/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace quillard::platform {

namespace {

// The words are matched exactly, in lower case: "ON" gives nothing.
std::optional<bool> read_switch(std::string_view text) {
  if (text == "on" || text == "yes" || text == "1" || text == "true") return true;
  if (text == "off" || text == "no" || text == "0" || text == "false") return false;
  return std::nullopt;
}

// The whole text must be the number and both limits are allowed. For "10s" from_chars stops at the
// s, short of the end, so the value is refused.
std::optional<int> read_number(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// The node cache in KiB, at most 2^30 KiB; nothing for a value that is not a whole number.
std::optional<std::size_t> read_cache_kib(const char* text) {
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so an earlier error would make a good
  // value look bad.
  errno = 0;
  unsigned long long kib = std::strtoull(text, &end, 10);
  // strtoull accepts a minus sign and wraps the number round, hence the separate test for it.
  if (errno != 0 || *end != '\0' || *text == '-' || kib > (std::uint64_t{1} << 30)) return std::nullopt;
  // From KiB to bytes: 1024 becomes 1048576.
  return static_cast<std::size_t>(kib) << 10;
}

// Reads the settings from the environment, keeping a problem for each value it cannot use.
class SettingReader {
 public:
  SettingReader(const Settings::Lookup& environment, std::vector<std::string>& problems)
      : environment_(environment), problems_(problems) {}

  // The value of a setting; nothing when it is not set or empty.
  std::optional<std::string_view> get(const char* name) const {
    const char* value = environment_(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    // The view borrows the environment's own text; what has to last is copied.
    return std::string_view(value);
  }

  // For example: QUILLARD_TERM_COLOURS: "256" is not auto, 24bit or 16; using auto.
  void problem(const char* name, std::string_view value, const char* expected, const std::string& used) {
    problems_.push_back(std::string(name) + ": \"" + std::string(value) + "\" is not " + expected +
                        "; using " + used);
  }

  void on_off(const char* name, bool& setting) {
    if (auto v = get(name)) {
      if (auto b = read_switch(*v)) {
        setting = *b;
      } else {
        // `setting` still holds its earlier value here, which is the one the message names.
        problem(name, *v, "on or off", setting ? "on" : "off");
      }
    }
  }

  void number(const char* name, int low, int high, const char* expected, int& setting) {
    if (auto v = get(name)) {
      if (auto n = read_number(*v, low, high)) {
        setting = *n;
      } else {
        problem(name, *v, expected, std::to_string(setting));
      }
    }
  }

  void colours(Settings& s) {
    if (auto v = get("QUILLARD_COLOURS")) {
      // Set before parsing, so it is true even for a value that cannot be used.
      s.colours_given = true;
      if (auto map = ColourMap::parse(*v)) {
        s.colours = *map;
      } else {
        problem("QUILLARD_COLOURS", *v, "colour, mono or a table of 40 hexadecimal digits", "colour");
      }
    }
  }

  // The colours the terminal shows: as set, or (auto) as the terminal says.
  ColourDepth colour_depth() {
    std::string_view depth = get("QUILLARD_TERM_COLOURS").value_or("auto");
    if (depth == "24bit") return ColourDepth::k24Bit;
    if (depth == "16") return ColourDepth::k16;
    if (depth != "auto") problem("QUILLARD_TERM_COLOURS", depth, "auto, 24bit or 16", "auto");
    // An unusable value gets here too, after its problem is noted, and is treated as auto.
    std::string_view colorterm = get("COLORTERM").value_or("");
    return colorterm == "truecolor" || colorterm == "24bit" ? ColourDepth::k24Bit : ColourDepth::k16;
  }

 private:
  // Both are references, so the lookup and the list must outlive the reader.
  const Settings::Lookup& environment_;
  std::vector<std::string>& problems_;
};

}  // namespace

Settings Settings::from_environment(const Lookup& lookup, const std::string& papersize_file) {
  Settings s;
  // Without a lookup the process environment is read; calling an empty std::function would throw.
  const Lookup environment = [&lookup](const char* name) -> const char* {
    return lookup ? lookup(name) : std::getenv(name);
  };
  SettingReader read(environment, s.problems);
  read.number("QUILLARD_BLANK_MINUTES", 0, 60, "a number of minutes from 0 to 60", s.blank_minutes);
  read.on_off("QUILLARD_SOUNDS", s.sounds);
  read.number("QUILLARD_ESC_WAIT_MS", 1, 1000, "a number of milliseconds from 1 to 1000", s.esc_wait_ms);
  read.colours(s);
  read.on_off("QUILLARD_ENHANCED_KEYBOARD", s.enhanced_keyboard);
  read.on_off("QUILLARD_HALT_PAUSE", s.halt_pause);
  s.colour_depth = read.colour_depth();
  s.printer = PrinterSetting::from_environment(environment);
  s.page = PageSetup::from_environment(environment, papersize_file);
  // The copy guarantees the terminating zero that strtoull needs and a string_view does not
  // promise.
  if (auto v = read.get("QUILLARD_KEY_CACHE_KB")) s.key_cache_bytes = read_cache_kib(std::string(*v).c_str());
  if (auto v = read.get("QUILLARD_DATA")) s.data_folder = std::string(*v);
  return s;
}

}  // namespace quillard::platform
