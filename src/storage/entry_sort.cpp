#include "storage/entry_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/key_node.h"

namespace quillard::storage {

namespace {

constexpr std::size_t kRunBuffer = 64u << 10;

}  // namespace

EntrySorter::EntrySorter(platform::FileSystem& fs, std::string work_name, std::size_t entry_length,
                         std::size_t sort_area)
    : fs_(fs), length_(entry_length), capacity_(std::max<std::size_t>(1, sort_area / entry_length)) {
  work_.fs = &fs;
  work_.name = std::move(work_name);
  area_.reserve(std::min<std::size_t>(capacity_, 4096) * length_);
}

EntrySorter::~EntrySorter() {
  if (work_.is_open()) {
    work_.close();
    fs_.unlink(work_.name);
  }
}

bool EntrySorter::before(const unsigned char* a, const unsigned char* b) const {
  int c = std::memcmp(entry_value(a), entry_value(b), length_ - kEntryValueOffset);
  if (c != 0) return c < 0;
  return entry_number(a) < entry_number(b);
}

void EntrySorter::add(const unsigned char* entry) {
  if (area_.size() / length_ == capacity_) spill();
  area_.insert(area_.end(), entry, entry + length_);
  ++total_;
}

void EntrySorter::sort_area() {
  // Sorted by the first eight bytes of the key value read as one number (with the record number after a
  // shorter value), and only among entries whose first eight bytes agree by the rest: the same order, with
  // one comparison of numbers for most pairs.
  const std::size_t key_length = length_ - kEntryValueOffset;
  const std::size_t head = std::min<std::size_t>(8, key_length);
  const bool whole = key_length + kEntryValueOffset <= 8;  // the number holds the value and the record number
  struct Item {
    std::uint64_t prefix;
    const unsigned char* entry;
  };
  std::vector<Item> items(area_.size() / length_);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const unsigned char* e = area_.data() + i * length_;
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < head; ++b)
      prefix = (prefix << 8) | entry_value(e)[b];
    if (whole) {
      prefix = (prefix << 32) | entry_number(e);
      prefix <<= 8 * (8 - key_length - kEntryValueOffset);
    } else {
      prefix <<= 8 * (8 - head);
    }
    items[i] = {prefix, e};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (whole) return false;
    int c = std::memcmp(entry_value(a.entry) + head, entry_value(b.entry) + head, key_length - head);
    if (c != 0) return c < 0;
    return entry_number(a.entry) < entry_number(b.entry);
  });
  sorted_.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    sorted_[i] = items[i].entry;
}

void EntrySorter::spill() {
  if (!work_.is_open()) {
    if (int r = work_.create(fs_, work_.name); r < 0) work_.io_failure(-r);
  }
  sort_area();
  std::vector<unsigned char> out;
  out.reserve(area_.size());
  for (const unsigned char* e : sorted_)
    out.insert(out.end(), e, e + length_);
  work_.write(out.data(), out.size(), work_end_);
  Run run;
  run.offset = work_end_;
  run.left = sorted_.size();
  runs_.push_back(std::move(run));
  work_end_ += static_cast<std::int64_t>(out.size());
  area_.clear();
  sorted_.clear();
}

void EntrySorter::finish() {
  sort_area();
  sorted_at_ = 0;
  const std::size_t per_buffer = std::max<std::size_t>(1, kRunBuffer / length_);
  for (Run& run : runs_)
    run.buffer.resize(per_buffer * length_);
}

const unsigned char* EntrySorter::head(Run& run) {
  if (run.at == run.filled) {
    if (run.left == 0) return nullptr;
    std::size_t per_buffer = run.buffer.size() / length_;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(per_buffer, run.left));
    if (work_.read(run.buffer.data(), n * length_, run.offset) != n * length_) work_.io_failure(EIO);
    run.offset += static_cast<std::int64_t>(n * length_);
    run.left -= n;
    run.at = 0;
    run.filled = n;
  }
  return run.buffer.data() + run.at * length_;
}

const unsigned char* EntrySorter::next() {
  // The entry given last is passed over now, so that it stays valid until this call.
  if (taken_ != nullptr) ++taken_->at;
  if (taken_memory_) ++sorted_at_;
  taken_ = nullptr;
  taken_memory_ = false;
  const unsigned char* best = sorted_at_ < sorted_.size() ? sorted_[sorted_at_] : nullptr;
  Run* best_run = nullptr;
  for (Run& run : runs_) {
    const unsigned char* h = head(run);
    if (h != nullptr && (best == nullptr || before(h, best))) {
      best = h;
      best_run = &run;
    }
  }
  if (best == nullptr) return nullptr;
  if (best_run != nullptr) {
    taken_ = best_run;
  } else {
    taken_memory_ = true;
  }
  return best;
}

}  // namespace quillard::storage
