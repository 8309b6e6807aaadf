/*
 * Builds the colour table from a setting and passes attribute bytes through it. An attribute is
 * split into foreground with blink and background, each part is looked up on its own, and the
 * results are packed into a new byte.
 */
#include "platform/colour.h"

namespace quillard::platform {

ColourMap ColourMap::identity() {
  ColourMap map;
  for (std::size_t i = 0; i < map.fg.size(); ++i)
    map.fg[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < map.bg.size(); ++i)
    map.bg[i] = static_cast<std::uint8_t>(i);
  return map;
}

ColourMap ColourMap::monochrome() {
  // Dark colours become light grey, bright ones white, black stays black; a light grey background is the
  // reverse video of a monochrome adapter, every other background is black.
  ColourMap map;
  for (std::size_t i = 0; i < map.fg.size(); ++i) {
    int c = static_cast<int>(i & 0x0F);
    // Blink is bit 4 of the index and is carried over unchanged: entry 28 (light red, blinking)
    // becomes 31 (white, blinking).
    int mono = c == colour::kBlack ? colour::kBlack : (c & kBrightBit) ? colour::kWhite : colour::kLightGrey;
    map.fg[i] = static_cast<std::uint8_t>(mono | (i & 16));
  }
  for (std::size_t i = 0; i < map.bg.size(); ++i) {
    map.bg[i] = static_cast<std::uint8_t>(i == colour::kLightGrey ? colour::kLightGrey : colour::kBlack);
  }
  return map;
}

std::optional<ColourMap> ColourMap::parse(std::string_view text) {
  if (text.empty() || text == "colour" || text == "color") return identity();
  if (text == "mono") return monochrome();
  if (text.size() != 40) return std::nullopt;
  // Digits run past F to V, so one character can hold 0-31. A single bad digit rejects the whole
  // table.
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    if (c >= 'a' && c <= 'v') return c - 'a' + 10;
    return -1;
  };
  ColourMap map;
  for (std::size_t i = 0; i < 32; ++i) {
    int d = digit(text[i]);
    if (d < 0) return std::nullopt;
    map.fg[i] = static_cast<std::uint8_t>(d);
  }
  for (std::size_t i = 0; i < 8; ++i) {
    int d = digit(text[32 + i]);
    if (d < 0 || d > 7) return std::nullopt;
    map.bg[i] = static_cast<std::uint8_t>(d);
  }
  return map;
}

// With the monochrome table, 0x9E (blinking yellow on blue) reads fg[30], which is 31, and bg[1],
// which is 0, giving 0x8F.
std::uint8_t ColourMap::apply(std::uint8_t attr) const {
  std::uint8_t f = fg[static_cast<std::size_t>(foreground(attr) + (blinks(attr) ? 16 : 0))];
  std::uint8_t b = bg[static_cast<std::size_t>(background(attr))];
  return make_attr(f & 0x0F, b, (f & 16) != 0);
}

}  // namespace quillard::platform
