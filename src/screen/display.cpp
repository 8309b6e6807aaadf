/*
 * Writes characters and attributes into the console's cell buffer and runs the wait for keys. The
 * rectangle operations go through clip(), change the cells and leave the clipped rectangle as the
 * current area, which show() falls back on for an omitted position. Attributes pass through map()
 * as they are stored in a cell, while the override and the screen colour are held unmapped. The
 * key wait ties the rest together: each pass looks for a break, then a key, then runs the idle
 * procedure, and flushes the cells before sleeping.
 */
#include "screen/display.h"

#include <algorithm>
#include <cstdlib>

#include "platform/exit.h"
#include "platform/keys.h"

namespace quillard::screen {

namespace {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;

// The run-time error of a key wait inside the idle procedure: "ASK/ACCEPT IN IDLE PROCEDURE".
constexpr int kAskAcceptInIdle = 62;

constexpr int kLongestScroll = 25;

// Converts timer ticks, 18.2 to the second, to milliseconds, rounded up so that a wait does not
// end before its tick: 1 tick gives 10181 / 182 = 55 ms, 91 ticks give 5000 ms.
std::int64_t ticks_to_ms(std::int64_t ticks) {
  return (ticks * 10000 + 181) / 182;
}

}  // namespace

Display::Display(platform::Console& console, platform::Clock& clock, const platform::Settings& settings)
    : console_(console),
      clock_(clock),
      settings_(settings),
      speaker_(console, clock, settings.sounds),
      colour_map_(settings.colours),
      blank_ticks_(settings.blank_ticks()),
      last_key_tick_(clock.ticks()) {}

// The start is clamped before the room is measured, so the result has at least one row and one
// column. If kScreenRows is 25, row 20 leaves room for 6 rows: asking for 10 gives 6, and so does
// asking for 0, a negative number or nothing.
Display::Rect Display::clip(std::optional<int> row, std::optional<int> col, std::optional<int> rows,
                            std::optional<int> cols) {
  Rect r{};
  r.row = std::clamp(row.value_or(1), 1, kScreenRows);
  r.col = std::clamp(col.value_or(1), 1, kScreenColumns);
  int room_rows = kScreenRows - r.row + 1;
  int room_cols = kScreenColumns - r.col + 1;
  r.rows = rows.value_or(0) <= 0 ? room_rows : std::min(*rows, room_rows);
  r.cols = cols.value_or(0) <= 0 ? room_cols : std::min(*cols, room_cols);
  return r;
}

void Display::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  Cell& cell = cells().at(std::clamp(row, 1, kScreenRows), std::clamp(col, 1, kScreenColumns));
  cell.ch = ch;
  cell.attr = map(attr);
}

void Display::show(std::optional<int> row, std::optional<int> col, std::string_view text) {
  int r = std::clamp(row.value_or(area_.row), 1, kScreenRows);
  int c = std::clamp(col.value_or(area_.col), 1, kScreenColumns);
  for (std::size_t i = 0; i < text.size() && c + static_cast<int>(i) <= kScreenColumns; ++i) {
    Cell& cell = cells().at(r, c + static_cast<int>(i));
    cell.ch = static_cast<std::uint8_t>(text[i]);
    if (override_) cell.attr = map(*override_);
  }
  // The width kept is that of the whole text, even when the row's edge cut it short.
  area_ = Area{r, c, 1, static_cast<int>(text.size())};
}

void Display::show(std::optional<int> row, std::optional<int> col, const values::Value& value,
                   const values::Picture& picture) {
  show(row, col, values::format(value, picture));
}

void Display::blank(std::optional<int> row, std::optional<int> col, std::optional<int> rows,
                    std::optional<int> cols) {
  Rect r = clip(row, col, rows, cols);
  for (int y = r.row; y < r.row + r.rows; ++y) {
    for (int x = r.col; x < r.col + r.cols; ++x) {
      Cell& cell = cells().at(y, x);
      cell.ch = ' ';
      if (override_) cell.attr = map(*override_);
    }
  }
  set_area(r);
}

