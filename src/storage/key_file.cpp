#include "storage/key_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/error_codes.h"
#include "storage/layout.h"

namespace quillard::storage {

void KeyHeader::encode(unsigned char* out) const {
  std::memset(out, 0, kKeyHeaderUsed);
  layout::encode(*this, out);
}

KeyHeader KeyHeader::decode(const unsigned char* in) {
  return layout::decode<KeyHeader>(in);
}

KeyHeader KeyHeader::empty(const KeyLayout& key) {
  KeyHeader h;
  h.attributes = key.attributes;
  h.max_entries = key.max_entries();
  h.components = static_cast<std::uint8_t>(key.components.size());
  h.entry_length = key.entry_length();
  return h;
}

std::string key_extension(std::size_t k, bool index) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string ext(1, index ? 'I' : 'K');
  ext += kDigits[(k / 36) % 36];
  ext += kDigits[k % 36];
  return ext;
}

// ---- file level ----

void KeyFile::create() {
  header = KeyHeader::empty(layout);
  std::array<unsigned char, 2 * kNodeSize> blocks{};
  header.encode(blocks.data());
  handle.write(blocks.data(), blocks.size(), 0);
  root_ = Node{};
  cache().drop_key(cache_key_);
  header_dirty = false;
}

int KeyFile::open_check() {
  std::array<unsigned char, kKeyHeaderUsed> b{};
  if (handle.read(b.data(), b.size(), 0) != b.size()) return platform::kInvalidKeyFile;
  header = KeyHeader::decode(b.data());
  if (header.entry_length != layout.entry_length()) return platform::kDataFileMismatch;
  if ((header.attributes & key_attr::kCompared) != (layout.attributes & key_attr::kCompared)) {
    halt(platform::kInvalidKeyDeclaration, handle.name);
  }
  refresh();
  return 0;
}

void KeyFile::refresh() {
  std::array<unsigned char, kKeyHeaderUsed> b{};
  if (handle.read(b.data(), b.size(), 0) != b.size()) corrupt();
  header = KeyHeader::decode(b.data());
  if (header.root == 0 || header.root > header.nodes) corrupt();
  if (handle.read(root_.bytes.data(), kNodeSize, static_cast<std::int64_t>(header.root) * kNodeSize) !=
      kNodeSize) {
    corrupt();
  }
  if (root_.count() > layout.max_entries()) corrupt();
  header_dirty = false;
}

void KeyFile::write_header() {
  std::array<unsigned char, kKeyHeaderUsed> b{};
  header.encode(b.data());
  handle.write(b.data(), b.size(), 0);
  header_dirty = false;
}

void KeyFile::corrupt() const {
  halt(platform::kInvalidKeyFile, handle.name);
}

void KeyFile::entering(std::uint32_t& entered) const {
  if (++entered > header.nodes) corrupt();
  // A walk of a few leaves never asks the file's length: only one that has entered more leaves than that.
  constexpr std::uint32_t kLeavesBeforeLengthAsked = 64;
  if (entered > kLeavesBeforeLengthAsked && entered > nodes_in_file_) {
    std::int64_t blocks = handle.size() / static_cast<std::int64_t>(kNodeSize);
    nodes_in_file_ =
        blocks > 1 ? static_cast<std::uint32_t>(std::min<std::int64_t>(blocks - 1, UINT32_MAX)) : 0;
    if (entered > nodes_in_file_) corrupt();
  }
}

void KeyFile::guard(std::uint32_t& steps) const {
  // No walk visits more nodes than the file has: more means the links run in a circle.
  if (++steps > header.nodes + 1) corrupt();
}

const Node& KeyFile::node_ref(std::uint32_t n) {
  if (n == 0 || n > header.nodes) corrupt();
  if (n == header.root) return root_;
  NodeCache& nodes = cache();
  if (const Node* kept = nodes.find(cache_key_, n)) return *kept;
  Node node;
  if (handle.read(node.bytes.data(), kNodeSize, static_cast<std::int64_t>(n) * kNodeSize) != kNodeSize)
    corrupt();
  if (node.count() > layout.max_entries()) corrupt();
  return nodes.put(cache_key_, n, node);
}

