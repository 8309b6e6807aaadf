/*
 * Moves a copy and its memo as one unit between the file's buffer and a plain image, and carries
 * out the write that ends an edit. write_copy sets the screen's values aside, lets the reread
 * overwrite the buffer, and puts them back before writing. The caller fills buffer and CopyUpdate
 * first; the result says whose values the buffer holds afterwards.
 */
#include "copy/update.h"

#include <cstring>
#include <string>

#include "platform/error_codes.h"
#include "storage/storage.h"

namespace quillard::copy {

CopyImage image_of(const storage::CopFile& cop) {
  CopyImage image;
  image.record = static_cast<const storage::CopyRecord&>(cop);
  image.memo = cop.MEMO;
  return image;
}

void load(storage::CopFile& cop, const CopyImage& image) {
  static_cast<storage::CopyRecord&>(cop) = image.record;
  cop.MEMO = image.memo;
}

// Comparing raw bytes works because the image has no padding: 201 + 1200 = 1401. A difference in
// case or trailing blanks counts as a change.
bool same(const CopyImage& a, const CopyImage& b) {
  return std::memcmp(&a, &b, sizeof(CopyImage)) == 0;
}

void set_message_text(program::Program& p) {
  switch (p.request_code) {
    case program::kAdd:
      p.message_text.assign(program::kRecordWillBeAdded);
      break;
    case program::kChange:
      p.message_text.assign(program::kRecordWillBeChanged);
      break;
    case program::kDelete:
      p.message_text.assign(program::kPressEnterToDelete);
      break;
    default:
      break;
  }
}

WriteResult write_copy(program::Program& p, CopyUpdate& u) {
  storage::CopFile& COP = p.COP;
  const CopyImage mine = image_of(COP);  // entry 2: the values on the screen

  if (u.operation == program::kChange || u.operation == program::kDelete) {
    load(COP, u.opened);
    storage::HOLD(COP);
    storage::GET(COP, u.record);
    const int code = p.error_code();
    if (code == platform::kRecordNotFound) {
      // Another station deleted the copy: a change is written back as a new copy; a delete is done.
      if (u.operation == program::kDelete) {
        storage::RELEASE(COP);
        return WriteResult::kGone;
      }
      // The switch below now takes the add branch, and the new copy's number replaces the old one.
      u.operation = program::kAdd;
    } else if (code != 0) {
      const std::string text = p.error_text();
      storage::RELEASE(COP);
      load(COP, mine);
      p.system.stop.stop(text);
      return WriteResult::kFailed;
    } else if (!same(image_of(COP), u.opened)) {
      storage::RELEASE(COP);
      // A second write is then compared with the version now shown, not with the outdated one.
      u.opened = image_of(COP);
      return WriteResult::kChanged;
    }
    // Without this, the values just reread would be written back and the user's edits lost.
    load(COP, mine);
  }

  switch (u.operation) {
    case program::kAdd:
      storage::ADD(COP);
      break;
    case program::kChange:
      storage::PUT(COP);
      break;
    case program::kDelete:
      storage::DELETE(COP);
      break;
    default:
      break;
  }
  if (p.error_code() != 0) {
    // Nothing was written: the user's values stay on the screen, and the hold is given up.
    const std::string text = p.error_text();
    if (u.operation != program::kAdd) storage::RELEASE(COP);
    load(COP, mine);
    p.system.stop.stop(text);
    return WriteResult::kFailed;
  }
  if (u.operation == program::kAdd) u.record = storage::POINTER(COP);
  return WriteResult::kWritten;
}

}  // namespace quillard::copy
