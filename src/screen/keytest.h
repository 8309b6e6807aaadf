#pragma once

#include "screen/display.h"

namespace quillard::screen {

// `quillard --keytest`: a screen with a frame, the code page 437 characters the program draws and the sixteen
// colours, and below them one line for every key pressed, starting "KEY " with the key's code in decimal, its
// name and the bytes the terminal sent. Ctrl-C ends it (exit code 0). It lets a user check what their
// terminal sends and that the program can draw on it.
int run_keytest(Display& display);

}  // namespace quillard::screen
