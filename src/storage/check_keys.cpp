// The check of a key file: its header before it is opened, its tree node by node, and its entries against the
// live records of the data file.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "storage/check.h"
#include "storage/check_internal.h"
#include "storage/entry_sort.h"
#include "storage/format.h"

namespace quillard::storage {

using internal::Bits;
using internal::FileLines;

namespace {

// The walk of one tree level by level. What is kept in memory is the expectation for each node of one
// internal level (its number, its parent and its highest value) and a bit per node; the leaves are expected
// from their parents one at a time.
class TreeWalk {
 public:
  TreeWalk(KeyFile& key, std::vector<std::string>& out, const internal::EntrySink& sink)
      : key_(key),
        h_(key.header),
        len_(key.entry_length()),
        klen_(key.layout.length),
        problem_(out, key.handle.name),
        sink_(sink) {}

  void run();

  // What a node's parent and neighbours say of it.
  struct Expect {
    std::uint32_t node = 0;
    std::uint32_t parent = 0;
    std::vector<unsigned char> high;  // empty for the root
  };

 private:
  bool header_sound();
  bool walk_level(const std::vector<Expect>& level, bool leaves, std::vector<Expect>* below);
  bool walk_leaves(const std::vector<Expect>& above, bool& any);
  bool visit(const Expect& e, std::uint32_t prev, std::uint32_t next, bool leaf, std::vector<Expect>* below);
  bool read_node(const Expect& e, Node& node);
  void check_links(const Expect& e, const Node& node, std::uint32_t prev, std::uint32_t next);
  void take_leaf_entry(const unsigned char* entry);
  void check_unused_positions(const Expect& e, const Node& node);
  void check_totals(int depth);

  KeyFile& key_;
  const KeyHeader& h_;
  const std::size_t len_;   // of an entry
  const std::size_t klen_;  // of its value
  FileLines problem_;
  const internal::EntrySink& sink_;
  Bits seen_{0};  // a bit per node, once the header names a root
  std::uint64_t entries_ = 0;
  std::uint32_t first_ = 0, last_ = 0;   // the record numbers of the first and last leaf entries
  std::vector<unsigned char> previous_;  // the last leaf entry, for the order
  std::string order_problem_;            // said after the header's figures
  std::uint32_t last_leaf_ = 0;
};

// The entries of the nodes of the level above the leaves, one at a time: each an expectation for a leaf.
// The nodes are read again one by one as their entries are needed.
class LeafCursor {
 public:
  LeafCursor(KeyFile& key, const std::vector<TreeWalk::Expect>& above) : key_(key), above_(above) {
    in_node_ = read(0);
  }

  // The next leaf expected; false after the last.
  bool next(TreeWalk::Expect& e) {
    while (pos_ >= in_node_) {
      if (++parent_ >= above_.size()) return false;
      in_node_ = read(parent_);
      pos_ = 0;
    }
    const std::size_t len = key_.entry_length();
    const unsigned char* p = node_.entry(pos_++, len);
    e = {entry_number(p), above_[parent_].node, std::vector<unsigned char>(entry_value(p), p + len)};
    return true;
  }

 private:
  std::size_t read(std::size_t i) {
    key_.handle.read(node_.bytes.data(), kNodeSize, static_cast<std::int64_t>(above_[i].node) * kNodeSize);
    return std::min<std::size_t>(node_.count(), key_.layout.max_entries());
  }

