#pragma once

// The application shell: the main procedure, the opening of the six files, the status line, the closing
// screen effect, the outside-program runner, and the main menu with its five pull-downs.

#include <array>
#include <string_view>

#include "program/program.h"

namespace quillard::shell {

// The main procedure: the idle procedure, the help file, the stale-hold time, the files, then the main menu.
// Returns when the user quits; the program then ends normally.
void QUILLARD(program::Program& p);

// Opens the six files shared, in their fixed order, creating a missing data file and rebuilding missing key
// files; any other error stops the program through the stop screen (Esc ends it, Enter shows it again).
void G_OPENFILES(program::Program& p);

// The idle procedure: today's long date at row 1, column 1 and the time at row 1, column 74.
void SHOW_STATUS(program::Program& p);

// The closing effect: the colours foreground on background close in from the edges of the screen; the border
// takes `border`. Returns with those colours still set.
void FX_IMPLODE(program::Program& p, int foreground, int background, int border);

// Runs an outside program ("BACK.EXE", "REST.EXE": the program's own constant, 12 characters, blank-padded)
// with the files closed and the terminal given back, on a blank screen; then opens the files again as at
// start.
void G_RUNPROC(program::Program& p, std::string_view command);

// The main screen and its menu bar; returns when the user quits with q.
void MENU(program::Program& p);

// The pull-downs "Copy", "Pick Lists", "Reports", "Utilities" and "Info". Each returns on Esc, after Left and
// Right have walked to its neighbours and back (one Esc ends the walk).
void MENU1(program::Program& p);
void MENU2(program::Program& p);
void MENU3(program::Program& p);
void MENU4(program::Program& p);
void MENU5(program::Program& p);

// The six files with the labels G_OPENFILES shows, in the order it opens them.
struct FileLabel {
  storage::File* file;
  const char* label;
};
std::array<FileLabel, 6> file_labels(program::Program& p);

// Closes every file of the program (around an outside program, and before the screen is cleared at quit);
// records this station holds are released by the closing.
void close_files(program::Program& p);

}  // namespace quillard::shell
