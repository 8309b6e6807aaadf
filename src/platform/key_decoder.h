#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace quillard::platform {

struct DecoderOptions {
  // The enhanced keyboard: without it F11, F12 and their Shift, Ctrl and Alt forms give no code, as on a PC
  // whose keyboard the program reads through the old BIOS functions.
  bool enhanced_keyboard = true;
};

enum class KeyKind {
  kKey,      // a key code (0: a key without a code, which every key wait ignores)
  kRefused,  // a typed character that code page 437 does not hold; the key wait answers it with the beep
  kBreak,    // Ctrl-C or Ctrl-Break: sets the Ctrl-Break flag, never reaches a procedure as a key
};

// One key as the keyboard reports it: its kind, its key code and the terminal bytes it came from.
struct KeyEvent {
  KeyKind kind = KeyKind::kKey;
  int code = 0;
  std::string bytes;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What the bytes at the front of a buffer are.
struct Decoded {
  bool complete = false;  // false: the bytes are the start of a longer form, more may follow
  KeyKind kind = KeyKind::kKey;
  int code = 0;
  std::size_t length = 0;  // the bytes the key takes
};

// Decodes the key at the front of `bytes` (which must not be empty). The forms understood are plain xterm and
// VT220, xterm's modifyOtherKeys (CSI 27;mod;code~ and CSI code;mod u), the kitty keyboard protocol (CSI
// code;mod u with its own codes for the keypad), the application keypad (SS3), rxvt and the Linux console; a
// lone Esc, Alt as an Esc prefix, control bytes, and UTF-8 for the characters code page 437 holds (a byte
// that is not UTF-8 is taken as Latin-1). `at_end` says that no more bytes will come soon (the Esc wait has
// run out): the start of a longer form is then decoded as what it is, a lone Esc being Esc. A well-formed
// sequence that names no key the program knows is taken whole and gives code 0; a malformed one gives back
// all but its Esc, which is decoded as Esc.
Decoded decode_key(std::string_view bytes, bool at_end, const DecoderOptions& options = {});

// The keyboard's byte buffer: the terminal's bytes go in as they arrive, keys come out. Bytes that are only
// the start of a form stay in the buffer until more arrive or the caller says the wait is over.
//
// Bytes pushed with the time they arrived are decoded by those times: a terminal sends the bytes of one key
// together, so a byte that came more than the Esc wait after the one before it starts a new key, however late
// the buffer is read. Esc typed during a pause and q typed later are Esc and q, never Alt-Q.
class KeyDecoder {
 public:
  explicit KeyDecoder(DecoderOptions options = {}) : options_(options) {}

  // Bytes without a time of arrival: they belong together with what is already waiting.
  void push(std::string_view bytes);
  // Bytes that arrived at `arrived_ms` (a monotonic clock).
  void push(std::string_view bytes, std::int64_t arrived_ms);
  // The next key, or nullopt when the buffer is empty or holds only the start of a form and !at_end.
  std::optional<KeyEvent> next(bool at_end);
  // The next key by the times of arrival: the bytes that came together at the front of the buffer are
  // decoded as complete when later bytes came after a gap longer than `wait_ms`, or when `now_ms` is
  // `wait_ms` past the last of them.
  std::optional<KeyEvent> next(std::int64_t now_ms, std::int64_t wait_ms);
  // True when bytes wait in the buffer (after next() returned nullopt: the start of a form).
  bool pending() const { return !buffer_.empty(); }
  // When the bytes waiting have waited out `wait_ms` (meaningful while pending()).
  std::int64_t complete_at(std::int64_t wait_ms) const {
    return (arrived_.empty() ? 0 : arrived_.back()) + wait_ms;
  }
  void clear() {
    buffer_.clear();
    arrived_.clear();
  }

  const DecoderOptions& options() const { return options_; }

 private:
  std::optional<KeyEvent> take(std::size_t burst, bool at_end);

  DecoderOptions options_;
  std::string buffer_;
  std::deque<std::int64_t> arrived_;  // the time each byte of buffer_ arrived
};

}  // namespace quillard::platform
