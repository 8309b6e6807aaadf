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
