#pragma once

// A pick-list file as its browse and its form see it: the file, its one key and its one name field, which is
// the whole record (20 characters).

#include "program/program.h"
#include "storage/storage.h"
#include "values/types.h"

namespace quillard::picklists {

inline constexpr int kNameWidth = 20;

struct PickFile {
  storage::File& file;
  storage::Key& key;
  values::String<kNameWidth>& name;
};

// Picks the file of one pick list out of the program's six.
using PickFileOf = PickFile (*)(program::Program& p);

}  // namespace quillard::picklists
