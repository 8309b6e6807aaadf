#include "storage/node_cache.h"

#include <algorithm>

namespace quillard::storage {

void NodeCache::set_budget(std::size_t bytes) {
  budget_ = bytes / kNodeSize;
  lasting_ = lasting_ && budget_ > 0;
  clear();
}

void NodeCache::clear() {
  chunks_.clear();
  slot_count_ = 0;
  free_.clear();
  table_.clear();
  indexed_ = 0;
  hand_ = 0;
}

std::size_t NodeCache::probe(std::uint64_t id) const {
  std::size_t mask = table_.size() - 1;
  std::size_t i = home(id);
  while (table_[i].slot != kNone && table_[i].id != id)
    i = (i + 1) & mask;
  return i;
}

void NodeCache::index(std::uint64_t id, std::uint32_t slot) {
  if (2 * (indexed_ + 1) > table_.size()) {
    // Grown to twice the size, every entry placed again.
    std::vector<Entry> old = std::move(table_);
    table_.assign(std::max<std::size_t>(64, 2 * old.size()), Entry{});
    for (const Entry& e : old) {
      if (e.slot != kNone) table_[probe(e.id)] = e;
    }
  }
  table_[probe(id)] = {id, slot};
  ++indexed_;
}

void NodeCache::unindex(std::uint64_t id) {
  std::size_t mask = table_.size() - 1;
  std::size_t i = probe(id);
  if (table_[i].slot == kNone) return;
  // The entries after it that could not have their own place while it was there move back into the gap.
  for (std::size_t j = (i + 1) & mask; table_[j].slot != kNone; j = (j + 1) & mask) {
    std::size_t k = home(table_[j].id);
    bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    table_[i] = table_[j];
    i = j;
  }
  table_[i] = Entry{};
  --indexed_;
}

const Node* NodeCache::find(std::uint32_t key, std::uint32_t n) {
  if (table_.empty()) {
    ++misses_;
    return nullptr;
  }
  const Entry& e = table_[probe(id_of(key, n))];
  if (e.slot == kNone) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  Slot& kept = slot(e.slot);
  kept.recent = true;
  return &kept.node;
}

std::uint32_t NodeCache::take_slot() {
  if (!free_.empty()) {
    std::uint32_t s = free_.back();
    free_.pop_back();
    return s;
  }
  if (slot_count_ < capacity()) {
    // Grown a chunk at a time, never beyond the budget.
    if (slot_count_ == chunks_.size() * kChunkSlots) chunks_.push_back(std::make_unique<Slot[]>(kChunkSlots));
    return static_cast<std::uint32_t>(slot_count_++);
  }
  // Full: the hand passes the nodes used since it last came by (taking that mark away) and gives up the
  // first one that was not.
  for (;;) {
    if (hand_ >= slot_count_) hand_ = 0;
    Slot& passed = slot(hand_);
    std::uint32_t s = static_cast<std::uint32_t>(hand_++);
    if (passed.recent) {
      passed.recent = false;
      continue;
    }
    unindex(passed.id);
    passed.used = false;
    return s;
  }
}

const Node& NodeCache::put(std::uint32_t key, std::uint32_t n, const Node& node) {
  std::uint64_t id = id_of(key, n);
  if (!table_.empty()) {
    if (const Entry& e = table_[probe(id)]; e.slot != kNone) {
      Slot& kept = slot(e.slot);
      kept.node = node;
      kept.recent = true;
      return kept.node;
    }
  }
  std::uint32_t s = take_slot();
  Slot& kept = slot(s);
  kept.id = id;
  kept.used = true;
  kept.recent = false;
  kept.node = node;
  index(id, s);
  return kept.node;
}

void NodeCache::drop_key(std::uint32_t key) {
  for (std::size_t s = 0; s < slot_count_; ++s) {
    Slot& kept = slot(s);
    if (!kept.used || (kept.id >> 32) != key) continue;
    unindex(kept.id);
    kept.used = false;
    free_.push_back(static_cast<std::uint32_t>(s));
  }
}

}  // namespace quillard::storage
