#include "storage/build.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/error_codes.h"
#include "storage/entry_sort.h"

namespace quillard::storage {

// ---- duplicate report ----

DuplicateReport::~DuplicateReport() {
  handle_.close();
}

void DuplicateReport::put(const std::string& text) {
  if (!handle_.is_open()) {
    if (int r = handle_.create(fs_, name_); r < 0) handle_.io_failure(-r);
  }
  handle_.write(text.data(), text.size(), end_);
  end_ += static_cast<std::int64_t>(text.size());
}

void DuplicateReport::start_key(const std::string& key_file_name) {
  key_name_ = key_file_name;
  key_started_ = false;
}

void DuplicateReport::duplicate(std::uint32_t first_of_run, std::uint32_t record, bool new_run) {
  if (!key_started_) {
    put(std::string(keys_reported_ > 0 ? "\r\n" : "") +
        "The Following record numbers are duplicates for:\r\n");
    put(key_name_ + "\r\n");
    key_started_ = true;
    ++keys_reported_;
  }
  if (new_run) put("\r\nRECORD NUMBER: " + std::to_string(first_of_run) + "\r\n");
  put("RECORD NUMBER: " + std::to_string(record) + "\r\n");
}

namespace {

// Writes the tree as the sorted entries arrive: each level has the node it is filling, and a node that is
// complete is written and gives its number and highest value to the node its parent level is filling. Only
// one node per level is in memory, whatever the number of entries.
class TreeWriter {
 public:
  TreeWriter(KeyFile& key, std::uint64_t total) : key_(key), total_(total), m_(key.layout.max_entries()) {
    len_ = key.entry_length();
    // Nodes per level, from the leaves up; numbered from the root down.
    std::uint64_t count = (total + m_ - 1) / m_;
    levels_.push_back(count);
    while (count > 1) {
      count = (count + m_ - 1) / m_;
      levels_.push_back(count);
    }
    std::uint64_t number = 1;
    starts_.resize(levels_.size());
    for (std::size_t l = levels_.size(); l-- > 0;) {
      starts_[l] = number;
      number += levels_[l];
    }
    nodes_ = number - 1;
    key_.header = KeyHeader::empty(key.layout);
    key_.header.nodes = static_cast<std::uint32_t>(nodes_);
    filling_.resize(levels_.size());
    index_.assign(levels_.size(), 0);
    pushed_.assign(levels_.size(), 0);
    pending_.resize(levels_.size());
  }

  void add(const unsigned char* entry) {
    if (written_ == 0) first_ = entry_number(entry);
    Node& leaf = filling_[0];
    std::memcpy(leaf.entry(leaf.count(), len_), entry, len_);
    leaf.set_count(leaf.count() + 1u);
    last_ = entry_number(entry);
    ++written_;
    if (leaf.count() == m_ || written_ == total_) close(0);
  }

  void finish() {
    for (std::size_t level = 0; level < levels_.size(); ++level)
      flush(level);
    KeyHeader& h = key_.header;
    h.root = 1;
    h.entries = static_cast<std::uint32_t>(total_);
    h.nodes = static_cast<std::uint32_t>(nodes_);
    h.last_leaf = static_cast<std::uint32_t>(nodes_);
    h.first_record = first_;
    h.last_record = last_;
    h.depth = static_cast<std::uint16_t>(levels_.size());
    key_.write_header();
    key_.refresh();
  }

 private:
  void link(Node& node, std::size_t level, std::uint64_t i) {
    node.set_prev(i == 0 ? 0 : static_cast<std::uint32_t>(starts_[level] + i - 1));
    node.set_next(i + 1 == levels_[level] ? 0 : static_cast<std::uint32_t>(starts_[level] + i + 1));
    node.set_parent(level + 1 == levels_.size() ? 0
                                                : static_cast<std::uint32_t>(starts_[level + 1] + i / m_));
  }
  // The node the level is filling is complete: written, and entered in the level above.
  void close(std::size_t level) {
    Node& node = filling_[level];
    std::uint64_t i = index_[level]++;
    std::uint32_t number = static_cast<std::uint32_t>(starts_[level] + i);
    link(node, level, i);
    emit(level, number, node);
    if (level + 1 < levels_.size()) {
      // One entry per child: the child's number and its last key value.
      Node& parent = filling_[level + 1];
      unsigned char* e = parent.entry(parent.count(), len_);
      set_entry_number(e, number);
      std::memcpy(entry_value(e), entry_value(node.entry(node.count() - 1u, len_)), key_.layout.length);
      parent.set_count(parent.count() + 1u);
      ++pushed_[level + 1];
      node = Node{};
      if (parent.count() == m_ || pushed_[level + 1] == levels_[level]) close(level + 1);
      return;
    }
    node = Node{};
  }