  KeyFile& key_;
  const std::vector<TreeWalk::Expect>& above_;
  Node node_;
  std::size_t parent_ = 0, pos_ = 0, in_node_ = 0;
};

void TreeWalk::run() {
  if (!header_sound()) return;
  seen_ = Bits(static_cast<std::uint64_t>(h_.nodes) + 1);
  std::vector<Expect> level{{h_.root, 0, {}}};
  int depth = 0;
  while (!level.empty()) {
    ++depth;
    if (depth >= h_.depth) {
      if (!walk_level(level, true, nullptr)) return;
      break;
    }
    if (depth + 1 < h_.depth) {
      std::vector<Expect> below;
      if (!walk_level(level, false, &below)) return;
      level = std::move(below);
      continue;
    }
    // The level above the leaves: the leaves are expected from its nodes one at a time.
    if (!walk_level(level, false, nullptr)) return;
    bool any = false;
    if (!walk_leaves(level, any)) return;
    if (any) ++depth;
    break;
  }
  check_totals(depth);
}

// The figures of the header that the walk relies on; false when there is no root to start from.
bool TreeWalk::header_sound() {
  if (h_.entry_length != len_) problem_("entry length " + std::to_string(h_.entry_length));
  if (h_.max_entries != key_.layout.max_entries())
    problem_("entries per node " + std::to_string(h_.max_entries));
  if (h_.root == 0 || h_.root > h_.nodes) {
    problem_("root " + std::to_string(h_.root) + " beyond " + std::to_string(h_.nodes) + " nodes");
    return false;
  }
  return true;
}

// The nodes of one level, each with its neighbours on the level; the expectations for the level below go to
// `below` when it is given. False ends the walk.
bool TreeWalk::walk_level(const std::vector<Expect>& level, bool leaves, std::vector<Expect>* below) {
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < level.size(); ++i) {
    std::uint32_t next = i + 1 < level.size() ? level[i + 1].node : 0;
    if (!visit(level[i], prev, next, leaves, below)) return false;
    prev = level[i].node;
  }
  return true;
}

// The leaf level, expected from the nodes above it, the next leaf looked up ahead. `any`: there was a leaf.
bool TreeWalk::walk_leaves(const std::vector<Expect>& above, bool& any) {
  LeafCursor cursor(key_, above);
  Expect current, ahead;
  bool have = cursor.next(current);
  any = have;
  std::uint32_t prev = 0;
  while (have) {
    bool more = cursor.next(ahead);
    if (!visit(current, prev, more ? ahead.node : 0, true, nullptr)) return false;
    prev = current.node;
    current = std::move(ahead);
    have = more;
  }
  return true;
}

// Checks one node against what its parent and its neighbours say; false ends the walk. The entries of a leaf
// go to the sink, those of an internal node to `below` (when it is given).
bool TreeWalk::visit(const Expect& e, std::uint32_t prev, std::uint32_t next, bool leaf,
                     std::vector<Expect>* below) {
  Node node;
  if (!read_node(e, node)) return false;
  check_links(e, node, prev, next);
  for (std::size_t j = 0; j < node.count(); ++j) {
    const unsigned char* p = node.entry(j, len_);
    if (leaf) {
      take_leaf_entry(p);
    } else if (below != nullptr) {
      below->push_back({entry_number(p), e.node, std::vector<unsigned char>(entry_value(p), p + len_)});
    }
  }
  check_unused_positions(e, node);
  if (leaf) last_leaf_ = e.node;
  return true;
}

// The node read, once, within the file and holding no more entries than a node takes.
bool TreeWalk::read_node(const Expect& e, Node& node) {
  const std::string at = "node " + std::to_string(e.node);
  if (e.node == 0 || e.node > h_.nodes) {
    problem_(at + " beyond " + std::to_string(h_.nodes) + " nodes");
    return false;
  }
  if (seen_.set(e.node)) {
    problem_(at + " reached twice");
    return false;
  }
  if (key_.handle.read(node.bytes.data(), kNodeSize, static_cast<std::int64_t>(e.node) * kNodeSize) !=
      kNodeSize) {
    problem_(at + " cannot be read");
    return false;
  }
  if (node.count() > key_.layout.max_entries()) {
    problem_(at + " holds " + std::to_string(node.count()) + " entries, more than a node takes");
    return false;
  }
  return true;
}

// Its count, parent, neighbours and highest value.
void TreeWalk::check_links(const Expect& e, const Node& node, std::uint32_t prev, std::uint32_t next) {
  const std::string at = "node " + std::to_string(e.node);
  const std::size_t count = node.count();
  if (count == 0 && !(e.node == h_.root && h_.entries == 0)) problem_(at + " is empty");
  if (node.parent() != e.parent) {
    problem_(at + ": parent " + std::to_string(node.parent()) + ", expected " + std::to_string(e.parent));
  }
  if (node.prev() != prev) {
    problem_(at + ": previous " + std::to_string(node.prev()) + ", expected " + std::to_string(prev));
  }
  if (node.next() != next) {
    problem_(at + ": next " + std::to_string(node.next()) + ", expected " + std::to_string(next));
  }
  if (count > 0 && !e.high.empty() &&
      std::memcmp(entry_value(node.entry(count - 1, len_)), e.high.data(), klen_) != 0) {
    problem_(at + ": highest value differs from its entry in node " + std::to_string(e.parent));
  }
}

// A leaf entry in chain order: counted, its order against the one before, and given to the sink.
void TreeWalk::take_leaf_entry(const unsigned char* p) {
  std::uint32_t record = entry_number(p);
  ++entries_;
  if (entries_ == 1) first_ = record;
  last_ = record;
  if (!previous_.empty() && order_problem_.empty()) {
    int c = std::memcmp(entry_value(previous_.data()), entry_value(p), klen_);
    if (c > 0 || (c == 0 && entry_number(previous_.data()) >= record)) {
      order_problem_ =
          "entry " + std::to_string(entries_) + " (record " + std::to_string(record) + ") is out of order";
    }
  }
  previous_.assign(p, p + len_);
  sink_(record, entry_value(p));
}

// The positions after the count hold zero bytes.
void TreeWalk::check_unused_positions(const Expect& e, const Node& node) {
  for (std::size_t j = node.count(); j < key_.layout.max_entries(); ++j) {
    const unsigned char* p = node.entry(j, len_);
    if (std::any_of(p, p + len_, [](unsigned char c) { return c != 0; })) {
      problem_("node " + std::to_string(e.node) + ": position " + std::to_string(j) +
               " beyond the count is not zero");
      break;
    }
  }
}

// The header's figures against what the walk found.
void TreeWalk::check_totals(int depth) {
  if (depth != h_.depth)
    problem_("depth " + std::to_string(h_.depth) + ", tree has " + std::to_string(depth));
  if (entries_ != h_.entries) {
    problem_("header counts " + std::to_string(h_.entries) + " entries, leaves hold " +
             std::to_string(entries_));
  }
  if (last_leaf_ != h_.last_leaf) {
    problem_("last leaf " + std::to_string(h_.last_leaf) + ", expected " + std::to_string(last_leaf_));
  }
  if (h_.first_record != first_) {
    problem_("first record " + std::to_string(h_.first_record) + ", expected " + std::to_string(first_));
  }
  if (h_.last_record != last_) {
    problem_("last record " + std::to_string(h_.last_record) + ", expected " + std::to_string(last_));
  }
  if (!order_problem_.empty()) problem_(order_problem_);
}

// The name of a work file for sorting the entries of one key while checking: in the temporary folder, so that
// a check needs no right to write in the data folder, and apart from every other check running at the time.
std::string check_work_name(const KeyFile& key) {
  static std::atomic<unsigned> serial{0};
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return (dir / ("quillard-check-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" +
                 internal::base_name(key.handle.name)))
      .string();
}

// The entries a key should hold, formed from the live records of the area and sorted as a rebuild sorts
// them.
void expected_entries(KeyFile& key, internal::SlotArea& area, EntrySorter& expected) {
  std::vector<unsigned char> entry(key.entry_length());
  area.each([&](std::uint32_t r, const unsigned char* b) {
    if (layout::decode<SlotHeader>(b).status & slot::kDeleted) return;
    const unsigned char* record = b + kSlotHeaderSize;
    if (!key.layout.indexes_blanks() && key.layout.blank(record)) return;
    set_entry_number(entry.data(), r);
    key.layout.form(record, entry_value(entry.data()));
    expected.add(entry.data());
  });
  expected.finish();
}

// The leaf entries met by the walk, compared one by one with the expected ones: the first place where they
// differ is said.
class EntryComparison {
 public:
  EntryComparison(KeyFile& key, EntrySorter& expected) : key_(key), expected_(expected) {}

