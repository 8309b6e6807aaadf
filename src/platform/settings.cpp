#include "platform/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace quillard::platform {

namespace {

std::optional<bool> read_switch(std::string_view text) {
  if (text == "on" || text == "yes" || text == "1" || text == "true") return true;
  if (text == "off" || text == "no" || text == "0" || text == "false") return false;
  return std::nullopt;
}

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
  errno = 0;
  unsigned long long kib = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || *text == '-' || kib > (std::uint64_t{1} << 30)) return std::nullopt;
  return static_cast<std::size_t>(kib) << 10;
}

}  // namespace

Settings Settings::from_environment(const Lookup& lookup, const std::string& papersize_file) {
  Settings s;
  const Lookup environment = [&lookup](const char* name) -> const char* {
    return lookup ? lookup(name) : std::getenv(name);
  };
  auto get = [&environment](const char* name) -> std::optional<std::string_view> {
    const char* value = environment(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string_view(value);
  };
  auto problem = [&s](const char* name, std::string_view value, const char* expected,
                      const std::string& used) {
    s.problems.push_back(std::string(name) + ": \"" + std::string(value) + "\" is not " + expected +
                         "; using " + used);
  };
  auto on_off = [&](const char* name, bool& setting) {
    if (auto v = get(name)) {
      if (auto b = read_switch(*v)) {
        setting = *b;
      } else {
        problem(name, *v, "on or off", setting ? "on" : "off");
      }
    }
  };

  if (auto v = get("QUILLARD_BLANK_MINUTES")) {
    if (auto n = read_number(*v, 0, 60)) {
      s.blank_minutes = *n;
    } else {
      problem("QUILLARD_BLANK_MINUTES", *v, "a number of minutes from 0 to 60",
              std::to_string(s.blank_minutes));
    }
  }
  on_off("QUILLARD_SOUNDS", s.sounds);
  if (auto v = get("QUILLARD_ESC_WAIT_MS")) {
    if (auto n = read_number(*v, 1, 1000)) {
      s.esc_wait_ms = *n;
    } else {
      problem("QUILLARD_ESC_WAIT_MS", *v, "a number of milliseconds from 1 to 1000",
              std::to_string(s.esc_wait_ms));
    }
  }
  if (auto v = get("QUILLARD_COLOURS")) {
    s.colours_given = true;
    if (auto map = ColourMap::parse(*v)) {
      s.colours = *map;
    } else {
      problem("QUILLARD_COLOURS", *v, "colour, mono or a table of 40 hexadecimal digits", "colour");
    }
  }
  on_off("QUILLARD_ENHANCED_KEYBOARD", s.enhanced_keyboard);
  on_off("QUILLARD_HALT_PAUSE", s.halt_pause);

  std::string_view depth = get("QUILLARD_TERM_COLOURS").value_or("auto");
  if (depth == "24bit") {
    s.colour_depth = ColourDepth::k24Bit;
  } else if (depth == "16") {
    s.colour_depth = ColourDepth::k16;
  } else {
    if (depth != "auto") problem("QUILLARD_TERM_COLOURS", depth, "auto, 24bit or 16", "auto");
    std::string_view colorterm = get("COLORTERM").value_or("");
    s.colour_depth =
        colorterm == "truecolor" || colorterm == "24bit" ? ColourDepth::k24Bit : ColourDepth::k16;
  }

  s.printer = PrinterSetting::from_environment(environment);
  s.page = PageSetup::from_environment(environment, papersize_file);
  if (auto v = get("QUILLARD_KEY_CACHE_KB")) s.key_cache_bytes = read_cache_kib(std::string(*v).c_str());
  if (auto v = get("QUILLARD_DATA")) s.data_folder = std::string(*v);
  return s;
}

}  // namespace quillard::platform
