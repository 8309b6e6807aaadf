#pragma once

// The structural check of a file against its declaration and of its key and memo files against its data:
// every problem is one line of text, and no problem gives no lines.

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "storage/declarations.h"
#include "storage/storage.h"

namespace quillard::storage {

// Checks an open file (under the header lock when it is shared): the header against the declaration, the
// record area, the free chain, the counts and the live bounds; for every open key, the tree (entry and node
// counts, links, parents, highest values, order, depth, last leaf, first and last record numbers) and its
// entries against the live records; for the memo, every chain and the free chain.
std::vector<std::string> check_file(File& file);

// The tree of one key file alone, without the data.
std::vector<std::string> check_tree(KeyFile& key);

// The header, the descriptors and the picture table of a data file against its declaration, read straight
// from the file (nothing here can stop the program): every value the declaration fixes, not the counters or
// the change stamp. `openable` says whether the file can be opened as the declaration's file without stopping
// the program or waiting: false when it is missing, short, not a data file, locked by another program, or
// differs in what opening compares or relies on (record length and area, numbers of fields and keys, memo,
// key declarations).
std::vector<std::string> check_declaration(platform::FileSystem& fs, const std::string& full_name,
                                           const FileDecl& decl, bool& openable);

// The whole check of a closed file as it is stored in its folder: check_declaration, then (when it is
// openable) a shared open that goes on without key files that are missing or damaged at the header (each is
// named as a problem), check_file, and a close. A missing memo file is named and ends the check of the file.
// Only an I/O error, or a file that changes under the check, can still stop the program.
std::vector<std::string> check_stored_file(File& file);

// A memo file that is missing or holds less than its 6-byte header (what a create stopped by a full disk
// leaves) beside a data file that has a memo: one line naming it, or none.
std::vector<std::string> check_memo_header(platform::FileSystem& fs, const std::string& data_file_name);

// The header's slot count against the file's length, for a file longer than its count: one line when the file
// holds more than one whole slot beyond the count (a count cut short, which the next add would write
// through), or none. A count beyond the file's end is named by check_file ("record area truncated").
std::vector<std::string> check_slot_count(const DataHeader& header, std::int64_t size,
                                          const std::string& data_file_name);

// The repairs of a data file that is closed at every station. Each takes the file for this station alone
// (refused, with the reason as one line, while another station has it open), mends what it finds, and says
// every mend in one line of `report`.
enum class Mend { kNotNeeded, kMended, kRefused };

// A memo file that is missing or shorter than its header is made anew, empty, and every live record whose
// link named a block has the link cleared, since the text it named is gone; each such record is listed. The
// data file is never emptied.
Mend repair_memo_file(Storage& storage, const FileDecl& decl, std::vector<std::string>& report);

// A slot count beyond the file's end is set to the number of whole slots the file holds, with the deleted
// count and the live bounds counted again (a file longer than its count is repair_data's).
Mend repair_slot_count(Storage& storage, const FileDecl& decl, std::vector<std::string>& report);

}  // namespace quillard::storage

namespace quillard::storage {

// ---- repair: every mend is one line, naming the file as the problems do ----

// Puts back the change of a copy's text that an interrupted operation left half done (its journal beside the
// data file), under the data file's header lock, so that it can be done while stations work. `failed`: the
// journal is there but could not be put back.
std::vector<std::string> repair_journal(platform::FileSystem& fs, const std::string& full_name, bool& failed);

// Mends a data file and its memo file from its live records, while no station has the file open: the locked
// flag and the reserved bytes of the header cleared; the slot count taken from the whole slots that an
// interrupted add left beyond it, and bytes after the last slot cut off; the chain of deleted slots rebuilt,
// the deleted count and the live bounds recomputed; in the memo file, every copy's chain cut where it breaks
// (the text up to there kept), bytes after the last block cut off, and the blocks of no chain put on the
// free chain. Nothing is done to a file whose header does not match its declaration. `refused`: another
// station has the file open, so nothing was done.
std::vector<std::string> repair_data(platform::FileSystem& fs, const std::string& full_name,
                                     const FileDecl& decl, bool& refused);

}  // namespace quillard::storage
