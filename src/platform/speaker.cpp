#include "platform/speaker.h"

namespace quillard::platform {

void Speaker::beep(int hz, int hundredths) {
  if (hz < 0) {
    on_ = hundredths != 0;
    return;
  }
  if (hundredths < 0) hundredths = 0;
  if (hz < kLowestTone) {
    console_.flush();  // what was drawn before the pause is seen during it
    clock_.sleep_ms(hundredths * 10LL);
    return;
  }
  if (!on_) return;
  console_.flush();
  console_.tone(hz, hundredths);
  clock_.sleep_ms(hundredths * 10LL);
}

}  // namespace quillard::platform