void Display::paint(std::optional<int> row, std::optional<int> col, std::optional<int> rows,
                    std::optional<int> cols) {
  Rect r = clip(row, col, rows, cols);
  std::uint8_t attr = map(override_.value_or(screen_colour_));
  for (int y = r.row; y < r.row + r.rows; ++y) {
    for (int x = r.col; x < r.col + r.cols; ++x)
      cells().at(y, x).attr = attr;
  }
  set_area(r);
}

void Display::scroll(std::optional<int> row, std::optional<int> col, std::optional<int> rows,
                     std::optional<int> cols, std::optional<int> count) {
  Rect r = clip(row, col, rows, cols);
  int n = count.value_or(0);
  // The sign is lost here too: a count of -30 becomes 1 and scrolls up.
  if (n == 0 || std::abs(n) > kLongestScroll) n = 1;
  Cell freed{' ', map(override_.value_or(screen_colour_))};
  int shift = std::min(std::abs(n), r.rows);
  auto copy_row = [&](int to, int from) {
    for (int x = r.col; x < r.col + r.cols; ++x)
      cells().at(to, x) = cells().at(from, x);
  };
  auto blank_row = [&](int y) {
    for (int x = r.col; x < r.col + r.cols; ++x)
      cells().at(y, x) = freed;
  };
  int last = r.row + r.rows - 1;
  if (n > 0) {
    // Rows are copied from the edge the text moves towards, so no row is overwritten before it has
    // been read. For rows 5 to 9 and a count of 2, rows 7, 8 and 9 go to 5, 6 and 7, then 8 and 9
    // are blanked. A shift as large as the rectangle copies nothing and blanks it all.
    for (int y = r.row; y + shift <= last; ++y)
      copy_row(y, y + shift);
    for (int y = last - shift + 1; y <= last; ++y)
      blank_row(y);
  } else {
    for (int y = last; y - shift >= r.row; --y)
      copy_row(y, y - shift);
    for (int y = r.row; y < r.row + shift; ++y)
      blank_row(y);
  }
  set_area(r);
}

void Display::set_colours(std::optional<int> fg, std::optional<int> bg, std::optional<int> border) {
  if (!fg && !bg && !border) {
    override_.reset();
    return;
  }
  if (border) console_.set_border(*border);
  if (!fg && !bg) return;
  std::uint8_t previous = override_.value_or(0);
  // Bit 16 of a foreground number is the blink: 30 becomes colour 14, blinking. An omitted
  // foreground is rebuilt in the same form from the previous override, so its blink survives a
  // change of background.
  int f = fg ? (*fg & 0x1F) : (platform::foreground(previous) | (platform::blinks(previous) ? 16 : 0));
  int b = bg ? (*bg & 0x07) : platform::background(previous);
  override_ = platform::make_attr(f & 0x0F, b, (f & 16) != 0);
}

void Display::set_cursor(std::optional<int> row, std::optional<int> col) {
  platform::CursorState c = console_.cursor();
  if (!row && !col) {
    c.visible = false;
  } else {
    c.row = row.value_or(c.row);
    c.col = col.value_or(c.col);
    c.visible = true;
  }
  console_.set_cursor(c);
}

void Display::set_cursor_shape(platform::CursorShape shape) {
  platform::CursorState c = console_.cursor();
  c.shape = shape;
  console_.set_cursor(c);
}

void Display::hide_cursor() {
  set_cursor();
}

void Display::beep(std::optional<int> hz, std::optional<int> hundredths) {
  speaker_.beep(hz.value_or(platform::Speaker::kDefaultHz),
                hundredths.value_or(platform::Speaker::kDefaultHundredths));
}

void Display::set_idle(std::function<void()> procedure, std::int64_t interval_ticks) {
  idle_ = std::move(procedure);
  idle_interval_ticks_ = std::max<std::int64_t>(0, interval_ticks);
  // Forgetting the last run makes a new procedure due on the next pass of the wait, whatever its
  // interval.
  last_idle_tick_.reset();
}

// The flag and the area are put back on an exception as well; a flag left set would turn every
// later key wait into run-time error 62.
void Display::run_idle() {
  Area kept = area_;
  in_idle_ = true;
  try {
    idle_();
  } catch (...) {
    in_idle_ = false;
    area_ = kept;
    throw;
  }
  in_idle_ = false;
  area_ = kept;
}