void KeyFile::write_node(std::uint32_t n, const Node& node) {
  if (n == 0 || n > header.nodes) corrupt();
  handle.write(node.bytes.data(), kNodeSize, static_cast<std::int64_t>(n) * kNodeSize);
  // Kept in the cache as well when it is the root: a root can become a node like any other (a new root above
  // it), and must not then be found as it was before it became the root.
  if (n == header.root) root_ = node;
  cache().put(cache_key_, n, node);
}

// ---- entries ----

int KeyFile::compare(const unsigned char* entry, const unsigned char* value) const {
  return std::memcmp(entry_value(entry), value, layout.length);
}

std::uint32_t KeyFile::child_of(const unsigned char* entry) const {
  return entry_number(entry);
}

bool KeyFile::blank_value(const unsigned char* value) const {
  for (const KeyComponent& c : layout.components) {
    if (c.type == FieldType::kLong) {
      if (value[0] != 0x80 || value[1] != 0 || value[2] != 0 || value[3] != 0) return false;
    } else {
      for (std::uint16_t i = 0; i < c.width; ++i) {
        if (value[i] != ' ') return false;
      }
    }
    value += c.width;
  }
  return true;
}

std::uint32_t KeyFile::record_at(const KeyPlace& place) {
  const Node& node = node_ref(place.node);
  if (place.pos < 0 || place.pos >= node.count()) corrupt();
  return entry_number(node.entry(static_cast<std::size_t>(place.pos), entry_length()));
}

std::vector<unsigned char> KeyFile::value_at(const KeyPlace& place) {
  const Node& node = node_ref(place.node);
  if (place.pos < 0 || place.pos >= node.count()) corrupt();
  const unsigned char* e = node.entry(static_cast<std::size_t>(place.pos), entry_length());
  return {entry_value(e), e + entry_length()};
}

Search KeyFile::search(const unsigned char* value, std::optional<std::uint32_t> record) {
  return descend(value, false, record);
}

Search KeyFile::after_equal(const unsigned char* value) {
  return descend(value, true, std::nullopt);
}

