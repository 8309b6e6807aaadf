#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/renderer.h"

namespace quillard::platform {

// The installation settings of the screen layer, read once from the environment at start (docs/SETTINGS.md).
struct Settings {
  // QUILLARD_BLANK_MINUTES: minutes without a key before the display is blanked, 0 for never, at most 60.
  int blank_minutes = 10;
  // QUILLARD_SOUNDS: "on" or "off", whether the speaker sounds at start.
  bool sounds = true;
  // QUILLARD_ESC_WAIT_MS: how long a lone Esc waits for the rest of a key's sequence, 1-1000 milliseconds.
  int esc_wait_ms = 30;
  // QUILLARD_COLOURS: the colour mapping table: "colour", "mono", or 40 hexadecimal digits (see ColourMap).
  ColourMap colours = ColourMap::identity();
  // QUILLARD_ENHANCED_KEYBOARD: "on" or "off"; off, F11 and F12 give no code.
  bool enhanced_keyboard = true;
  // QUILLARD_HALT_PAUSE: "on" or "off", whether the halt screen waits for a key after every 8 lines.
  bool halt_pause = true;
  // QUILLARD_TERM_COLOURS: "auto", "24bit" or "16". Auto takes 24-bit colours when COLORTERM is "truecolor"
  // or "24bit", the 16 ANSI colours otherwise.
  ColourDepth colour_depth = ColourDepth::k16;

  // What could not be read, one line each ("QUILLARD_SOUNDS: "maybe" is not on or off; using on").
  std::vector<std::string> problems;

  // The blanking interval in timer ticks (1,092 a minute); 0 for never.
  std::int64_t blank_ticks() const { return static_cast<std::int64_t>(blank_minutes) * 1092; }

  using Lookup = std::function<const char*(const char* name)>;
  // Reads the settings through `lookup` (the process environment when omitted); a value that cannot be read
  // keeps its default and is reported in `problems`.
  static Settings from_environment(const Lookup& lookup = {});
};

}  // namespace quillard::platform