void Display::handle_break() {
  console_.take_break();
  if (console_.blanked()) {
    console_.set_blanked(false);
    last_key_tick_ = clock_.ticks();
  }
  // The pending break was already taken above, so one that arrives while the handler runs is
  // dropped here instead of starting the handler again.
  if (!break_handler_ || in_break_) return;
  in_break_ = true;
  try {
    break_handler_();
  } catch (...) {
    in_break_ = false;
    throw;
  }
  in_break_ = false;
}

bool Display::check_break() {
  console_.check_signals();
  if (!console_.break_pending()) {
    // A Ctrl-C typed during a long piece of work is still in the terminal: look for it now and then.
    std::int64_t now = clock_.monotonic_ms();
    // Polling is limited by time because this is called at every decision; a break that is already
    // pending skips the poll.
    if (!last_break_poll_ms_ || now - *last_break_poll_ms_ >= kBreakPollMs) {
      last_break_poll_ms_ = now;
      console_.wait_input(0);
    }
  }
  if (!console_.break_pending()) return false;
  handle_break();
  return true;
}

platform::KeyEvent Display::read_key_event() {
  if (in_idle_) platform::run_time_error(kAskAcceptInIdle, "wait for key");
  for (;;) {
    console_.check_signals();
    console_.wait_input(0);
    if (console_.break_pending()) {
      handle_break();
      continue;
    }
    // Any key restarts the blanking interval, including the one dropped below for bringing the
    // display back.
    if (std::optional<platform::KeyEvent> event = console_.take_key()) {
      last_key_tick_ = clock_.ticks();
      if (console_.blanked()) {  // the key only brings the display back
        console_.set_blanked(false);
        continue;
      }
      return std::move(*event);
    }
    std::int64_t now = clock_.ticks();
    if (idle_ &&
        (idle_interval_ticks_ == 0 || !last_idle_tick_ || now - *last_idle_tick_ >= idle_interval_ticks_)) {
      last_idle_tick_ = now;
      run_idle();
      // The idle procedure may have taken long enough for a key or a break to arrive, so these are
      // served before any sleep.
      if (console_.peek_key() != nullptr || console_.break_pending()) continue;
    }
    std::int64_t timeout = kPassMs;
    if (idle_ && idle_interval_ticks_ > 0) {
      // The sleep is cut to the moment the idle procedure is next due: with an interval of 2 ticks
      // just begun, 110 ms instead of 250. The minimum of 1 ms keeps the loop from spinning on
      // zero waits.
      timeout = std::min(
          timeout, std::max<std::int64_t>(1, ticks_to_ms(*last_idle_tick_ + idle_interval_ticks_ - now)));
    }
    if (blank_ticks_ > 0 && !console_.blanked()) {
      std::int64_t waited = now - last_key_tick_;
      if (waited >= blank_ticks_) {
        console_.set_blanked(true);
      } else {
        timeout = std::min(timeout, std::max<std::int64_t>(1, ticks_to_ms(blank_ticks_ - waited)));
      }
    }
    console_.flush();
    console_.wait_input(timeout);
  }
}

int Display::read_key() {
  for (;;) {
    platform::KeyEvent event = read_key_event();
    if (event.kind == platform::KeyKind::kRefused) {
      beep();
      continue;
    }
    if (event.code == platform::key::kNone) continue;
    return event.code;
  }
}

// Events that read_key() would not return are removed from the front of the queue, with the beep
// for refused ones, until a usable key or an empty queue is reached. There is no idle check, so
// the idle procedure may call this.
int Display::peek_key() {
  console_.check_signals();
  console_.wait_input(0);
  while (const platform::KeyEvent* event = console_.peek_key()) {
    if (event->kind == platform::KeyKind::kRefused) {
      console_.take_key();
      beep();
    } else if (event->code == platform::key::kNone) {
      console_.take_key();
    } else {
      return event->code;
    }
  }
  return 0;
}

}  // namespace quillard::screen
