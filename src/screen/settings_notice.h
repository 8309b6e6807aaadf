#pragma once

#include <string>
#include <vector>

#include "screen/display.h"

namespace quillard::screen {

// The installation settings that could not be read, shown at start before anything else until a key is
// pressed: a heading, one line (or more, where it is long) for each, and "Press any key to go on.". Nothing
// is shown when every setting was read.
void show_settings_problems(Display& display, const std::vector<std::string>& problems);

}  // namespace quillard::screen
