#pragma once

// A key file: a balanced tree of 512-byte nodes whose leaves hold one entry (record number, key value) per
// record, in key order, and whose higher levels hold (child node, highest key value of the child).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "storage/declarations.h"
#include "storage/format.h"
#include "storage/handle.h"
#include "storage/key_node.h"
#include "storage/node_cache.h"

namespace quillard::storage {

// A place in the leaf level: node number and 0-based position.
struct KeyPlace {
  std::uint32_t node = 0;
  int pos = 0;
  bool operator==(const KeyPlace&) const = default;
};

enum class SearchResult { kFound, kPositioned, kPastEnd };

struct Search {
  SearchResult result = SearchResult::kPastEnd;
  KeyPlace place;            // past the end: after the last entry of the last leaf
  std::uint32_t record = 0;  // the record number of the entry at the place (found or positioned)
};

class KeyFile {
 public:
  Handle handle;
  KeyLayout layout;
  KeyHeader header;
  // Write the header after every change (a shared file); otherwise it is written when the file is closed.
  bool write_through = true;
  bool header_dirty = false;
  // The key value formed from the current record when it was read.
  std::vector<unsigned char> saved;

  std::size_t entry_length() const { return layout.entry_length(); }

  // Writes block 0 and an empty root leaf into the (new or emptied) file.
  void create();
  // Reads and checks the header and reads the root node. Returns 0, 38 (header short) or 27 (entry length); a
  // key declaration that differs stops the program with 42, an unreadable root with 38.
  int open_check();
  // Reads the header and the root again.
  void refresh();
  void write_header();
  void flush() {
    if (header_dirty) write_header();
  }

  // The nodes kept in memory: the open file's cache (shared by its keys, `cache_key` naming this one), or the
  // key file's own when it stands alone.
  void use_cache(NodeCache* cache, std::uint32_t cache_key) {
    shared_cache_ = cache;
    cache_key_ = cache_key;
  }
  NodeCache& cache() { return shared_cache_ != nullptr ? *shared_cache_ : own_cache_; }

  // Node numbers are checked: 0 or beyond the number of nodes stops the program with code 38.
  Node read_node(std::uint32_t n) { return node_ref(n); }
  // The same node without a copy: valid until the next node is read or written.
  const Node& node_ref(std::uint32_t n);
  void write_node(std::uint32_t n, const Node& node);

  // Search by value, and by value and record number.
  Search search(const unsigned char* value, std::optional<std::uint32_t> record = std::nullopt);
  // The entry at a leaf place (the caller knows it is valid).
  std::uint32_t record_at(const KeyPlace& place);
  std::vector<unsigned char> value_at(const KeyPlace& place);
  // Walking along the leaves; false when there is no such entry.
  bool first(KeyPlace& place);
  bool last(KeyPlace& place);
  bool next(KeyPlace& place);
  bool prev(KeyPlace& place);
  // The record number of the entry at 1-based position n in key order (0: none); the position of a record (0:
  // none).
  std::uint32_t entry_at(std::uint32_t n);
  std::uint32_t position_of(std::uint32_t record);
  // True when any entry has this key value.
  bool contains(const unsigned char* value);

  // Inserts and deletes an entry; a blank value of a key that does not index blanks is left out. A delete
  // that finds no entry stops the program with code 46.
  // `highest`: the record number is higher than that of every entry (a record in a new last slot), so that
  // its place is after the last entry of equal value, found in one descent.
  void insert(std::uint32_t record, const unsigned char* value, bool highest = false);
  void remove(std::uint32_t record, const unsigned char* value);
  // A record's changed value: the old entry deleted and the new one inserted, the header written once after
  // both.
  void replace(std::uint32_t record, const unsigned char* old_value, const unsigned char* new_value);

  // True for a value in key form that is blank in every component.
  bool blank_value(const unsigned char* value) const;

 private:
  Node root_;  // the root node as last read or written
  NodeCache* shared_cache_ = nullptr;
  std::uint32_t cache_key_ = 0;
  NodeCache own_cache_;
  // Leaves entered by next() (prev()) since the last positioning (first, last, search) or the last step the
  // other way. A walk along the leaves enters each at most once, so more than the file has nodes is a loop of
  // damaged links, which would otherwise make a walk to the end go round for ever.
  std::uint32_t entered_forward_ = 0;
  std::uint32_t entered_backward_ = 0;
  // The nodes the key file held when its length was last asked: the bound of a walk whose header's node count
  // is damaged too. Asked once a walk has entered more than a few leaves, and again only when it enters more
  // leaves than that (the file may have grown).
  mutable std::uint32_t nodes_in_file_ = 0;

  // The place after the last entry whose value is not above `value`.
  Search after_equal(const unsigned char* value);
  // The one descent of every search: to the first entry not below the value (and record number), or, with
  // `after_equal`, to the first entry above the value.
  Search descend(const unsigned char* value, bool after_equal, std::optional<std::uint32_t> record);
  // The child of an internal node to go down to for a value and record number, the entry at i (the first not
  // below the value) being equal to the value; the node is on the given level.
  std::uint32_t child_for_record(const Node& node, int i, const unsigned char* value, std::uint32_t record,
                                 int level);
  // The leaf part of a descent, from leaf n on; `steps` counts the nodes visited by the whole descent.
  Search search_leaves(std::uint32_t n, const unsigned char* value, bool after_equal,
                       std::optional<std::uint32_t> record, std::uint32_t& steps);

  int compare(const unsigned char* entry, const unsigned char* value) const;
  std::uint32_t child_of(const unsigned char* entry) const;
  // The record number of the last entry under node n, which is on the given level (1: a leaf).
  std::uint32_t last_record_below(std::uint32_t n, int level);
  int index_of_child(const Node& parent, std::uint32_t child) const;
  void set_parent(std::uint32_t child, std::uint32_t parent);
  void update_high(const Node& node, std::uint32_t n);
  std::uint32_t new_node_after(std::uint32_t old_n, Node& old_node, const unsigned char* entry, bool leaf);
  void new_root(std::uint32_t left, const Node& left_node, std::uint32_t right, const Node& right_node);
  void insert_at(std::uint32_t n, int pos, const unsigned char* entry, bool leaf);
  bool insert_into_prev(std::uint32_t n, Node& node, std::size_t at, const unsigned char* entry, bool leaf);
  void split_left(std::uint32_t n, Node& node, std::size_t at, const unsigned char* entry, bool leaf);
  bool share_out(Node& left, Node& node, std::size_t at, const unsigned char* entry, bool leaf,
                 std::optional<std::uint32_t>& moved_child) const;
  void remove_at(std::uint32_t n, Node& node, int pos);
  [[noreturn]] void corrupt() const;
  void guard(std::uint32_t& steps) const;
  void entering(std::uint32_t& entered) const;
};

// The extension of the k-th key file (1-based): K01 ... K0A ... K10, or I.. for an index.
std::string key_extension(std::size_t k, bool index);

}  // namespace quillard::storage