  // A level's nodes have consecutive numbers and are complete in that order: they are written a run of them
  // at a time.
  void emit(std::size_t level, std::uint32_t number, const Node& node) {
    Pending& p = pending_[level];
    if (p.nodes == kRunNodes) flush(level);
    if (p.nodes == 0) {
      p.first = number;
      p.bytes.resize(kRunNodes * kNodeSize);
    }
    std::memcpy(p.bytes.data() + p.nodes * kNodeSize, node.bytes.data(), kNodeSize);
    ++p.nodes;
  }
  void flush(std::size_t level) {
    Pending& p = pending_[level];
    if (p.nodes == 0) return;
    key_.handle.write(p.bytes.data(), p.nodes * kNodeSize, static_cast<std::int64_t>(p.first) * kNodeSize);
    p.nodes = 0;
  }

  static constexpr std::size_t kRunNodes = 128;  // 64 KiB a write
  struct Pending {
    std::uint32_t first = 0;  // the number of the first node waiting
    std::size_t nodes = 0;
    std::vector<unsigned char> bytes;
  };

  KeyFile& key_;
  std::uint64_t total_;
  std::size_t m_;
  std::size_t len_;
  std::vector<std::uint64_t> levels_;  // nodes per level, leaves first
  std::vector<std::uint64_t> starts_;  // first node number of each level
  std::uint64_t nodes_ = 0;
  std::vector<Node> filling_;          // the node each level is filling
  std::vector<std::uint64_t> index_;   // its place in the level
  std::vector<std::uint64_t> pushed_;  // children entered in each level so far
  std::vector<Pending> pending_;       // the nodes of each level complete but not yet written
  std::uint64_t written_ = 0;
  std::uint32_t first_ = 0, last_ = 0;
};

}  // namespace

void build_key(const DataFile& data, KeyFile& key, const std::string& work_name, DuplicateReport& report,
               std::size_t sort_area) {
  platform::FileSystem& fs = *key.handle.fs;
  const std::size_t len = key.entry_length();
  const std::size_t klen = key.layout.length;

  // The key file, emptied.
  if (int r = fs.truncate(key.handle.fd, 0); r < 0) key.handle.io_failure(-r);
  key.create();

  // Collect the entries of every live slot; the sorter writes sorted runs to the work file when its area is
  // full.
  EntrySorter sorter(fs, work_name, len, sort_area);
  const std::uint32_t slots = data.header.slots;
  const std::size_t record_length = data.header.record_length;
  const std::size_t per_chunk = std::max<std::size_t>(1, (64u << 10) / record_length);
  std::vector<unsigned char> chunk(per_chunk * record_length);
  std::vector<unsigned char> entry(len);
  for (std::uint32_t r = 1; r <= slots;) {
    std::size_t n = std::min<std::size_t>(per_chunk, slots - r + 1);
    std::size_t want = n * record_length;
    if (data.handle.read(chunk.data(), want, data.slot_offset(r)) != want) {
      halt(platform::kInvalidDataFile, data.handle.name);
    }
    for (std::size_t i = 0; i < n; ++i, ++r) {
      const unsigned char* s = chunk.data() + i * record_length;
      if (layout::decode<SlotHeader>(s).status & slot::kDeleted) continue;
      const unsigned char* record = s + kSlotHeaderSize;
      if (!key.layout.indexes_blanks() && key.layout.blank(record)) continue;
      set_entry_number(entry.data(), r);
      key.layout.form(record, entry_value(entry.data()));
      sorter.add(entry.data());
    }
  }
  const std::uint64_t total = sorter.size();

  TreeWriter tree(key, total);
  report.start_key(key.handle.name);
  const bool check_duplicates = !key.layout.allows_duplicates();
  std::vector<unsigned char> previous(len);
  bool have_previous = false, in_run = false;
  std::uint32_t run_first = 0;
  sorter.finish();
  for (const unsigned char* e = sorter.next(); e != nullptr; e = sorter.next()) {
    if (check_duplicates) {
      if (have_previous && std::memcmp(entry_value(previous.data()), entry_value(e), klen) == 0) {
        if (!in_run) run_first = entry_number(previous.data());
        report.duplicate(run_first, entry_number(e), !in_run);
        in_run = true;
      } else {
        in_run = false;
      }
      std::memcpy(previous.data(), e, len);
      have_previous = true;
    }
    tree.add(e);
  }
  if (total == 0) {
    // An empty key: the file as newly created.
    key.refresh();
    return;
  }
  tree.finish();
}

}  // namespace quillard::storage
