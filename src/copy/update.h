#pragma once

// The record-update protocol of the copy form and the text editor: nothing is held while the user types; at
// the moment of writing, a change or delete holds the copy, reads it again by its record number and compares
// record and memo with the image the screen was opened on. A copy changed meanwhile by another station is
// shown instead of being overwritten.

#include <cstdint>

#include "program/program.h"
#include "storage/declarations.h"
#include "values/types.h"

namespace quillard::copy {

// One entry of the saved-record table: the 201 bytes of a copy followed by the 1200 characters of its memo.
struct CopyImage {
  storage::CopyRecord record{};
  values::String<storage::kCopyMemoSize> memo;
};
static_assert(sizeof(CopyImage) == 1401);

CopyImage image_of(const storage::CopFile& cop);
void load(storage::CopFile& cop, const CopyImage& image);
bool same(const CopyImage& a, const CopyImage& b);

// What a screen that edits one copy keeps for its write.
struct CopyUpdate {
  std::int16_t operation = program::kAdd;  // what the write does: add, change or delete
  std::uint32_t record = 0;                // the copy changed or deleted; after an add, the new copy
  CopyImage opened;  // entry 1: the copy as opened, as last found changed by another station, or as written
};

enum class WriteResult {
  kWritten,  // added, rewritten or deleted; an add leaves the new copy's number in `record`
  kGone,     // a delete of a copy that another station deleted meanwhile: nothing left to do
  kChanged,  // another station changed the copy or its text: its version is in the record buffer and in
             // `opened`, nothing was written
  kFailed,   // the file layer refused (the stop screen has shown why): the user's values are kept
};

// Writes the record buffer and memo by the operation. A change of a copy that another station deleted
// meanwhile is added as a new copy (the operation becomes add).
WriteResult write_copy(program::Program& p, CopyUpdate& u);

// The message text for a request code: "Record will be Added", "... Changed", "Press Enter to Delete".
void set_message_text(program::Program& p);

}  // namespace quillard::copy
