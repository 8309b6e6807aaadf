#pragma once

#include <cstdint>

#include "platform/console.h"

namespace quillard::platform {

// A console with no terminal behind it, for work that runs the program's procedures without a user: nothing
// drawn is shown, no key ever arrives, and tones are silent. Waiting for a key returns at once with none.
class NullConsole final : public Console {
 public:
  NullConsole() : Console(DecoderOptions{}) {}

  void flush() override {}
  bool wait_input(std::int64_t) override { return false; }
  void tone(int, int) override {}
  void suspend() override {}
  void resume() override {}
};

}  // namespace quillard::platform
