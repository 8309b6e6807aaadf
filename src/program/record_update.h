#pragma once

// The record-update protocol of every form: nothing is held while the user types; at the moment of writing, a
// change or delete holds the record, reads it again by its record number and compares it (with its memo, for
// the copy file) byte for byte with the image the form was opened on. A record changed meanwhile by another
// station is shown instead of being overwritten; one deleted meanwhile is added again by a change and is done
// for a delete; a write the file layer refuses keeps the user's values and reports nothing as written.

#include <cstdint>
#include <vector>

#include "program/program.h"
#include "storage/storage.h"

namespace quillard::program {

// One entry of the saved-record table: the record's bytes, followed by its memo's for a file with a memo.
using RecordImage = std::vector<unsigned char>;

RecordImage image_of(const storage::File& file);
// Puts an image back into the file's record buffer (and memo buffer).
void load(storage::File& file, const RecordImage& image);

// What a form that edits one record keeps for its write.
struct RecordUpdate {
  std::int16_t operation = kAdd;  // what the write does: add, change or delete
  std::uint32_t record = 0;       // the record changed or deleted; after an add, the new record
  RecordImage opened;  // entry 1: the record as opened, as last found changed by another station, or as written
};

enum class WriteResult {
  kWritten,  // added, rewritten or deleted; an add leaves the new record's number in `record`
  kGone,     // a delete of a record that another station deleted meanwhile: nothing left to do
  kChanged,  // another station changed the record: its version is in the record buffer and in `opened`,
             // nothing was written
  kFailed,   // the file layer refused (the stop screen has shown why): the user's values are in the buffer
};

// Writes the record buffer (and memo) by the operation. A change of a record that another station deleted
// meanwhile is added as a new record (the operation becomes add).
WriteResult write_record(Program& p, storage::File& file, RecordUpdate& u);

// The message text for the request code: "Record will be Added", "... Changed", "Press Enter to Delete".
void set_message_text(Program& p);

}  // namespace quillard::program