  void leaf(std::uint32_t record, const unsigned char* value) {
    if (differ_) return;
    ++position_;
    const unsigned char* want = expected_.next();
    if (want == nullptr || entry_number(want) != record ||
        std::memcmp(entry_value(want), value, key_.layout.length) != 0) {
      differ_ = true;
      what_ = want != nullptr ? "record " + std::to_string(entry_number(want)) : "the end";
    }
  }

  // After the walk: fewer leaf entries than records is a difference too.
  void finish(std::vector<std::string>& out) {
    if (!differ_) {
      if (const unsigned char* want = expected_.next(); want != nullptr) {
        ++position_;
        differ_ = true;
        what_ = "record " + std::to_string(entry_number(want));
      }
    }
    if (differ_) {
      FileLines(out, key_.handle.name)("entries differ from the records at position " +
                                       std::to_string(position_) + " (expected " + what_ + ")");
    }
  }

 private:
  KeyFile& key_;
  EntrySorter& expected_;
  std::uint64_t position_ = 0;
  bool differ_ = false;
  std::string what_;
};

// The figures of a key file's header against the declaration's empty header; false when the entries cannot
// be read as the declaration forms them.
bool key_figures_sound(const KeyHeader& h, const KeyHeader& want, const FileLines& problem) {
  bool sound = true;
  if (h.entry_length != want.entry_length) {
    problem("entry length " + std::to_string(h.entry_length) + ", declared " +
            std::to_string(want.entry_length));
    sound = false;
  }
  if (h.attributes != want.attributes) {
    problem("attributes " + internal::hex(h.attributes) + ", declared " + internal::hex(want.attributes));
    if ((h.attributes & key_attr::kCompared) != (want.attributes & key_attr::kCompared)) sound = false;
  }
  if (h.components != want.components) {
    problem(std::to_string(h.components) + " components, declared " + std::to_string(want.components));
  }
  if (h.zero != 0) problem("header offset 24 holds " + std::to_string(h.zero) + ", not 0");
  return sound;
}

// The header block after the header's bytes holds zero bytes, and the file as many nodes as the header
// counts.
void check_key_file_extent(platform::FileSystem& fs, int fd, const KeyHeader& h, const FileLines& problem) {
  std::array<unsigned char, kNodeSize - kKeyHeaderUsed> rest{};
  long got = fs.pread(fd, rest.data(), rest.size(), kKeyHeaderUsed);
  if (got > 0 && std::any_of(rest.begin(), rest.begin() + got, [](unsigned char c) { return c != 0; })) {
    problem("the header block holds bytes other than zero after its " + std::to_string(kKeyHeaderUsed) +
            " bytes");
  }
  std::int64_t size = fs.size(fd);
  const std::int64_t used = (static_cast<std::int64_t>(h.nodes) + 1) * static_cast<std::int64_t>(kNodeSize);
  if (size >= 0 && size < used) {
    problem("header counts " + std::to_string(h.nodes) + " nodes, the file holds " +
            std::to_string(size / static_cast<std::int64_t>(kNodeSize) - 1));
  } else if (size > used) {
    problem(std::to_string(size - used) + " bytes after the last node");
  }
}

// The root node is in the file, and holds no more entries than a node takes.
bool key_root_sound(platform::FileSystem& fs, int fd, const KeyHeader& h, const KeyLayout& layout,
                    const FileLines& problem) {
  if (h.root == 0 || h.root > h.nodes) {
    problem("root " + std::to_string(h.root) + " beyond " + std::to_string(h.nodes) + " nodes");
    return false;
  }
  Node root;
  long n = fs.pread(fd, root.bytes.data(), kNodeSize, static_cast<std::int64_t>(h.root) * kNodeSize);
  if (n != static_cast<long>(kNodeSize)) {
    problem("root node " + std::to_string(h.root) + " cannot be read");
    return false;
  }
  if (root.count() > layout.max_entries()) {
    problem("root node " + std::to_string(h.root) + " holds " + std::to_string(root.count()) +
            " entries, more than a node takes");
    return false;
  }
  return true;
}

}  // namespace

