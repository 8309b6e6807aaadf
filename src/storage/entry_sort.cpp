#include "storage/entry_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/handle.h"
#include "storage/key_node.h"

namespace quillard::storage {

// Each entry is held as the numbers that its key value followed by its record number make when read as
// big-endian 64-bit words (the record number most significant byte first, zeros after it): comparing two such
// items word by word gives the order of key value and record number, without looking at the entries' bytes
// while they are sorted.
class EntrySorter::Sorter {
 public:
  virtual ~Sorter() = default;
  virtual void add(const unsigned char* entry) = 0;
  virtual std::uint64_t size() const = 0;
  virtual void finish() = 0;
  virtual const unsigned char* next() = 0;
};

namespace {

constexpr std::size_t kRunBuffer = 64u << 10;

// The big-endian 64-bit word of 8 bytes, and the 8 bytes of a word.
std::uint64_t word_at(const unsigned char* b) {
  std::uint64_t w;
  std::memcpy(&w, b, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}
void put_word(std::uint64_t w, unsigned char* b) {
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  std::memcpy(b, &w, 8);
}

// The order of two items: word by word, the first word that differs decides.
template <std::size_t N>
bool before(const std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) {
  for (std::size_t w = 0; w < N; ++w) {
    if (a[w] != b[w]) return a[w] < b[w];
  }
  return false;
}

template <std::size_t N>
class WordSorter final : public EntrySorter::Sorter {
 public:
  using Item = std::array<std::uint64_t, N>;

  WordSorter(platform::FileSystem& fs, std::string work_name, std::size_t entry_length, std::size_t sort_area)
      : fs_(fs),
        key_length_(entry_length - kEntryValueOffset),
        capacity_(std::max<std::size_t>(1, sort_area / sizeof(Item))),
        out_(entry_length) {
    work_.fs = &fs;
    work_.name = std::move(work_name);
  }
  ~WordSorter() override {
    if (work_.is_open()) {
      work_.close();
      fs_.unlink(work_.name);
    }
  }

  void add(const unsigned char* entry) override {
    // Made at the first entry, with its pages used only as it fills.
    if (!area_) area_.reset(new Item[capacity_]);
    if (used_ == capacity_) spill();
    std::array<unsigned char, N * 8> bytes{};
    std::memcpy(bytes.data(), entry_value(entry), key_length_);
    const std::uint32_t record = entry_number(entry);
    for (std::size_t b = 0; b < 4; ++b)
      bytes[key_length_ + b] = static_cast<unsigned char>(record >> (8 * (3 - b)));
    Item& item = area_[used_++];
    for (std::size_t w = 0; w < N; ++w)
      item[w] = word_at(bytes.data() + w * 8);
    ++total_;
  }

  std::uint64_t size() const override { return total_; }

  void finish() override {
    sort_area();
    at_ = 0;
    const std::size_t per_buffer = std::max<std::size_t>(1, kRunBuffer / sizeof(Item));
    for (Run& run : runs_)
      run.buffer.resize(per_buffer);
  }

  const unsigned char* next() override {
    // The item given last is passed over now.
    if (taken_ != nullptr) ++taken_->at;
    if (taken_memory_) ++at_;
    taken_ = nullptr;
    taken_memory_ = false;
    const Item* best = at_ < used_ ? &area_[at_] : nullptr;
    Run* best_run = nullptr;
    for (Run& run : runs_) {
      const Item* h = head(run);
      if (h != nullptr && (best == nullptr || before(*h, *best))) {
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
    std::array<unsigned char, N * 8> bytes;
    for (std::size_t w = 0; w < N; ++w)
      put_word((*best)[w], bytes.data() + w * 8);
    std::memcpy(entry_value(out_.data()), bytes.data(), key_length_);
    std::uint32_t record = 0;
    for (std::size_t b = 0; b < 4; ++b)
      record = (record << 8) | bytes[key_length_ + b];
    set_entry_number(out_.data(), record);
    return out_.data();
  }

 private:
  struct Run {
    std::int64_t offset = 0;  // next unread item in the work file
    std::uint64_t left = 0;   // items not yet read into the buffer
    std::vector<Item> buffer;
    std::size_t at = 0, filled = 0;
  };

  void sort_area() {
    std::sort(area_.get(), area_.get() + used_, [](const Item& x, const Item& y) { return before(x, y); });
  }

  void spill() {
    if (!work_.is_open()) {
      if (int r = work_.create(fs_, work_.name); r < 0) work_.io_failure(-r);
    }
    sort_area();
    const std::size_t bytes = used_ * sizeof(Item);
    work_.write(area_.get(), bytes, work_end_);
    Run run;
    run.offset = work_end_;
    run.left = used_;
    runs_.push_back(std::move(run));
    work_end_ += static_cast<std::int64_t>(bytes);
    used_ = 0;
  }

  const Item* head(Run& run) {
    if (run.at == run.filled) {
      if (run.left == 0) return nullptr;
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(run.buffer.size(), run.left));
      if (work_.read(run.buffer.data(), n * sizeof(Item), run.offset) != n * sizeof(Item))
        work_.io_failure(EIO);
      run.offset += static_cast<std::int64_t>(n * sizeof(Item));
      run.left -= n;
      run.at = 0;
      run.filled = n;
    }
    return &run.buffer[run.at];
  }

  platform::FileSystem& fs_;
  std::size_t key_length_;
  std::size_t capacity_;  // items the sort area takes
  std::unique_ptr<Item[]> area_;
  std::size_t used_ = 0;
  std::size_t at_ = 0;  // the next item of the area to give, once sorted
  Handle work_;
  std::int64_t work_end_ = 0;
  std::vector<Run> runs_;
  std::uint64_t total_ = 0;
  Run* taken_ = nullptr;  // the run whose head `next` gave last
  bool taken_memory_ = false;
  std::vector<unsigned char> out_;  // the entry given last
};

template <std::size_t N>
std::unique_ptr<EntrySorter::Sorter> sorter_of(platform::FileSystem& fs, std::string work_name,
                                               std::size_t entry_length, std::size_t sort_area) {
  return std::make_unique<WordSorter<N>>(fs, std::move(work_name), entry_length, sort_area);
}

}  // namespace

EntrySorter::EntrySorter(platform::FileSystem& fs, std::string work_name, std::size_t entry_length,
                         std::size_t sort_area) {
  // The words an entry takes (a key is at most 255 bytes), rounded up to a size that is made.
  std::size_t words = (entry_length + 7) / 8;
  if (words <= 1) {
    sorter_ = sorter_of<1>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 2) {
    sorter_ = sorter_of<2>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 3) {
    sorter_ = sorter_of<3>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 4) {
    sorter_ = sorter_of<4>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 5) {
    sorter_ = sorter_of<5>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 7) {
    sorter_ = sorter_of<7>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 10) {
    sorter_ = sorter_of<10>(fs, std::move(work_name), entry_length, sort_area);
  } else if (words <= 16) {
    sorter_ = sorter_of<16>(fs, std::move(work_name), entry_length, sort_area);
  } else {
    sorter_ = sorter_of<33>(fs, std::move(work_name), entry_length, sort_area);
  }
}

EntrySorter::~EntrySorter() = default;

void EntrySorter::add(const unsigned char* entry) {
  sorter_->add(entry);
}
std::uint64_t EntrySorter::size() const {
  return sorter_->size();
}
void EntrySorter::finish() {
  sorter_->finish();
}
const unsigned char* EntrySorter::next() {
  return sorter_->next();
}

}  // namespace quillard::storage