namespace {

// The first position of a node whose entry does not lie before the place sought: the entries of a node are in
// order, so it is found by halves.
template <typename Before>
int first_not_before(const Node& node, std::size_t len, Before&& before) {
  int lo = 0, hi = node.count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (before(node.entry(static_cast<std::size_t>(mid), len))) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

Search KeyFile::descend(const unsigned char* value, bool after_equal, std::optional<std::uint32_t> record) {
  entered_forward_ = entered_backward_ = 0;
  const std::size_t len = entry_length();
  std::uint32_t steps = 0;
  if (header.entries == 0) {
    Search s;
    s.place = {header.last_leaf, 0};
    return s;
  }
  // Internal levels: the child of the first entry whose highest value is not below the value (above it, for
  // the place after equal values).
  auto child_before = [&](const unsigned char* e) {
    int c = compare(e, value);
    return after_equal ? c <= 0 : c < 0;
  };
  std::uint32_t n = header.root;
  for (int level = header.depth; level > 1;) {
    guard(steps);
    const Node& node = node_ref(n);
    int i = first_not_before(node, len, child_before);
    if (i == node.count()) {
      if (node.next() != 0) {
        n = node.next();
        continue;
      }
      KeyPlace end;
      last(end);
      Search s;
      s.place = {end.node, end.pos + 1};
      return s;
    }
    const unsigned char* e = node.entry(static_cast<std::size_t>(i), len);
    n = record && compare(e, value) == 0 ? child_for_record(node, i, value, *record, level) : child_of(e);
    --level;
  }
  return search_leaves(n, value, after_equal, record, steps);
}

// Among children whose highest value equals the value, the walk would pass over every child whose entries all
// have lower record numbers: this goes straight to the first that may hold the record number. The entries of
// equal value are in record-number order, so the children are searched by halves, each asked for its last
// record number. The entry found is the same; only the nodes read are fewer.
std::uint32_t KeyFile::child_for_record(const Node& node, int i, const unsigned char* value,
                                        std::uint32_t record, int level) {
  const std::size_t len = entry_length();
  const int count = node.count();
  std::uint32_t children[256];
  int j = i;
  while (j < count && compare(node.entry(static_cast<std::size_t>(j), len), value) == 0) {
    children[j - i] = child_of(node.entry(static_cast<std::size_t>(j), len));
    ++j;
  }
  std::uint32_t after = j < count ? child_of(node.entry(static_cast<std::size_t>(j), len)) : 0;
  int lo = i, hi = j;  // the first child in [i, j) whose last record number is not below the record
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (last_record_below(children[mid - i], level - 1) < record) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // (`node` may be gone from memory after the probes: only the numbers kept are used.)
  if (lo < j) return children[lo - i];
  if (j < count) return after;
  return children[j - 1 - i];
}

// The leaves, from node n on to the right: the first entry above the value, or equal to it (with a record
// number: equal, and of that record number or a higher one).
Search KeyFile::search_leaves(std::uint32_t n, const unsigned char* value, bool after_equal,
                              std::optional<std::uint32_t> record, std::uint32_t& steps) {
  const std::size_t len = entry_length();
  auto entry_before = [&](const unsigned char* e) {
    int c = compare(e, value);
    if (c != 0) return c < 0;
    return after_equal || (record && entry_number(e) < *record);
  };
  Search s;
  for (;;) {
    guard(steps);
    const Node& node = node_ref(n);
    int i = first_not_before(node, len, entry_before);
    if (i < node.count()) {
      const unsigned char* e = node.entry(static_cast<std::size_t>(i), len);
      std::uint32_t r = entry_number(e);
      bool equal = !after_equal && compare(e, value) == 0 && (!record || r == *record);
      s.result = equal ? SearchResult::kFound : SearchResult::kPositioned;
      s.place = {n, i};
      s.record = r;
      return s;
    }
    if (node.next() == 0) {
      s.place = {n, node.count()};
      return s;
    }
    n = node.next();
  }
}

std::uint32_t KeyFile::last_record_below(std::uint32_t n, int level) {
  std::uint32_t steps = 0;
  for (;;) {
    guard(steps);
    const Node& node = node_ref(n);
    if (node.count() == 0) corrupt();
    const unsigned char* last = node.entry(node.count() - 1u, entry_length());
    if (level <= 1) return entry_number(last);
    n = child_of(last);
    --level;
  }
}

bool KeyFile::first(KeyPlace& place) {
  entered_forward_ = entered_backward_ = 0;
  if (header.entries == 0) return false;
  std::uint32_t n = header.root;
  std::uint32_t steps = 0;
  for (int level = header.depth; level > 1; --level) {
    guard(steps);
    Node node = read_node(n);
    if (node.count() == 0) corrupt();
    n = child_of(node.entry(0, entry_length()));
  }
  Node leaf = read_node(n);
  while (leaf.count() == 0) {
    guard(steps);
    if (leaf.next() == 0) return false;
    n = leaf.next();
    leaf = read_node(n);
  }
  place = {n, 0};
  return true;
}

bool KeyFile::last(KeyPlace& place) {
  entered_forward_ = entered_backward_ = 0;
  if (header.entries == 0) return false;
  std::uint32_t n = header.last_leaf;
  std::uint32_t steps = 0;
  Node leaf = read_node(n);
  while (leaf.count() == 0) {
    guard(steps);
    if (leaf.prev() == 0) return false;
    n = leaf.prev();
    leaf = read_node(n);
  }
  place = {n, leaf.count() - 1};
  return true;
}

bool KeyFile::next(KeyPlace& place) {
  entered_backward_ = 0;
  const Node& node = node_ref(place.node);
  if (place.pos + 1 < node.count()) {
    ++place.pos;
    return true;
  }
  std::uint32_t steps = 0;
  std::uint32_t n = node.next();
  while (n != 0) {
    guard(steps);
    entering(entered_forward_);
    const Node& right = node_ref(n);
    if (right.count() > 0) {
      place = {n, 0};
      return true;
    }
    n = right.next();
  }
  return false;
}

bool KeyFile::prev(KeyPlace& place) {
  entered_forward_ = 0;
  const Node& node = node_ref(place.node);
  if (place.pos > 0 && place.pos <= node.count()) {
    --place.pos;
    return true;
  }
  std::uint32_t steps = 0;
  std::uint32_t n = node.prev();
  while (n != 0) {
    guard(steps);
    entering(entered_backward_);
    const Node& left = node_ref(n);
    if (left.count() > 0) {
      place = {n, left.count() - 1};
      return true;
    }
    n = left.prev();
  }
  return false;
}

std::uint32_t KeyFile::entry_at(std::uint32_t n) {
  KeyPlace place;
  if (n == 0 || !first(place)) return 0;
  std::uint32_t steps = 0;
  for (std::uint32_t node = place.node; node != 0;) {
    guard(steps);
    const Node& leaf = node_ref(node);
    if (n <= leaf.count()) return entry_number(leaf.entry(n - 1, entry_length()));
    n -= leaf.count();
    node = leaf.next();
  }
  return 0;
}

std::uint32_t KeyFile::position_of(std::uint32_t record) {
  KeyPlace place;
  if (!first(place)) return 0;
  std::uint32_t steps = 0;
  std::uint32_t counted = 0;
  for (std::uint32_t node = place.node; node != 0;) {
    guard(steps);
    const Node& leaf = node_ref(node);
    for (int i = 0; i < leaf.count(); ++i) {
      ++counted;
      if (entry_number(leaf.entry(static_cast<std::size_t>(i), entry_length())) == record) return counted;
    }
    node = leaf.next();
  }
  return 0;
}

bool KeyFile::contains(const unsigned char* value) {
  return search(value).result == SearchResult::kFound;
}

// ---- insert ----

int KeyFile::index_of_child(const Node& parent, std::uint32_t child) const {
  for (int i = 0; i < parent.count(); ++i) {
    if (child_of(parent.entry(static_cast<std::size_t>(i), entry_length())) == child) return i;
  }
  corrupt();
}

void KeyFile::set_parent(std::uint32_t child, std::uint32_t parent) {
  Node node = read_node(child);
  if (node.parent() == parent) return;
  node.set_parent(parent);
  write_node(child, node);
}

// Replaces the highest value recorded for node n in its parent, and further up while the changed entry is the
// last of its node.
void KeyFile::update_high(const Node& node, std::uint32_t n) {
  std::size_t len = entry_length();
  const unsigned char* high = entry_value(node.entry(node.count() - 1u, len));
  std::vector<unsigned char> value(high, high + layout.length);
  std::uint32_t steps = 0;
  std::uint32_t p = node.parent();
  while (n != header.root) {
    guard(steps);
    Node parent = read_node(p);
    int i = index_of_child(parent, n);
    std::memcpy(entry_value(parent.entry(static_cast<std::size_t>(i), len)), value.data(), layout.length);
    write_node(p, parent);
    if (i != parent.count() - 1) break;
    n = p;
    p = parent.parent();
  }
}

// A new root above two nodes of the same level, one level higher.
void KeyFile::new_root(std::uint32_t left, const Node& left_node, std::uint32_t right,
                       const Node& right_node) {
  std::size_t len = entry_length();
  std::uint32_t r = ++header.nodes;
  Node root;
  root.set_count(2);
  set_entry_number(root.entry(0, len), left);
  std::memcpy(entry_value(root.entry(0, len)), entry_value(left_node.entry(left_node.count() - 1u, len)),
              layout.length);
  set_entry_number(root.entry(1, len), right);
  std::memcpy(entry_value(root.entry(1, len)), entry_value(right_node.entry(right_node.count() - 1u, len)),
              layout.length);
  header.root = r;
  ++header.depth;
  write_node(r, root);
  set_parent(left, r);
  set_parent(right, r);
}

// A new node after the last node of a level, holding only `entry`; its parent gets an entry for it at the
// end. Returns the new node's number.
std::uint32_t KeyFile::new_node_after(std::uint32_t old_n, Node& old_node, const unsigned char* entry,
                                      bool leaf) {
  std::size_t len = entry_length();
  std::uint32_t n = ++header.nodes;
  Node node;
  node.set_count(1);
  std::memcpy(node.entry(0, len), entry, len);
  node.set_prev(old_n);
  node.set_parent(old_node.parent());
  old_node.set_next(n);
  write_node(old_n, old_node);
  write_node(n, node);
  if (!leaf) set_parent(child_of(entry), n);
  if (old_n == header.root) {
    new_root(old_n, old_node, n, node);
    return n;
  }
  std::uint32_t p = old_node.parent();
  Node parent = read_node(p);
  std::vector<unsigned char> up(len);
  set_entry_number(up.data(), n);
  std::memcpy(entry_value(up.data()), entry_value(entry), layout.length);
  if (parent.count() < layout.max_entries()) {
    std::memcpy(parent.entry(parent.count(), len), up.data(), len);
    parent.set_count(parent.count() + 1u);
    write_node(p, parent);
    update_high(parent, p);
  } else {
    new_node_after(p, parent, up.data(), false);
  }
  return n;
}

namespace {

// Puts `entry` at position `at` of a node with room, moving the entries from there on one place right.
void place_entry(Node& into, std::size_t at, const unsigned char* entry, std::size_t len) {
  std::size_t c = into.count();
  std::memmove(into.entry(at + 1, len), into.entry(at, len), (c - at) * len);
  std::memcpy(into.entry(at, len), entry, len);
  into.set_count(c + 1);
}

}  // namespace

// Inserts `entry` at position `pos` of node n (before the entry now there), by the three rules: room in the
// node; room in the previous node; a split to the left.
void KeyFile::insert_at(std::uint32_t n, int pos, const unsigned char* entry, bool leaf) {
  Node node = read_node(n);
  std::size_t at = static_cast<std::size_t>(pos);
  if (node.count() < layout.max_entries()) {
    place_entry(node, at, entry, entry_length());
    write_node(n, node);
    if (!leaf) set_parent(child_of(entry), n);
    return;
  }
  if (node.prev() != 0 && insert_into_prev(n, node, at, entry, leaf)) return;
  split_left(n, node, at, entry, leaf);
}

// The second rule: when the previous node has room, the entry (at position 0) or the node's first entry moves
// there; false when it has none.
bool KeyFile::insert_into_prev(std::uint32_t n, Node& node, std::size_t at, const unsigned char* entry,
                               bool leaf) {
  const std::size_t len = entry_length();
  std::uint32_t prev_n = node.prev();
  Node prev = read_node(prev_n);
  if (prev.count() >= layout.max_entries()) return false;
  if (at == 0) {
    std::memcpy(prev.entry(prev.count(), len), entry, len);
    prev.set_count(prev.count() + 1u);
    write_node(prev_n, prev);
    if (!leaf) set_parent(child_of(entry), prev_n);
  } else {
    std::vector<unsigned char> moved(node.entry(0, len), node.entry(0, len) + len);
    std::memcpy(prev.entry(prev.count(), len), moved.data(), len);
    prev.set_count(prev.count() + 1u);
    std::memmove(node.entry(0, len), node.entry(1, len), (at - 1) * len);
    std::memcpy(node.entry(at - 1, len), entry, len);
    write_node(prev_n, prev);
    write_node(n, node);
    if (!leaf) {
      set_parent(child_of(moved.data()), prev_n);
      set_parent(child_of(entry), n);
    }
  }
  update_high(prev, prev_n);
  return true;
}

// The third rule: a new node to the left, between the full node n and its previous one, with the same parent;
// the new node's highest value goes up into the parent.
void KeyFile::split_left(std::uint32_t n, Node& node, std::size_t at, const unsigned char* entry, bool leaf) {
  const std::size_t len = entry_length();
  std::uint32_t prev_n = node.prev();
  std::uint32_t new_n = ++header.nodes;
  Node left;
  left.set_prev(prev_n);
  left.set_next(n);
  left.set_parent(node.parent());
  node.set_prev(new_n);
  if (prev_n != 0) {
    Node prev = read_node(prev_n);
    prev.set_next(new_n);
    write_node(prev_n, prev);
  }
  std::optional<std::uint32_t> moved_child;
  bool entry_left = share_out(left, node, at, entry, leaf, moved_child);
  write_node(new_n, left);
  write_node(n, node);
  if (!leaf) {
    if (moved_child) set_parent(*moved_child, new_n);
    set_parent(child_of(entry), entry_left ? new_n : n);
  }

  if (n == header.root) {
    new_root(new_n, left, n, node);
    return;
  }
  std::uint32_t p = node.parent();
  Node parent = read_node(p);
  int i = index_of_child(parent, n);
  std::vector<unsigned char> up(len);
  set_entry_number(up.data(), new_n);
  std::memcpy(entry_value(up.data()), entry_value(left.entry(left.count() - 1u, len)), layout.length);
  insert_at(p, i, up.data(), false);
}

// The entries of a split: a leaf gives the new left node its first half; an internal node gives it only its
// first entry (or the entry itself, at position 0), the child of a moved entry kept in `moved_child`. The
// entry goes to its place; true when that is in the left node.
bool KeyFile::share_out(Node& left, Node& node, std::size_t at, const unsigned char* entry, bool leaf,
                        std::optional<std::uint32_t>& moved_child) const {
  const std::size_t len = entry_length();
  const std::size_t count = node.count();
  if (leaf) {
    std::size_t half = layout.max_entries() / 2;
    std::memcpy(left.entry(0, len), node.entry(0, len), half * len);
    left.set_count(half);
    std::memmove(node.entry(0, len), node.entry(half, len), (count - half) * len);
    std::memset(node.entry(count - half, len), 0, half * len);
    node.set_count(count - half);
    bool entry_left = at <= half;
    if (entry_left) {
      place_entry(left, at, entry, len);
    } else {
      place_entry(node, at - half, entry, len);
    }
    return entry_left;
  }
  if (at == 0) {
    std::memcpy(left.entry(0, len), entry, len);
    left.set_count(1);
    return true;
  }
  std::memcpy(left.entry(0, len), node.entry(0, len), len);
  left.set_count(1);
  moved_child = child_of(node.entry(0, len));
  std::memmove(node.entry(0, len), node.entry(1, len), (count - 1) * len);
  std::memset(node.entry(count - 1, len), 0, len);
  node.set_count(count - 1);
  place_entry(node, at - 1, entry, len);
  return false;
}

void KeyFile::insert(std::uint32_t record, const unsigned char* value, bool highest) {
  if (!layout.indexes_blanks() && blank_value(value)) return;
  std::size_t len = entry_length();
  std::vector<unsigned char> entry(len);
  set_entry_number(entry.data(), record);
  std::memcpy(entry_value(entry.data()), value, layout.length);

  bool was_empty = header.entries == 0;
  Search s = highest ? after_equal(value) : search(value, record);
  ++header.entries;
  if (s.result == SearchResult::kPastEnd) {
    // Append at the end, after the last entry of the last leaf.
    std::uint32_t n = header.last_leaf;
    Node leaf = read_node(n);
    if (leaf.count() < layout.max_entries()) {
      std::memcpy(leaf.entry(leaf.count(), len), entry.data(), len);
      leaf.set_count(leaf.count() + 1u);
      write_node(n, leaf);
      update_high(leaf, n);
    } else {
      header.last_leaf = new_node_after(n, leaf, entry.data(), true);
    }
    header.last_record = record;
    if (was_empty) header.first_record = record;
  } else {
    bool first_place = false;
    if (s.place.pos == 0) first_place = read_node(s.place.node).prev() == 0;
    insert_at(s.place.node, s.place.pos, entry.data(), true);
    if (first_place) header.first_record = record;
  }
  if (write_through) {
    write_header();
  } else {
    header_dirty = true;
  }
}

// ---- delete ----

// Removes the entry at `pos` of node n; a node left empty is unlinked and abandoned, and its entry removed
// from its parent in the same way.
void KeyFile::remove_at(std::uint32_t n, Node& node, int pos) {
  std::size_t len = entry_length();
  std::size_t count = node.count();
  std::size_t at = static_cast<std::size_t>(pos);
  if (count > 1) {
    std::memmove(node.entry(at, len), node.entry(at + 1, len), (count - at - 1) * len);
    std::memset(node.entry(count - 1, len), 0, len);
    node.set_count(count - 1);
    write_node(n, node);
    if (at == count - 1) update_high(node, n);
    return;
  }
  if (n == header.root) {
    // The tree is empty: the root becomes an empty leaf.
    node = Node{};
    write_node(n, node);
    header.depth = 1;
    header.last_leaf = n;
    header.first_record = header.last_record = 0;
    return;
  }
  if (node.prev() != 0) {
    Node left = read_node(node.prev());
    left.set_next(node.next());
    write_node(node.prev(), left);
  }
  if (node.next() != 0) {
    Node right = read_node(node.next());
    right.set_prev(node.prev());
    write_node(node.next(), right);
  }
  std::uint32_t p = node.parent();
  node = Node{};
  write_node(n, node);
  Node parent = read_node(p);
  remove_at(p, parent, index_of_child(parent, n));
}

void KeyFile::remove(std::uint32_t record, const unsigned char* value) {
  if (!layout.indexes_blanks() && blank_value(value)) return;
  Search s = search(value, record);
  if (s.result != SearchResult::kFound) halt(platform::kKeyFileMustBeRebuilt, handle.name);
  --header.entries;

  std::uint32_t n = s.place.node;
  Node leaf = read_node(n);
  int pos = s.place.pos;
  bool is_last = n == header.last_leaf && pos == leaf.count() - 1;
  bool is_first = leaf.prev() == 0 && pos == 0;
  if (is_last || is_first) {
    KeyPlace before = s.place;
    KeyPlace after = s.place;
    if (is_last) header.last_record = prev(before) ? record_at(before) : 0;
    if (is_first) header.first_record = next(after) ? record_at(after) : 0;
  }
  if (n == header.last_leaf && leaf.count() == 1 && leaf.prev() != 0) header.last_leaf = leaf.prev();
  remove_at(n, leaf, pos);

  // A root left with a single child gives way to it.
  while (header.depth >= 2 && root_.count() == 1) {
    std::uint32_t old_root = header.root;
    std::uint32_t child = child_of(root_.entry(0, entry_length()));
    Node c = read_node(child);
    c.set_next(0);
    c.set_prev(0);
    c.set_parent(0);
    header.root = child;
    --header.depth;
    write_node(child, c);
    write_node(old_root, Node{});
  }
  if (write_through) {
    write_header();
  } else {
    header_dirty = true;
  }
}

void KeyFile::replace(std::uint32_t record, const unsigned char* old_value, const unsigned char* new_value) {
  struct Deferred {
    KeyFile& key;
    const bool through = key.write_through;
    ~Deferred() { key.write_through = through; }
  } deferred{*this};
  write_through = false;
  remove(record, old_value);
  insert(record, new_value);
  write_through = deferred.through;
  if (write_through) flush();
}

}  // namespace quillard::storage
