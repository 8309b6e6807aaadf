#pragma once

#include "platform/clock.h"
#include "platform/console.h"

namespace quillard::platform {

// The PC speaker. A tone sounds on the console (a terminal rings its bell) and the program waits out its
// duration, as it did while the speaker played; a frequency below 100 Hz is a silent pause; a negative
// frequency switches sounds off (duration 0) or on (any other duration). Pauses wait whether sounds are on or
// off.
class Speaker {
 public:
  static constexpr int kDefaultHz = 150;
  static constexpr int kDefaultHundredths = 16;
  static constexpr int kLowestTone = 100;

  Speaker(Console& console, Clock& clock, bool sounds_on)
      : console_(console), clock_(clock), on_(sounds_on) {}

  // The beep: 150 Hz for 16 hundredths of a second unless told otherwise.
  void beep(int hz = kDefaultHz, int hundredths = kDefaultHundredths);

  bool sounds_on() const { return on_; }

 private:
  Console& console_;
  Clock& clock_;
  bool on_;
};

}  // namespace quillard::platform
