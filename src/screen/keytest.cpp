/*
 * Draws a fixed test screen, then turns each key event it reads into a line of text in a scrolling
 * log until a break ends it. The frame is drawn once; after that the loop in run_keytest reads an
 * event, key_line formats it and log_key puts it on the screen. An idle callback keeps a clock on
 * the bottom row up to date. The loop has no exit condition of its own: the break handler throws
 * Done, which unwinds out of the key read.
 */
#include "screen/keytest.h"

#include <cstdio>
#include <string>

#include "platform/colour.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "screen/system_box.h"

namespace quillard::screen {

namespace {

namespace attr = platform::attr;
namespace colour = platform::colour;
using platform::make_attr;

// The key test's colours.
struct KeyTestColours {
  std::uint8_t screen = attr::kLightGreyOnBlack;  // the blanked screen and the lines of the keys
  std::uint8_t frame = attr::kWhiteOnBlue;        // the box at the top and its texts
  std::uint8_t title = attr::kYellowOnBlue;
  std::uint8_t blinking = make_attr(colour::kWhite, colour::kRed, true);
  std::uint8_t hint = attr::kBlackOnLightGrey;  // the bottom row and its clock
};
constexpr KeyTestColours kColours;

// Frame, log and hint row share the 25 rows without overlap: 1 to 12, 13 to 24, and 25. The texts
// inside the frame stand at literal rows 2 to 11 in draw_frame, so moving the frame means changing
// those too.
constexpr int kFrameTop = 1;
constexpr int kFrameBottom = 12;
constexpr int kFirstLogRow = 13;
constexpr int kLastLogRow = 24;
constexpr int kHintRow = 25;

const char* const kTitle = " Quillard key test ";
const char* const kHint = "Press keys to see their codes.  Ctrl-C ends the key test.";

// The characters the program draws, as UTF-8 (turned into code page 437 for the screen).
const char* const kSamples[] = {
    "\u250C\u2500\u252C\u2500\u2510 \u2554\u2550\u2566\u2550\u2557 \u2552\u2550\u2564\u2550\u2555 "
    "\u2553\u2500\u2565\u2500\u2556   \u2591\u2592\u2593\u2588 \u2580\u2584\u258C\u2590 \u25A0",
    "\u2502 \u2502 \u2502 \u2551 \u2551 \u2551 \u2502 \u2502 \u2502 \u2551 \u2551 \u2551   "
    "\u25BA \u25C4 \u25B2 \u25BC \u2191 \u2193 \u2192 \u2190 \u00B7 \u2219 \u00B0",
    "\u251C\u2500\u253C\u2500\u2524 \u2560\u2550\u256C\u2550\u2563 \u255E\u2550\u256A\u2550\u2561 "
    "\u255F\u2500\u256B\u2500\u2562   \u00E9 \u00F1 \u00FC \u00E7 \u00E0 \u00F6 \u00C4 \u00C9 \u00A3 \u00BD",
    "\u2514\u2500\u2534\u2500\u2518 \u255A\u2550\u2569\u2550\u255D \u2558\u2550\u2567\u2550\u255B "
    "\u2559\u2500\u2568\u2500\u255C   \u00B1 \u2265 \u2264 \u00F7 \u221A \u00B2 \u03B1 \u00DF \u03C0 \u03A3",
};

// Private to this code, so catching it ends the loop without swallowing any other exception.
struct Done {};

std::string hex_bytes(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed; 0xE9 must
    // give "e9", which with its terminator fits the buffer.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// One byte fills one cell, so text must already be in code page 437; UTF-8 would spread a
// character over several cells. Columns count from 1, and text past the right edge is dropped, not
// wrapped.
void write(Display& display, int row, int col, const std::string& cp437, std::uint8_t attr) {
  for (std::size_t i = 0; i < cp437.size() && col + static_cast<int>(i) <= platform::kScreenColumns; ++i) {
    display.put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(cp437[i]), attr);
  }
}

// Each of the sixteen colours: its number on a background it shows on, and a swatch of it as a background.
void draw_colours(Display& display, int row, int col) {
  for (int c = 0; c < 16; ++c) {
    char label[4];
    std::snprintf(label, sizeof label, "%2d", c);
    write(display, row, col + c * 3, label,
          make_attr(c, c == colour::kBlack ? colour::kLightGrey : colour::kBlack));
    // The mask keeps the background within 0 to 7, so colours 8 to 15 repeat the swatches of the
    // first eight: 9 shows the swatch of 1.
    write(display, row + 1, col + c * 3, "  ", make_attr(colour::kWhite, c & 7));
  }
}

void draw_frame(Display& display) {
  display.set_override_colour(kColours.screen);
  display.blank();
  display.set_colours();
  draw_system_box(display, kFrameTop, 1, kFrameBottom - kFrameTop + 1, platform::kScreenColumns,
                  kColours.frame);
  std::string title = kTitle;
  // Centres the title: its 19 characters leave 61 columns, 61 / 2 + 1 = 31, so it covers columns
  // 31 to 49.
  write(display, kFrameTop, (platform::kScreenColumns - static_cast<int>(title.size())) / 2 + 1, title,
        kColours.title);
  write(display, 2, 3, "Characters:", kColours.frame);
  int row = 3;
  for (const char* sample : kSamples)
    write(display, row++, 5, platform::utf8_to_cp437(sample), kColours.frame);
  write(display, 8, 3, "Colours:", kColours.frame);
  draw_colours(display, 8, 12);
  write(display, 10, 12, "blinking", kColours.blinking);
  write(display, 10, 22, "reverse", platform::reverse(kColours.frame));
  // This text is chosen once, when the frame is drawn, while log_key reads the setting again for
  // each key.
  write(display, 11, 3,
        display.settings().enhanced_keyboard
            ? "Each key shows below: code, name, bytes.  F11, F12: enhanced keyboard on"
            : "Each key shows below: code, name, bytes.  F11, F12: enhanced keyboard off",
        kColours.frame);
  write(display, kHintRow, 1, kHint, kColours.hint);
}

// The columns of a key's line: the code, the name, the bytes; every line ends before column 80.
constexpr std::size_t kNameColumn = 10;
constexpr std::size_t kBytesColumn = 36;
constexpr std::size_t kLineWidth = platform::kScreenColumns - 1;

// F11 and F12 (alone or with Shift, Ctrl, Alt) give a code only with the enhanced keyboard.
bool is_f11_or_f12(const std::string& bytes) {
  // The character after the number must be '~' (plain key) or ';' (a modifier follows), so a
  // longer number starting with the same digits does not match. The size test comes first to keep
  // index 4 in range.
  for (const char* form : {"\x1b[23", "\x1b[24"})
    if (bytes.rfind(form, 0) == 0 && bytes.size() > 4 && (bytes[4] == '~' || bytes[4] == ';')) return true;
  return false;
}

std::string key_line(const platform::KeyEvent& event, bool enhanced_keyboard) {
  std::string line;
  if (event.kind == platform::KeyKind::kRefused) {
    line = "REFUSED   not in code page 437";
  } else {
    line = "KEY " + std::to_string(event.code);
    line.resize(kNameColumn, ' ');
    if (event.code != platform::key::kNone) {
      line += platform::key::key_name(event.code);
    } else if (!enhanced_keyboard && is_f11_or_f12(event.bytes)) {
      line += "(no code: enhanced off)";
    } else {
      line += "(no code: ignored)";
    }
  }
  // Cuts a long name at 34 characters, so at least two spaces stand before the bytes column.
  if (line.size() > kBytesColumn - 2) line.resize(kBytesColumn - 2);
  line.resize(kBytesColumn, ' ');
  line += "bytes: ";
  std::string bytes = hex_bytes(event.bytes);
  if (line.size() + bytes.size() > kLineWidth) {
    // With "bytes: " the line is 43 long, leaving 36 of the 79. Twelve bytes take 35 characters
    // and fit; thirteen take 38, so the text is cut to 33, which is eleven whole bytes with their
    // spaces, and "..." fills the rest.
    bytes.resize(kLineWidth - line.size() - 3);
    bytes += "...";
  }
  return line + bytes;
}

void log_key(Display& display, const platform::KeyEvent& event) {
  display.set_override_colour(kColours.screen);
  // Scrolling first frees the last row for the new line, so the newest key is at the bottom and
  // the log holds the last twelve.
  display.scroll(kFirstLogRow, 1, kLastLogRow - kFirstLogRow + 1, platform::kScreenColumns, 1);
  display.show(kLastLogRow, 1, key_line(event, display.settings().enhanced_keyboard));
  display.set_colours();
}

}  // namespace

int run_keytest(Display& display) {
  draw_frame(display);
  display.hide_cursor();
  display.set_idle(
      [&display] {
        platform::DateTime t = display.clock().now();
        char clock_text[16];
        std::snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        // The eight characters take columns 72 to 79, clear of the hint, which ends at column 57.
        write(display, kHintRow, platform::kScreenColumns - 8, clock_text, kColours.hint);
      },
      0);
  display.set_break_handler([] { throw Done{}; });
  try {
    for (;;)
      log_key(display, display.read_key_event());
  } catch (const Done&) {
  }
  // Both callbacks are removed before returning: the idle one holds a reference to the display,
  // and a break after this point would throw Done with nothing here to catch it.
  display.set_idle(nullptr, 0);
  display.set_break_handler(nullptr);
  return 0;
}

}  // namespace quillard::screen
