#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"

namespace quillard::platform {

// Thrown by HeadlessConsole when the program waits for a key and the script has none left. It is no
// std::exception, so that nothing in the program catches it by accident; `screen` is the screen at that
// moment.
struct ScriptEnded {
  std::string screen;
};

// A snapshot point in a key script, written among the keys of a burst (`keys({key::kEnter, kSnapshot})`) or
// on its own (`snapshot()`). No key: the console takes it out of the script (a burst is split around it),
// and when the program next waits for a key with none typed ahead, the console runs its snapshot hook, so a
// test can look at the screen and the files at that moment. The program never sees it.
inline constexpr int kSnapshot = -1;

// A tone the program sounded: `hz` for `hundredths` of a second.
struct Sound {
  int hz = 0;
  int hundredths = 0;
  friend bool operator==(const Sound&, const Sound&) = default;
};

// The console's twin for tests: keys come from a script, time from a FakeClock, and the screen, the cursor
// and the sounds can be read.
//
// The script is a list of bursts. The keys of one burst are typed ahead together: when the program waits and
// the keyboard buffer is empty the next burst arrives whole, so a peek sees the rest of the burst but never
// the next one. A pause lets fake time pass while the program waits (its idle procedure runs, the display may
// blank). When the program waits with the script used up, ScriptEnded is thrown (after `set_end_grace_ms` of
// fake time). A snapshot point (kSnapshot) runs the snapshot hook when the program waits there.
//
//   FakeClock clock;
//   HeadlessConsole console(clock);
//   console.set_snapshot_hook([&] { pictures.push_back(console.cells()); });
//   console.keys({key::kDown, key::kEnter}).snapshot().type("ABC").pause(60'000).key(key::kEsc);
//   ... run the procedure (catch ScriptEnded or ProgramExit) ...
//   EXPECT_EQ(console.text(3, 10, 4), "Name");
class HeadlessConsole final : public Console {
 public:
  explicit HeadlessConsole(FakeClock& clock, DecoderOptions options = {});

  // --- The script ---
  HeadlessConsole& key(int code);                           // one key, a burst of its own
  HeadlessConsole& keys(std::initializer_list<int> codes);  // one burst (split around kSnapshot)
  HeadlessConsole& snapshot();                              // a snapshot point (kSnapshot)
  HeadlessConsole& type(std::string_view cp437);            // one burst: each character's code
  HeadlessConsole& bytes(std::string_view raw);  // one burst of terminal bytes, through the key decoder
  HeadlessConsole& ctrl_break();                 // Ctrl-Break pressed
  // Ctrl-Break pressed at this moment, while the program works (the script's keys come only at key waits).
  void press_break_now() { set_break(); }
  HeadlessConsole& pause(std::int64_t ms);  // fake time passes while the program waits
  HeadlessConsole& terminate(int signal);   // SIGTERM or SIGHUP arrives
  // What runs at each snapshot point, while the program waits for its next key; none: nothing.
  void set_snapshot_hook(std::function<void()> hook) { snapshot_hook_ = std::move(hook); }
  // Fake time the program may still wait once the script is used up, before ScriptEnded (default 0).
  void set_end_grace_ms(std::int64_t ms) { grace_ms_ = ms; }
  // True when every burst has been delivered.
  bool script_done() const { return script_.empty(); }

  // --- The screen (rows 1-25, columns 1-80) ---
  // A row as code page 437 text (80 characters), and as UTF-8.
  std::string row_text(int row) const;
  std::string row_utf8(int row) const;
  // `length` characters from row, col (code page 437).
  std::string text(int row, int col, int length) const;
  std::uint8_t attr(int row, int col) const { return cells().at(row, col).attr; }
  std::uint8_t ch(int row, int col) const { return cells().at(row, col).ch; }
  // All 25 rows in UTF-8, numbered, for failure messages.
  std::string dump() const;
  // The cells as the last flush sent them (what a terminal would show; blank while the display is blanked).
  const CellBuffer& shown() const { return shown_; }
  int flushes() const { return flushes_; }

  // --- The speaker ---
  const std::vector<Sound>& sounds() const { return sounds_; }
  // The default beeps (150 Hz, 16 hundredths) among the sounds.
  int beeps() const;

  bool suspended() const { return suspended_; }

  void flush() override;
  bool wait_input(std::int64_t timeout_ms) override;
  void check_signals() override;
  void tone(int hz, int hundredths) override { sounds_.push_back({hz, hundredths}); }
  void suspend() override { suspended_ = true; }
  void resume() override { suspended_ = false; }

 private:
  struct Pause {
    std::int64_t ms;
  };
  struct Snapshot {};
  struct Break {};
  struct Terminate {
    int signal;
  };
  using Item = std::variant<int, std::string, Break, Terminate>;
  using Burst = std::vector<Item>;

  HeadlessConsole& add(Burst burst);
  void deliver(const Burst& burst);

  FakeClock& clock_;
  std::deque<std::variant<Burst, Pause, Snapshot>> script_;
  std::function<void()> snapshot_hook_;
  std::int64_t grace_ms_ = 0;
  int terminate_ = 0;
  CellBuffer shown_;
  int flushes_ = 0;
  std::vector<Sound> sounds_;
  bool suspended_ = false;
};

}  // namespace quillard::platform
