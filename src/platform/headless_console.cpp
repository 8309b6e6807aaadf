/*
 * Scripting calls append bursts, pauses and snapshot points to one queue, and input waits consume
 * it from the front. A burst's items become queued key events, go to the base console as raw
 * bytes, or record a signal that the next signal check turns into a program exit. Waits advance
 * the fake clock instead of sleeping. Flushing copies the working cells into a separate picture,
 * while the text readers look at the working cells themselves.
 */
#include "platform/headless_console.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/speaker.h"

namespace quillard::platform {

HeadlessConsole::HeadlessConsole(FakeClock& clock, DecoderOptions options) : Console(options), clock_(clock) {
  shown_.fill(Cell{' ', 0x07});
}

HeadlessConsole& HeadlessConsole::add(Burst burst) {
  script_.emplace_back(std::move(burst));
  return *this;
}

HeadlessConsole& HeadlessConsole::key(int code) {
  return code == kSnapshot ? snapshot() : add(Burst{code});
}

// Codes {A, kSnapshot, B} become three script entries: burst A, a snapshot, burst B. A list ending
// in kSnapshot adds no empty burst after it, but an empty list does add one.
HeadlessConsole& HeadlessConsole::keys(std::initializer_list<int> codes) {
  Burst burst;
  for (int code : codes) {
    if (code != kSnapshot) {
      burst.emplace_back(code);
      continue;
    }
    if (!burst.empty()) add(std::move(burst));
    burst.clear();
    snapshot();
  }
  return burst.empty() && codes.size() != 0 ? *this : add(std::move(burst));
}

HeadlessConsole& HeadlessConsole::snapshot() {
  script_.emplace_back(Snapshot{});
  return *this;
}

HeadlessConsole& HeadlessConsole::type(std::string_view cp437) {
  Burst burst;
  // Without the unsigned step, a platform with signed char would turn 0xE1 into -31 instead of
  // 225.
  for (char c : cp437)
    burst.emplace_back(static_cast<int>(static_cast<unsigned char>(c)));
  return add(std::move(burst));
}

HeadlessConsole& HeadlessConsole::bytes(std::string_view raw) {
  return add(Burst{std::string(raw)});
}

HeadlessConsole& HeadlessConsole::ctrl_break() {
  return add(Burst{Break{}});
}

HeadlessConsole& HeadlessConsole::terminate(int signal) {
  return add(Burst{Terminate{signal}});
}

HeadlessConsole& HeadlessConsole::pause(std::int64_t ms) {
  script_.emplace_back(Pause{ms});
  return *this;
}

void HeadlessConsole::deliver(const Burst& burst) {
  for (const Item& item : burst) {
    if (const int* code = std::get_if<int>(&item)) {
      queue_key(KeyEvent{KeyKind::kKey, *code, {}});
    } else if (const std::string* raw = std::get_if<std::string>(&item)) {
      feed(*raw, true);
    } else if (std::holds_alternative<Break>(item)) {
      queue_key(KeyEvent{KeyKind::kBreak, 0, {}});
    } else {
      terminate_ = std::get<Terminate>(item).signal;
    }
  }
}

bool HeadlessConsole::wait_input(std::int64_t timeout_ms) {
  for (;;) {
    check_signals();
    if (peek_key() != nullptr || break_pending()) return true;
    // A zero timeout is a pure poll: it leaves the script untouched.
    if (timeout_ms <= 0) return false;
    if (script_.empty()) {
      if (grace_ms_ > 0) {
        // With 100 ms of grace and waits of 60, the steps are 60 and 40; the third wait throws.
        std::int64_t step = std::min(timeout_ms, grace_ms_);
        grace_ms_ -= step;
        clock_.advance_ms(step);
        return false;
      }
      throw ScriptEnded{dump()};
    }
    if (std::holds_alternative<Snapshot>(script_.front())) {
      // Removed before the hook runs, so a hook that itself waits does not meet the same point
      // again.
      script_.pop_front();
      if (snapshot_hook_) snapshot_hook_();
      continue;
    }
    if (Pause* p = std::get_if<Pause>(&script_.front())) {
      // A 100 ms pause under 30 ms waits takes four of them: 30, 30, 30 and 10.
      std::int64_t step = std::min(timeout_ms, p->ms);
      p->ms -= step;
      if (p->ms <= 0) script_.pop_front();
      clock_.advance_ms(step);
      return false;
    }
    Burst burst = std::move(std::get<Burst>(script_.front()));
    script_.pop_front();
    deliver(burst);
  }
}

void HeadlessConsole::check_signals() {
  if (terminate_ != 0) {
    int sig = terminate_;
    // Cleared before exiting, so a later check does not act on the same signal twice.
    terminate_ = 0;
    exit_program(kSignalExitBase + sig);
  }
}

void HeadlessConsole::flush() {
  ++flushes_;
  if (blanked()) {
    shown_.fill(Cell{' ', 0x00});
  } else {
    shown_ = cells();
  }
}

std::string HeadlessConsole::row_text(int row) const {
  return text(row, 1, kScreenColumns);
}

std::string HeadlessConsole::row_utf8(int row) const {
  return cp437_to_utf8(row_text(row));
}

std::string HeadlessConsole::text(int row, int col, int length) const {
  std::string out;
  // Columns count from 1 and the text is cut at the right edge: 10 characters from column 78 give
  // 3.
  for (int c = col; c < col + length && c <= kScreenColumns; ++c)
    out += static_cast<char>(cells().at(row, c).ch);
  return out;
}

std::string HeadlessConsole::dump() const {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string number = std::to_string(row);
    out +=
        std::string(2 - std::min<std::size_t>(2, number.size()), ' ') + number + "|" + row_utf8(row) + "|\n";
  }
  return out;
}

int HeadlessConsole::beeps() const {
  return static_cast<int>(
      std::count(sounds_.begin(), sounds_.end(), Sound{Speaker::kDefaultHz, Speaker::kDefaultHundredths}));
}

}  // namespace quillard::platform
