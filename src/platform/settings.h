#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/page_writer.h"
#include "platform/printer.h"
#include "platform/renderer.h"

namespace quillard::platform {

// The installation settings, read once from the environment at start (docs/SETTINGS.md); everything else
// takes them from here. A Settings made without reading holds the defaults, which is what a test gets.
struct Settings {
  // QUILLARD_BLANK_MINUTES: minutes without a key before the display is blanked, 0 for never, at most 60.
  int blank_minutes = 10;
  // QUILLARD_SOUNDS: "on" or "off", whether the speaker sounds at start.
  bool sounds = true;
  // QUILLARD_ESC_WAIT_MS: how long a lone Esc waits for the rest of a key's sequence, 1-1000 milliseconds.
  int esc_wait_ms = 30;
  // QUILLARD_COLOURS: the colour mapping table: "colour", "mono", or 40 hexadecimal digits (see ColourMap).
  ColourMap colours = ColourMap::identity();
  // True when QUILLARD_COLOURS is set (even to a value that cannot be read): a terminal without colours then
  // keeps `colours` instead of the monochrome table.
  bool colours_given = false;
  // QUILLARD_ENHANCED_KEYBOARD: "on" or "off"; off, F11 and F12 give no code.
  bool enhanced_keyboard = true;
  // QUILLARD_HALT_PAUSE: "on" or "off", whether the halt screen waits for a key after every 8 lines.
  bool halt_pause = true;
  // QUILLARD_TERM_COLOURS: "auto", "24bit" or "16". Auto takes 24-bit colours when COLORTERM is "truecolor"
  // or "24bit", the 16 ANSI colours otherwise.
  ColourDepth colour_depth = ColourDepth::k16;

  // What could not be read of the settings above, one line each ("QUILLARD_SOUNDS: "maybe" is not on or off;
  // using on"). The printer's and the pages' problems are their own (printer.problem, page.problems).
  std::vector<std::string> problems;

  // QUILLARD_PRINTER: where the reports go; unset, PRINTER.TXT in the data folder.
  PrinterSetting printer{};
  // QUILLARD_PAPER (unset: the system's paper), QUILLARD_PRINT_MARGIN and QUILLARD_PRINT_FONT: how the PDF
  // printers lay out their pages.
  PageSetup page{};
  // QUILLARD_KEY_CACHE_KB, in bytes: what each open data file may keep of its key files' nodes from one
  // operation to the next. Unset (or not a whole number): the storage layer's default.
  std::optional<std::size_t> key_cache_bytes{};
  // QUILLARD_DATA: the data folder; empty for the current folder (`--data` goes before it).
  std::string data_folder{};

  // The blanking interval in timer ticks (1,092 a minute); 0 for never.
  std::int64_t blank_ticks() const { return static_cast<std::int64_t>(blank_minutes) * 1092; }

  using Lookup = std::function<const char*(const char* name)>;
  // Reads the settings through `lookup` (the process environment when omitted; the only place that reads
  // it); a value that cannot be read keeps its default and is reported. `papersize_file` names the system's
  // paper.
  static Settings from_environment(const Lookup& lookup = {},
                                   const std::string& papersize_file = "/etc/papersize");
};

}  // namespace quillard::platform