namespace internal {

void walk_tree(KeyFile& key, std::vector<std::string>& out, const EntrySink& sink) {
  TreeWalk(key, out, sink).run();
}

void check_key(File& file, KeyFile& key, SlotArea& area, std::vector<std::string>& out) {
  FileState& st = file.state;
  EntrySorter expected(st.data.handle.fs != nullptr ? *st.data.handle.fs : file.storage().fs(),
                       check_work_name(key), key.entry_length(), file.storage().sort_area());
  expected_entries(key, area, expected);
  EntryComparison comparison(key, expected);
  walk_tree(key, out,
            [&](std::uint32_t record, const unsigned char* value) { comparison.leaf(record, value); });
  comparison.finish(out);
}

bool key_header_sound(KeyFile& key, std::vector<std::string>& out) {
  const FileLines problem(out, key.handle.name);
  platform::FileSystem& fs = *key.handle.fs;
  unsigned char b[kKeyHeaderUsed] = {};
  long n = fs.pread(key.handle.fd, b, sizeof b, 0);
  if (n < 0) {
    problem("cannot be read: " + os_text(static_cast<int>(-n)));
    return false;
  }
  if (n != static_cast<long>(sizeof b)) {
    problem("holds " + std::to_string(n) + " bytes, fewer than a key file header");
    return false;
  }
  const KeyHeader h = KeyHeader::decode(b);
  bool sound = key_figures_sound(h, KeyHeader::empty(key.layout), problem);
  check_key_file_extent(fs, key.handle.fd, h, problem);
  if (!key_root_sound(fs, key.handle.fd, h, key.layout, problem)) return false;
  return sound;
}

}  // namespace internal

std::vector<std::string> check_tree(KeyFile& key) {
  std::vector<std::string> out;
  internal::walk_tree(key, out, [](std::uint32_t, const unsigned char*) {});
  return out;
}

}  // namespace quillard::storage
