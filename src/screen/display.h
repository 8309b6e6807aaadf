#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cell_buffer.h"
#include "platform/clock.h"
#include "platform/colour.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/settings.h"
#include "platform/speaker.h"
#include "values/picture.h"
#include "values/value.h"

namespace quillard::screen {

// The row, column, number of rows and number of columns last used by a direct screen operation, by field
// entry (the field being edited) or by a choice field or selection bar. An omitted position of a later
// operation defaults to it, and a window without a position opens next to it.
struct Area {
  int row = 1;
  int col = 1;
  int rows = 1;
  int cols = 1;

  friend bool operator==(const Area&, const Area&) = default;
};

// The direct screen operations (show, blank, paint, scroll, set colours, set cursor, beep) with the colour
// override, the colour mapping table and the current area, and the key-wait loop with the idle procedure,
// display blanking and Ctrl-Break. One per program, over the console; the screen engine builds windows,
// fields and field entry on it.
//
// Positions are 1-based and clamped, never refused. The rectangle operations take an omitted row or column as
// 1 and an omitted (or 0) number of rows or columns as reaching to the edge, and clip every rectangle to the
// screen. Every attribute that reaches the cells passes through the colour mapping table (map()).
class Display {
 public:
  // The pass of the key-wait loop: how often the idle procedure runs when its interval is 0, in milliseconds.
  static constexpr std::int64_t kPassMs = 250;
  // At most how often a decision (check_break) looks at the terminal for a Ctrl-C, in milliseconds.
  static constexpr std::int64_t kBreakPollMs = 50;

  Display(platform::Console& console, platform::Clock& clock, const platform::Settings& settings);

  platform::Console& console() { return console_; }
  platform::CellBuffer& cells() { return console_.cells(); }
  const platform::CellBuffer& cells() const { return console_.cells(); }
  platform::Clock& clock() { return clock_; }
  // The installation settings the display was made with (the halt screen's pause is among them).
  const platform::Settings& settings() const { return settings_; }

  // --- Direct screen operations ---

  // Writes `text` (code page 437) at row, col (omitted: the current area's), up to the end of the row. The
  // cells keep their colours unless the colour override is on, which colours them. The current area becomes
  // that position, one row high and the width of the text.
  void show(std::optional<int> row, std::optional<int> col, std::string_view text);
  // Shows a value formatted through a display picture (a value without a picture: show its as_text()).
  void show(std::optional<int> row, std::optional<int> col, const values::Value& value,
            const values::Picture& picture);
  // Writes blanks over the rectangle; colours as for show.
  void blank(std::optional<int> row = {}, std::optional<int> col = {}, std::optional<int> rows = {},
             std::optional<int> cols = {});
  // Sets the rectangle's colour to the current screen's colour (the override colour when it is on),
  // characters kept.
  void paint(std::optional<int> row = {}, std::optional<int> col = {}, std::optional<int> rows = {},
             std::optional<int> cols = {});
  // Scrolls the rectangle up by `count` lines (down when negative); the freed lines are blanked in the
  // current screen's colour (the override colour when it is on). A count of 0, an omitted one or one beyond
  // +-25 scrolls by 1.
  void scroll(std::optional<int> row, std::optional<int> col, std::optional<int> rows,
              std::optional<int> cols, std::optional<int> count = {});
  // Sets the colour override: foreground 0-31 (16-31 blink), background 0-7, border 0-15. An omitted
  // foreground or background keeps the override's (0 when it was off); an omitted border leaves the border.
  // All three omitted switch the override off.
  void set_colours(std::optional<int> fg = {}, std::optional<int> bg = {}, std::optional<int> border = {});
  // Places a visible cursor (an omitted row or column keeps the cursor's); both omitted hide it.
  void set_cursor(std::optional<int> row = {}, std::optional<int> col = {});
  // Sounds the speaker: defaults 150 Hz and 16 hundredths of a second; below 100 Hz a silent pause; a
  // negative frequency switches all sounds off (duration 0) or on (duration not 0).
  void beep(std::optional<int> hz = {}, std::optional<int> hundredths = {});

  // --- Colours ---

