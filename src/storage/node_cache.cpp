#include "storage/node_cache.h"

#include <algorithm>

namespace quillard::storage {

void NodeCache::set_budget(std::size_t bytes) {
  budget_ = bytes / kNodeSize;
  lasting_ = lasting_ && budget_ > 0;
  clear();
}

void NodeCache::clear() {
  map_.clear();
  free_.clear();
  slots_.clear();
  head_ = tail_ = kNone;
}

void NodeCache::unlink(std::uint32_t s) {
  Slot& slot = slots_[s];
  if (slot.prev != kNone) {
    slots_[slot.prev].next = slot.next;
  } else {
    head_ = slot.next;
  }
  if (slot.next != kNone) {
    slots_[slot.next].prev = slot.prev;
  } else {
    tail_ = slot.prev;
  }
  slot.prev = slot.next = kNone;
}

void NodeCache::push_front(std::uint32_t s) {
  Slot& slot = slots_[s];
  slot.prev = kNone;
  slot.next = head_;
  if (head_ != kNone) slots_[head_].prev = s;
  head_ = s;
  if (tail_ == kNone) tail_ = s;
}

const Node* NodeCache::find(std::uint32_t key, std::uint32_t n) {
  auto it = map_.find(id_of(key, n));
  if (it == map_.end()) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  if (it->second != head_) {
    unlink(it->second);
    push_front(it->second);
  }
  return &slots_[it->second].node;
}

const Node& NodeCache::put(std::uint32_t key, std::uint32_t n, const Node& node) {
  std::uint64_t id = id_of(key, n);
  if (auto it = map_.find(id); it != map_.end()) {
    slots_[it->second].node = node;
    if (it->second != head_) {
      unlink(it->second);
      push_front(it->second);
    }
    return slots_[it->second].node;
  }
  std::uint32_t s;
  if (!free_.empty()) {
    s = free_.back();
    free_.pop_back();
  } else if (slots_.size() < capacity()) {
    // Grown in steps, never beyond the budget.
    if (slots_.size() == slots_.capacity())
      slots_.reserve(std::min(capacity(), std::max<std::size_t>(16, 2 * slots_.size())));
    s = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    // Full: the least recently used node makes room.
    s = tail_;
    unlink(s);
    map_.erase(slots_[s].id);
  }
  slots_[s].id = id;
  slots_[s].node = node;
  push_front(s);
  map_.emplace(id, s);
  return slots_[s].node;
}

void NodeCache::drop_key(std::uint32_t key) {
  for (auto it = map_.begin(); it != map_.end();) {
    if ((it->first >> 32) == key) {
      unlink(it->second);
      free_.push_back(it->second);
      it = map_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quillard::storage
