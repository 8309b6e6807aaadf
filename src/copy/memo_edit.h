#pragma once

// The text editor as the copy form calls it on F2: the copy is checked against the copy form's own entry 1
// (the copy as the form opened it, or as it last found or wrote it), so that fields the user has edited on
// the form meanwhile are not taken for another station's change, and the copy written is the form's record.

#include <cstdint>
#include <string>

#include "program/program.h"
#include "program/record_update.h"

namespace quillard::copy {

// The text of a commercial: 20 lines of 60 characters, each taking three seconds to read.
inline constexpr int kLines = 20;
inline constexpr int kLineLength = 60;
inline constexpr int kSecondsALine = 3;
inline constexpr int kRulerColumns = 9;

// The ruler beside line `line` (1-20) of the text, as columns 3 to 11 of its row show it (code page 437):
// "3 Seconds" beside the first line, then the seconds reached at the end of the line with the ruler's line,
// and a mark beside the lines that end 15, 30 and 60 seconds.
std::string ruler_beside(int line);

void memo_edit(program::Program& p, const program::RecordImage& opened, std::uint32_t record);

}  // namespace quillard::copy
