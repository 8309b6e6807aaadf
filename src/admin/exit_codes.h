#pragma once

// The exit codes of every command of the command line beside the program itself: check, export, import,
// report, backup and restore, and the browser view's serve, due and passwd. Each command uses the codes that
// apply to it.

namespace quillard::admin {

inline constexpr int kExitDone = 0;  // done, and nothing wrong
inline constexpr int kExitNotDone =
    1;                                // problems found, rows refused, a file that cannot be used, a backup or
                                      // restore not done, no copy to report (the reason on standard error)
inline constexpr int kExitUsage = 2;  // the command line is not a command
inline constexpr int kExitFailed =
    3;  // report: the files could not be read or the report could not be printed
inline constexpr int kExitHalt =
    255;  // the storage layer stopped the command, as the program's run-time halt

}  // namespace quillard::admin
