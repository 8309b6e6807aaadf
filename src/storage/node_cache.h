#pragma once

// The nodes of an open file's key files kept in memory between operations, least recently used out.
//
// A node changes only under the data file's header lock, and every change moves the data file's change
// stamp; so a node read while the stamp was S is exactly what the file holds for as long as the stamp is
// still S. The owner (the file operations) empties the cache whenever the stamp read under the header lock
// differs from the one the cache was filled under, and whenever an operation runs without the header lock
// (a file opened read-only, a file system without region locks): then the cache only serves the one
// operation, as a node read twice in it is read once.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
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

  // Whether what the cache holds may be used past the end of the current operation.
  void set_lasting(bool lasting) {
    lasting_ = lasting && budget_ > 0;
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

  std::size_t size() const { return map_.size(); }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  struct Slot {
    std::uint64_t id = 0;
    std::uint32_t prev = kNone, next = kNone;  // the LRU list: head most recent
    Node node;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static std::uint64_t id_of(std::uint32_t key, std::uint32_t n) {
    return (static_cast<std::uint64_t>(key) << 32) | n;
  }
  std::size_t capacity() const { return lasting_ ? budget_ : std::max(budget_, kOperationNodes); }
  void unlink(std::uint32_t s);
  void push_front(std::uint32_t s);

  std::size_t budget_ = kDefaultNodeCacheBytes / kNodeSize;
  bool lasting_ = false;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::unordered_map<std::uint64_t, std::uint32_t> map_;
  std::uint32_t head_ = kNone, tail_ = kNone;
  std::uint64_t hits_ = 0, misses_ = 0;
};

}  // namespace quillard::storage
