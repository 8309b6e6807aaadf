#pragma once

// The structural check of a file against its declaration and of its key and memo files against its data:
// every problem is one line of text, and no problem gives no lines.

#include <string>
#include <vector>

#include "storage/storage.h"

namespace quillard::storage {

// Checks an open file (under the header lock when it is shared): the header against the declaration, the
// record area, the free chain, the counts and the live bounds; for every open key, the tree (entry and node
// counts, links, parents, highest values, order, depth, last leaf, first and last record numbers) and its
// entries against the live records; for the memo, every chain and the free chain.
std::vector<std::string> check_file(File& file);

// The tree of one key file alone, without the data.
std::vector<std::string> check_tree(KeyFile& key);

}  // namespace quillard::storage
