#pragma once

// The colours that the screens of several folders share, by what they colour. A screen names the rest of its
// colours in a table of its own at the top of its file.

#include <cstdint>

#include "platform/colour.h"

namespace quillard::program {

// Row 1 of the full screens, where the idle procedure keeps the date and the time: light cyan on black.
inline constexpr std::uint8_t kStatusLineColour =
    platform::make_attr(platform::colour::kLightCyan, platform::colour::kBlack);
// An entry field while it is edited, on most forms: blue on light grey.
inline constexpr std::uint8_t kEditedFieldColour =
    platform::make_attr(platform::colour::kBlue, platform::colour::kLightGrey);

}  // namespace quillard::program
