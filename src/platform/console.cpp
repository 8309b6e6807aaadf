/*
 * Turns terminal bytes into queued keys and keeps the Ctrl-Break flag in step with them. Whenever
 * the queue changes, a break that has reached its front is turned into the flag, so take_key does
 * not return one.
 */
#include "platform/console.h"

#include <algorithm>

namespace quillard::platform {

void Console::set_cursor(CursorState cursor) {
  cursor.row = std::clamp(cursor.row, 1, kScreenRows);
  cursor.col = std::clamp(cursor.col, 1, kScreenColumns);
  cursor_ = cursor;
}

std::optional<KeyEvent> Console::take_key() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent event = std::move(keys_.front());
  keys_.pop_front();
  promote_breaks();
  return event;
}

// The order matters: bytes still at the terminal are read first, then a half-decoded sequence is
// dropped, then the queue is emptied.
void Console::discard_keys() {
  drain_terminal();
  decoder_.clear();
  clear_keys();
}

void Console::clear_keys() {
  for (const KeyEvent& event : keys_) {
    if (event.kind == KeyKind::kBreak) break_ = true;
  }
  keys_.clear();
}

bool Console::take_break() {
  bool was = break_;
  break_ = false;
  return was;
}

void Console::feed(std::string_view bytes, bool at_end) {
  decoder_.push(bytes);
  while (std::optional<KeyEvent> event = decoder_.next(at_end))
    queue_key(std::move(*event));
}

void Console::decode_arrived(std::int64_t now_ms, std::int64_t wait_ms) {
  while (std::optional<KeyEvent> event = decoder_.next(now_ms, wait_ms))
    queue_key(std::move(*event));
}

void Console::queue_key(KeyEvent event) {
  keys_.push_back(std::move(event));
  promote_breaks();
}

// Loops because several breaks may stand in a row; a break behind an unread key stays queued.
void Console::promote_breaks() {
  while (!keys_.empty() && keys_.front().kind == KeyKind::kBreak) {
    keys_.pop_front();
    break_ = true;
  }
}

}  // namespace quillard::platform
