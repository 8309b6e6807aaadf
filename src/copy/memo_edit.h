#pragma once

// The text editor as the copy form calls it on F2: the copy is checked against the copy form's own entry 1
// (the copy as the form opened it, or as it last found or wrote it), so that fields the user has edited on
// the form meanwhile are not taken for another station's change, and the copy written is the form's record.

#include <cstdint>

#include "program/record_update.h"
#include "program/program.h"

namespace quillard::copy {

void memo_edit(program::Program& p, const program::RecordImage& opened, std::uint32_t record);

}  // namespace quillard::copy
