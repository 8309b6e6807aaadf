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
#include "storage/handle.h"
#include "storage/layout.h"
#include "storage/stamp.h"

namespace quillard::storage {

// The journal file: a header, then one piece per write it guards, each a head, the bytes that were there and
// a checksum. Every checksum is FNV-1a over the bytes before it in the header or the piece.
inline constexpr std::size_t kJournalHeaderSize = 44;
inline constexpr std::size_t kJournalPieceHeadSize = 13;
inline constexpr std::uint64_t kJournalNoFile = ~std::uint64_t{0};

struct JournalHeader {
  std::array<unsigned char, 4> signature{'Q', 'J', 'N', '1'};  // 0
  std::uint32_t record = 0;                                    // 4: the record being changed
  std::uint64_t data_length = 0;                               // 8: the data file's before the change
  std::uint64_t memo_length = 0;  // 16: the memo file's, kJournalNoFile when none was open
  Stamp before;                   // 24: the data file's change stamp before the change
  Stamp after;                    // 32: and the one the change writes
  std::uint32_t checksum = 0;     // 40: of the bytes before it

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.bytes(0, s.signature);
    io.u32(4, s.record);
    io.u64(8, s.data_length);
    io.u64(16, s.memo_length);
    io.u32(24, s.before.time);
    io.u32(28, s.before.date);
    io.u32(32, s.after.time);
    io.u32(36, s.after.date);
    io.u32(40, s.checksum);
  }
  bool operator==(const JournalHeader&) const = default;
};
static_assert(layout::size<JournalHeader>() == kJournalHeaderSize);

// The head of a piece; the bytes follow it, then their Checksum.
struct JournalPieceHead {
  std::uint8_t file = 0;     // 0: 0 the data file, 1 the memo file
  std::uint64_t offset = 0;  // 1: where the bytes were
  std::uint32_t length = 0;  // 9: how many

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.file);
    io.u64(1, s.offset);
    io.u32(9, s.length);
  }
  bool operator==(const JournalPieceHead&) const = default;
};
static_assert(layout::size<JournalPieceHead>() == kJournalPieceHeadSize);

// The checksum that ends a piece.
struct JournalChecksum {
  std::uint32_t sum = 0;  // 0

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u32(0, s.sum);
  }
};
inline constexpr std::size_t kJournalChecksumSize = layout::size<JournalChecksum>();

// FNV-1a over `n` bytes: the checksum of the journal's header and pieces.
std::uint32_t journal_checksum(const unsigned char* p, std::size_t n);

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
