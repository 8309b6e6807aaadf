#pragma once

#include "program/program.h"

namespace quillard::utilities {

// The program information screen: name, version and credits, until the user presses Esc, Enter or Ctrl-Esc.
void INFO(program::Program& p);

}  // namespace quillard::utilities