  bool override_on() const { return override_.has_value(); }
  // The override's attribute (meaningful while it is on).
  std::uint8_t override_colour() const { return override_.value_or(0); }
  // Sets the override to an attribute, as set_colours with its foreground (plus 16 when it blinks) and
  // background; the border is left.
  void set_override_colour(std::uint8_t attr) { override_ = attr; }
  // The current screen's colour; the screen engine sets it when a screen becomes current.
  std::uint8_t screen_colour() const { return screen_colour_; }
  void set_screen_colour(std::uint8_t attr) { screen_colour_ = attr; }
  // An attribute through the colour mapping table.
  std::uint8_t map(std::uint8_t attr) const { return colour_map_.apply(attr); }
  const platform::ColourMap& colour_map() const { return colour_map_; }
  void set_colour_map(const platform::ColourMap& map) { colour_map_ = map; }
  int border() const { return console_.border(); }
  void set_border(int colour) { console_.set_border(colour); }

  // One cell, its attribute through the mapping table (position clamped).
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr);

  // --- The current area ---

  const Area& current_area() const { return area_; }
  void set_current_area(const Area& area) { area_ = area; }

  // --- The cursor ---

  const platform::CursorState& cursor() const { return console_.cursor(); }
  void set_cursor_shape(platform::CursorShape shape);
  void hide_cursor();

  // --- The keyboard ---

  // Waits for a key (Reading a key, steps 1 to 3): while none is waiting, the idle procedure runs when its
  // interval has passed and the display blanks after the blanking interval; the key that restores a blanked
  // display is dropped; a Ctrl-Break runs the break handler and the wait goes on. Keys without a code are
  // ignored and characters the code page lacks are refused with the beep, so the result is never 0. Called
  // from inside the idle procedure it is a run-time error (62).
  int read_key();
  // As read_key, but returns every key the keyboard reports, keys without a code and refused ones included
  // (with no beep): for the key test.
  platform::KeyEvent read_key_event();
  // The code of the next key waiting, without removing it; 0 when none is waiting.
  int peek_key();
  // Reads and drops every key waiting.
  void discard_keys() { console_.discard_keys(); }

  // The idle procedure, called while the program waits for a key, and its interval in timer ticks (0: on
  // every pass of the wait). It runs with the current area kept as it was, and must never wait for a key
  // itself.
  void set_idle(std::function<void()> procedure, std::int64_t interval_ticks);
  bool in_idle() const { return in_idle_; }

  // What Ctrl-Break does: the stop screen, installed by the screen engine. While it runs a further Ctrl-Break
  // is ignored. Without a handler a Ctrl-Break is dropped.
  void set_break_handler(std::function<void()> handler) { break_handler_ = std::move(handler); }
  // Called at every decision a procedure makes: when the Ctrl-Break flag is set it is cleared, a blanked
  // display is restored and the break handler runs. True when it ran.
  bool check_break();

  // Sends what changed to the terminal. The key wait flushes before it waits; a procedure flushes before work
  // that can take long (opening and rebuilding files, printing), so that what it shows meanwhile is seen.
  void flush() { console_.flush(); }

  bool sounds_on() const { return speaker_.sounds_on(); }
  std::int64_t blank_ticks() const { return blank_ticks_; }

 private:
  struct Rect {
    int row, col, rows, cols;
  };
  static Rect clip(std::optional<int> row, std::optional<int> col, std::optional<int> rows,
                   std::optional<int> cols);
  void set_area(const Rect& r) { area_ = Area{r.row, r.col, r.rows, r.cols}; }
  void handle_break();
  void run_idle();

  platform::Console& console_;
  platform::Clock& clock_;
  platform::Settings settings_;
  platform::Speaker speaker_;
  platform::ColourMap colour_map_;
  std::optional<std::uint8_t> override_;
  std::uint8_t screen_colour_ = platform::attr::kLightGreyOnBlack;
  Area area_;
  std::int64_t blank_ticks_;

  std::function<void()> idle_;
  std::int64_t idle_interval_ticks_ = 0;
  std::optional<std::int64_t> last_idle_tick_;
  bool in_idle_ = false;
  std::int64_t last_key_tick_;

  std::function<void()> break_handler_;
  bool in_break_ = false;
  std::optional<std::int64_t> last_break_poll_ms_;
};

}  // namespace quillard::screen
