#pragma once

// The undo copy of a change whose writes overwrite what nothing else could give back: a copy's text rewritten
// in place, block by block, together with its record. Before each such write the bytes it overwrites are
// appended to a journal beside the data file (COPY.JNL); once the change is complete the journal is emptied
// (the file itself stays, so that a change costs no creating and removing of files). A journal that is not
// empty is a change that was interrupted (the program killed, the power or the disk gone):
// putting its bytes back, in the reverse order, and cutting the files to their lengths before the change,
// leaves the record wholly as it was. The bytes of a completed change are those of the change without a
// journal.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "storage/format.h"
#include "storage/handle.h"
#include "storage/stamp.h"

namespace quillard::storage {

class Journal {
 public:
  // Starts the journal of a change of `record`, in the empty journal file open in `file`, of the data file
  // behind `data` (and the memo file behind `memo`, when it is open): keeps their lengths and the header's
  // change stamps before and after the change; from now on every write through either handle first keeps the
  // bytes it overwrites. A journal that cannot be written stops the program before any change.
  Journal(const Handle& file, const Handle& data, const Handle& memo, std::uint32_t record,
          const Stamp& before, const Stamp& after);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Called by Handle::write before it overwrites `count` bytes at `offset` of `target`.
  void keep(const Handle& target, std::size_t count, std::int64_t offset);
  // The change is complete: the handles are let go and the journal emptied.
  void commit();

 private:
  void detach();

  const Handle& file_;
  const Handle* data_;
  const Handle* memo_;
  std::int64_t end_ = 0;
};

// The journal's name beside a data file.
std::string journal_name(const std::string& data_full_name);

// True when the journal beside a data file holds a change (it is there and not empty).
bool journal_pending(platform::FileSystem& fs, const std::string& data_full_name);

// What putting back a journal found.
struct Rollback {
  bool found = false;        // there was a journal that was not empty
  bool applied = false;      // its bytes were put back (false: it was cut short before the first write)
  bool stale = false;        // not put back: the data file was changed since, by a program without journals
  std::uint32_t record = 0;  // the record whose change was interrupted
  std::string failure;       // why it could not be put back (empty when it was, or there was none)
};

// Puts back the journal left beside a data file, if there is one, and empties it. The caller holds the data
// file's header lock, so that no change of another station is under way. A journal whose change stamps are
// neither the one in the header nor the one the change was writing is stale (a program that keeps no journal
// has changed the file since): it is emptied without putting anything back, since that would undo that
// program's changes. Nothing here stops the program.
Rollback roll_back(platform::FileSystem& fs, const std::string& data_full_name,
                   const std::string& memo_full_name);

}  // namespace quillard::storage
