#pragma once

// The nodes of an open file's key files kept in memory between operations, within a budget: when it is full,
// a node not used since the clock hand last passed it makes room (second chance, the least recently used
// nearly).
//
// A node changes only under the data file's header lock, and every change moves the data file's change
// stamp; so a node read while the stamp was S is exactly what the file holds for as long as the stamp is
// still S. The owner (the file operations) empties the cache whenever the stamp read under the header lock
// differs from the one the cache was filled under, and whenever an operation runs without the header lock
// (a file opened read-only, a file system without region locks): then the cache only serves the one
// operation, as a node read twice in it is read once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/key_node.h"

namespace quillard::storage {

// The default budget of one open file's cache.
inline constexpr std::size_t kDefaultNodeCacheBytes = std::size_t{8} << 20;
// Nodes kept within one operation even when the cache is off.
inline constexpr std::size_t kOperationNodes = 64;

class NodeCache {
 public:
  // `bytes`: the budget between operations; 0 turns keeping nodes between operations off.
  void set_budget(std::size_t bytes);
  std::size_t budget_nodes() const { return budget_; }

  // Whether what the cache holds may be used past the end of the current operation. Nodes kept while it
  // did not last are not trusted once it does.
  void set_lasting(bool lasting) {
    bool was = lasting_;
    lasting_ = lasting && budget_ > 0;
    if (lasting_ && !was) clear();
  }
  bool lasting() const { return lasting_; }

  // Called at the start of every operation: a cache that does not last is emptied.
  void start_operation() {
    if (!lasting_) clear();
  }

  // The node `n` of key `key`, or null.
  const Node* find(std::uint32_t key, std::uint32_t n);
  // Keeps (a copy of) the node as the file now holds it; returns the copy kept.
  const Node& put(std::uint32_t key, std::uint32_t n, const Node& node);
  // Forgets every node of one key (a key file emptied or rebuilt).
  void drop_key(std::uint32_t key);
  void clear();

  std::size_t size() const { return slot_count_ - free_.size(); }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  struct Slot {
    std::uint64_t id = 0;
    bool used = false;
    bool recent = false;  // used since the clock hand last passed
    Node node;
  };
  // The index: open addressing, slots by id.
  struct Entry {
    std::uint64_t id = 0;
    std::uint32_t slot = kNone;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static std::uint64_t id_of(std::uint32_t key, std::uint32_t n) {
    return (static_cast<std::uint64_t>(key) << 32) | n;
  }
  std::size_t capacity() const { return lasting_ ? budget_ : std::max(budget_, kOperationNodes); }
  std::size_t home(std::uint64_t id) const {
    return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & (table_.size() - 1);
  }
  // The place of `id` in the index, or of the empty entry where it would go.
  std::size_t probe(std::uint64_t id) const;
  void index(std::uint64_t id, std::uint32_t slot);
  void unindex(std::uint64_t id);
  // A slot for a new node: a free one, a new one within the budget, or the one the clock hand gives up.
  std::uint32_t take_slot();
  // The slots are made a chunk at a time, so that the nodes kept never move as the cache grows.
  static constexpr std::size_t kChunkSlots = 64;
  Slot& slot(std::size_t s) { return chunks_[s / kChunkSlots][s % kChunkSlots]; }

  std::size_t budget_ = kDefaultNodeCacheBytes / kNodeSize;
  bool lasting_ = false;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::size_t slot_count_ = 0;  // slots made
  std::vector<std::uint32_t> free_;
  std::vector<Entry> table_;  // a power of two, at most half full
  std::size_t indexed_ = 0;
  std::size_t hand_ = 0;
  std::uint64_t hits_ = 0, misses_ = 0;
};

}  // namespace quillard::storage
