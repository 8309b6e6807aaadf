#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillard::platform {

// The sixteen text-mode colours, numbered as the PC numbers them (bit 0 blue, bit 1 green, bit 2 red, bit 3
// bright). Backgrounds are 0-7.
namespace colour {
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
}  // namespace colour

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBrightBit = 0x08;

// The attribute byte for a foreground (0-15), a background (0-7) and blink.
constexpr std::uint8_t make_attr(int fg, int bg, bool blink = false) {
  return static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? kBlinkBit : 0));
}
constexpr int foreground(std::uint8_t attr) {
  return attr & 0x0F;
}
constexpr int background(std::uint8_t attr) {
  return (attr >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attr) {
  return (attr & kBlinkBit) != 0;
}

// The reverse of an attribute: foreground and background (3 bits each) exchanged, blink and bit 3 kept.
constexpr std::uint8_t reverse(std::uint8_t attr) {
  return static_cast<std::uint8_t>((attr & (kBlinkBit | kBrightBit)) | ((attr & 0x07) << 4) |
                                   ((attr >> 4) & 0x07));
}

// Attribute bytes that several parts of the program use.
namespace attr {
constexpr std::uint8_t kLightGreyOnBlack = make_attr(colour::kLightGrey, colour::kBlack);
constexpr std::uint8_t kBlackOnLightGrey = make_attr(colour::kBlack, colour::kLightGrey);
constexpr std::uint8_t kWhiteOnRed = make_attr(colour::kWhite, colour::kRed);
constexpr std::uint8_t kWhiteOnBlue = make_attr(colour::kWhite, colour::kBlue);
constexpr std::uint8_t kYellowOnBlue = make_attr(colour::kYellow, colour::kBlue);
// Drop shadows: the cells beside and below a window recoloured, their characters kept.
constexpr std::uint8_t kDarkGreyOnBlack = make_attr(colour::kDarkGrey, colour::kBlack);
}  // namespace attr

// The colour mapping table every attribute passes through before it reaches the display: 32 foreground
// entries (indexed by the foreground plus 16 when blink is set; an entry is a foreground 0-15 plus 16 for
// blink) and 8 background entries. The identity unless the installation configures another.
struct ColourMap {
  std::array<std::uint8_t, 32> fg{};
  std::array<std::uint8_t, 8> bg{};

  static ColourMap identity();
  // For a monochrome display: every colour becomes light grey, white or black, keeping what is bright, what
  // blinks and what is shown in reverse.
  static ColourMap monochrome();
  // "colour" or "" (identity), "mono", or an explicit table of 40 hexadecimal digits: the 32 foreground
  // entries (each 0-9, A-F, and G-V for 16-31 with blink) then the 8 background entries (0-7). nullopt when
  // unreadable.
  static std::optional<ColourMap> parse(std::string_view text);

  std::uint8_t apply(std::uint8_t attr) const;
  bool is_identity() const { return *this == identity(); }

  friend bool operator==(const ColourMap&, const ColourMap&) = default;
};

// The VGA palette as 0xRRGGBB, indexed by the PC colour number.
constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The ANSI colour number (0-7, red is 1 and blue is 4) of a PC colour's low three bits (blue is 1, red is 4).
constexpr int ansi_colour(int pc_colour) {
  return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

}  // namespace quillard::platform
