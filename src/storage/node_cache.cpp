#include "storage/node_cache.h"

#include <algorithm>

namespace quillard::storage {

void NodeCache::set_budget(std::size_t bytes) {
  budget_ = bytes / kNodeSize;
  lasting_ = lasting_ && budget_ > 0;
  clear();
}

void NodeCache::clear() {
  slots_.clear();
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
  Slot& slot = slots_[e.slot];
  slot.recent = true;
  return &slot.node;
}

std::uint32_t NodeCache::take_slot() {
  if (!free_.empty()) {
    std::uint32_t s = free_.back();
    free_.pop_back();
    return s;
  }
  if (slots_.size() < capacity()) {
    // Grown in steps, never beyond the budget.
    if (slots_.size() == slots_.capacity())
      slots_.reserve(std::min(capacity(), std::max<std::size_t>(16, 2 * slots_.size())));
    slots_.emplace_back();
    return static_cast<std::uint32_t>(slots_.size() - 1);
  }
  // Full: the hand passes the nodes used since it last came by (taking that mark away) and gives up the
  // first one that was not.
  for (;;) {
    if (hand_ >= slots_.size()) hand_ = 0;
    Slot& slot = slots_[hand_];
    std::uint32_t s = static_cast<std::uint32_t>(hand_++);
    if (slot.recent) {
      slot.recent = false;
      continue;
    }
    unindex(slot.id);
    slot.used = false;
    return s;
  }
}

const Node& NodeCache::put(std::uint32_t key, std::uint32_t n, const Node& node) {
  std::uint64_t id = id_of(key, n);
  if (!table_.empty()) {
    if (const Entry& e = table_[probe(id)]; e.slot != kNone) {
      Slot& slot = slots_[e.slot];
      slot.node = node;
      slot.recent = true;
      return slot.node;
    }
  }
  std::uint32_t s = take_slot();
  Slot& slot = slots_[s];
  slot.id = id;
  slot.used = true;
  slot.recent = false;
  slot.node = node;
  index(id, s);
  return slot.node;
}

void NodeCache::drop_key(std::uint32_t key) {
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    if (!slot.used || (slot.id >> 32) != key) continue;
    unindex(slot.id);
    slot.used = false;
    free_.push_back(static_cast<std::uint32_t>(s));
  }
}

}  // namespace quillard::storage
