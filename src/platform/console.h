#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cell_buffer.h"
#include "platform/key_decoder.h"

namespace quillard::platform {

// The cursor shapes of the field editors: an underline in overwrite mode, the lower half of the cell in
// insert mode, nearly the whole cell for a number edited as text in overwrite mode.
enum class CursorShape { kUnderline, kHalfBlock, kFullBlock };

struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = false;
  CursorShape shape = CursorShape::kUnderline;

  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// The exit code of a program ended by SIGTERM or SIGHUP: 128 plus the signal number, as a shell reports it.
constexpr int kSignalExitBase = 128;

// The PC's screen, keyboard and speaker as the program sees them: a cell buffer it draws in, a cursor, a
// keyboard buffer of decoded keys, the Ctrl-Break flag and the speaker. TerminalConsole puts it on a real
// terminal; HeadlessConsole is its twin for tests (scripted keys, a readable screen, a fake clock).
class Console {
 public:
  explicit Console(DecoderOptions options) : decoder_(options) {}
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The program's video memory; what is drawn here reaches the terminal at the next flush.
  CellBuffer& cells() { return cells_; }
  const CellBuffer& cells() const { return cells_; }

  // The cursor; row and column are clamped to the screen.
  void set_cursor(CursorState cursor);
  const CursorState& cursor() const { return cursor_; }

  // Display blanking: while blanked the terminal shows an empty black screen; the cells keep what is drawn.
  void set_blanked(bool blanked) { blanked_ = blanked; }
  bool blanked() const { return blanked_; }

  // The border (overscan) colour, 0-15. Kept for the screens that set it again; a terminal has no border to
  // show.
  void set_border(int colour) { border_ = colour & 0x0F; }
  int border() const { return border_; }

  // Sends what changed since the last flush (cells, cursor) to the terminal. The key wait flushes before it
  // waits; so do the procedures before work that can take long (opening and rebuilding files, printing), so
  // that what they show while it runs is seen.
  virtual void flush() = 0;

  // Waits at most `timeout_ms` for a key or Ctrl-Break (0: only takes what has already arrived). True when a
  // key is in the keyboard buffer or the Ctrl-Break flag is set.
  virtual bool wait_input(std::int64_t timeout_ms) = 0;

  // The keyboard buffer: keys decoded and not yet read, in order.
  const KeyEvent* peek_key() const { return keys_.empty() ? nullptr : &keys_.front(); }
  std::optional<KeyEvent> take_key();
  // Reads and drops every key that is waiting, including what the terminal has sent and not yet been decoded.
  void discard_keys();

  // The Ctrl-Break flag: set by SIGINT, and by Ctrl-C on the keyboard once the keys typed before it are read.
  bool break_pending() const { return break_; }
  // Clears the flag and tells whether it was set.
  bool take_break();

  // Takes note of the signals the console watches: SIGINT sets the Ctrl-Break flag; SIGTERM and SIGHUP end
  // the program through exit_program (after the terminal is restored).
  virtual void check_signals() {}

  // Sounds a tone of `hz` for `hundredths` of a second. The caller waits out the duration.
  virtual void tone(int hz, int hundredths) = 0;

  // Gives the terminal back around an outside program: the normal screen, cleared, with the cursor shown
  // where the program's cursor stands, in cooked mode. Resume takes it again and redraws everything at the
  // next flush.
  virtual void suspend() = 0;
  virtual void resume() = 0;

 protected:
  // Decodes terminal bytes into the keyboard buffer. With `at_end` the bytes are complete (the Esc wait is
  // over).
  void feed(std::string_view bytes, bool at_end);
  // Bytes that arrived at `arrived_ms`; decode_arrived turns those that are complete by their times of
  // arrival (KeyDecoder) into keys.
  void receive(std::string_view bytes, std::int64_t arrived_ms) { decoder_.push(bytes, arrived_ms); }
  void decode_arrived(std::int64_t now_ms, std::int64_t wait_ms);
  std::int64_t decoder_complete_at(std::int64_t wait_ms) const { return decoder_.complete_at(wait_ms); }
  // Queues a key; a kBreak event sets the Ctrl-Break flag when the keys before it have been read.
  void queue_key(KeyEvent event);
  void set_break() { break_ = true; }
  bool decoder_pending() const { return decoder_.pending(); }
  // Drops the keys waiting; a Ctrl-Break among them still sets the flag.
  void clear_keys();

 private:
  // Reads what the terminal has already sent, for discard_keys.
  virtual void drain_terminal() {}
  // A Ctrl-Break at the front of the keyboard buffer becomes the flag.
  void promote_breaks();

  KeyDecoder decoder_;
  CellBuffer cells_;
  CursorState cursor_;
  bool blanked_ = false;
  int border_ = 0;
  std::deque<KeyEvent> keys_;
  bool break_ = false;
};

}  // namespace quillard::platform
