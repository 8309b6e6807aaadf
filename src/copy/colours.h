#pragma once

// The look that the copy form and the text editor share; each screen's own table adds what only it shows.

#include <cstdint>

#include "platform/colour.h"
#include "program/colours.h"

namespace quillard::copy {

struct CopyScreenColours {
  std::uint8_t screen = platform::attr::kYellowOnBlue;
  std::uint8_t status = program::kStatusLineColour;
  std::uint8_t frame = platform::attr::kWhiteOnBlue;
  std::uint8_t field = platform::attr::kWhiteOnBlue;  // the entry fields, the message line, the editor's text
};

}  // namespace quillard::copy
