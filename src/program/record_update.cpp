/*
 * Writes a form's add, change or delete to a file that other stations also write, and detects when
 * one of them got there first. On entry the record buffer holds the user's values and u.opened the
 * image to compare with. A change or delete reads the record again under a hold and goes on only
 * if it still equals that image; an add writes at once. The outcome also goes back through u,
 * whose operation, record and opened image can change.
 */
#include "program/record_update.h"

#include <algorithm>
#include <string>

#include "platform/error_codes.h"

namespace quillard::program {

RecordImage image_of(const storage::File& file) {
  const std::size_t length = file.decl().data_length();
  RecordImage image(file.record(), file.record() + length);
  if (file.memo() != nullptr) image.insert(image.end(), file.memo(), file.memo() + file.memo_size());
  return image;
}

// The image must come from image_of on the same file, since the memo is taken from right behind
// the data bytes.
void load(storage::File& file, const RecordImage& image) {
  const std::size_t length = file.decl().data_length();
  std::copy_n(image.begin(), length, file.record());
  if (file.memo() != nullptr) std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(length), file.memo_size(), file.memo());
}

void set_message_text(Program& p) {
  switch (p.request_code) {
    case kAdd:
      p.message_text.assign(kRecordWillBeAdded);
      break;
    case kChange:
      p.message_text.assign(kRecordWillBeChanged);
      break;
    case kDelete:
      p.message_text.assign(kPressEnterToDelete);
      break;
    default:
      break;
  }
}

WriteResult write_record(Program& p, storage::File& file, RecordUpdate& u) {
  const RecordImage mine = image_of(file);  // entry 2: the values on the screen

  if (u.operation == kChange || u.operation == kDelete) {
    load(file, u.opened);
    storage::HOLD(file);
    storage::GET(file, u.record);
    const int code = p.error_code();
    if (code == platform::kRecordNotFound) {
      // Another station deleted the record: a change is written back as a new record; a delete is done.
      if (u.operation == kDelete) {
        storage::RELEASE(file);
        return WriteResult::kGone;
      }
      // Stays in u, so after a failed add another call adds directly, without comparing.
      u.operation = kAdd;
    } else if (code != 0) {
      // Copied before RELEASE, because the error text is that of the last file operation.
      const std::string text = p.error_text();
      storage::RELEASE(file);
      load(file, mine);
      p.system.stop.stop(text);
      return WriteResult::kFailed;
    } else if (image_of(file) != u.opened) {
      storage::RELEASE(file);
      // The buffer keeps the other station's values and they become the new image, so the next
      // call compares against them.
      u.opened = image_of(file);
      return WriteResult::kChanged;
    }
    load(file, mine);
  }

  switch (u.operation) {
    case kAdd:
      storage::ADD(file);
      break;
    case kChange:
      storage::PUT(file);
      break;
    case kDelete:
      storage::DELETE(file);
      break;
    default:
      break;
  }
  if (p.error_code() != 0) {
    // Nothing was written: the user's values stay on the screen, and the hold is given up.
    const std::string text = p.error_text();
    if (u.operation != kAdd) storage::RELEASE(file);
    load(file, mine);
    p.system.stop.stop(text);
    return WriteResult::kFailed;
  }
  if (u.operation == kAdd) u.record = storage::POINTER(file);
  return WriteResult::kWritten;
}

}  // namespace quillard::program
