#include "storage/check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "storage/bytes.h"
#include "storage/entry_sort.h"
#include "storage/internal.h"

namespace quillard::storage {

namespace {

std::string base_name(const std::string& full) {
  std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

// A set of numbers from 0 to n - 1, one bit each.
class Bits {
 public:
  explicit Bits(std::uint64_t n) : words_((n + 63) / 64, 0) {}
  bool test(std::uint64_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
  // Sets the bit; returns whether it was set before.
  bool set(std::uint64_t i) {
    bool was = test(i);
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
    return was;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// Receives the leaf entries of a tree walk in chain order.
using EntrySink = std::function<void(std::uint32_t record, const unsigned char* value)>;

// Walks the tree level by level, handing every leaf entry to `sink` in chain order. What is kept in memory is
// the expectation for each node of one internal level (its number, its parent and its highest value) and a bit
// per node; the leaves are expected from their parents one at a time.
void walk_tree(KeyFile& key, std::vector<std::string>& out, const EntrySink& sink) {
  const std::string name = base_name(key.handle.name);
  auto problem = [&](const std::string& text) { out.push_back(name + ": " + text); };
  const KeyHeader& h = key.header;
  const std::size_t len = key.entry_length();
  const std::size_t klen = key.layout.length;
  if (h.entry_length != len) problem("entry length " + std::to_string(h.entry_length));
  if (h.max_entries != key.layout.max_entries()) problem("entries per node " + std::to_string(h.max_entries));
  if (h.root == 0 || h.root > h.nodes) {
    problem("root " + std::to_string(h.root) + " beyond " + std::to_string(h.nodes) + " nodes");
    return;
  }

  struct Expect {
    std::uint32_t node;
    std::uint32_t parent;
    std::vector<unsigned char> high;  // empty for the root
  };
  Bits seen(static_cast<std::uint64_t>(h.nodes) + 1);
  std::uint64_t entries = 0;
  std::uint32_t first = 0, last = 0;
  std::vector<unsigned char> previous;  // the last leaf entry, for the order
  std::string order_problem;  // said after the header's figures
  std::uint32_t last_leaf = 0;

  // Checks one node of a level against what its parent and its neighbours say; false ends the walk. The
  // entries of an internal node are given to `child`, those of a leaf to the sink.
  auto visit = [&](const Expect& e, std::uint32_t prev, std::uint32_t next, bool leaf_level,
                   const std::function<void(const Expect&)>& child) -> bool {
    std::string at = "node " + std::to_string(e.node);
    if (e.node == 0 || e.node > h.nodes) {
      problem(at + " beyond " + std::to_string(h.nodes) + " nodes");
      return false;
    }
    if (seen.set(e.node)) {
      problem(at + " reached twice");
      return false;
    }
    Node node;
    if (key.handle.read(node.bytes.data(), kNodeSize, static_cast<std::int64_t>(e.node) * kNodeSize) !=
        kNodeSize) {
      problem(at + " cannot be read");
      return false;
    }
    std::size_t count = node.count();
    if (count > key.layout.max_entries()) {
      problem(at + " holds " + std::to_string(count) + " entries, more than a node takes");
      return false;
    }
    if (count == 0 && !(e.node == h.root && h.entries == 0)) problem(at + " is empty");
    if (node.parent() != e.parent) {
      problem(at + ": parent " + std::to_string(node.parent()) + ", expected " + std::to_string(e.parent));
    }
    if (node.prev() != prev) {
      problem(at + ": previous " + std::to_string(node.prev()) + ", expected " + std::to_string(prev));
    }
    if (node.next() != next) {
      problem(at + ": next " + std::to_string(node.next()) + ", expected " + std::to_string(next));
    }
    if (count > 0 && !e.high.empty() && std::memcmp(node.entry(count - 1, len) + 4, e.high.data(), klen) != 0) {
      problem(at + ": highest value differs from its entry in node " + std::to_string(e.parent));
    }
    for (std::size_t j = 0; j < count; ++j) {
      const unsigned char* p = node.entry(j, len);
      if (leaf_level) {
        std::uint32_t record = get32(p);
        ++entries;
        if (entries == 1) first = record;
        last = record;
        if (!previous.empty() && order_problem.empty()) {
          int c = std::memcmp(previous.data() + 4, p + 4, klen);
          if (c > 0 || (c == 0 && get32(previous.data()) >= record)) {
            order_problem = "entry " + std::to_string(entries) + " (record " + std::to_string(record) +
                            ") is out of order";
          }
        }
        previous.assign(p, p + len);
        sink(record, p + 4);
      } else {
        child({get32(p), e.node, std::vector<unsigned char>(p + 4, p + len)});
      }
    }
    for (std::size_t j = count; j < key.layout.max_entries(); ++j) {
      const unsigned char* p = node.entry(j, len);
      if (std::any_of(p, p + len, [](unsigned char c) { return c != 0; })) {
        problem(at + ": position " + std::to_string(j) + " beyond the count is not zero");
        break;
      }
    }
    if (leaf_level) last_leaf = e.node;
    return true;
  };

  std::vector<Expect> level{{h.root, 0, {}}};
  int depth = 0;
  while (!level.empty()) {
    ++depth;
    const bool leaf_level = depth >= h.depth;
    const bool above_leaves = !leaf_level && depth + 1 >= h.depth;
    std::vector<Expect> below;
    auto keep = [&](const Expect& c) {
      if (!above_leaves) below.push_back(c);
    };
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < level.size(); ++i) {
      std::uint32_t next = i + 1 < level.size() ? level[i + 1].node : 0;
      if (!visit(level[i], prev, next, leaf_level, keep)) return;
      prev = level[i].node;
    }
    if (leaf_level) break;
    if (!above_leaves) {
      level = std::move(below);
      continue;
    }
    // The leaf level, expected from the nodes above it one at a time, the next leaf looked up ahead.
    std::size_t parent = 0, pos = 0;
    Node above;
    auto read_above = [&](std::size_t i) -> std::size_t {
      key.handle.read(above.bytes.data(), kNodeSize, static_cast<std::int64_t>(level[i].node) * kNodeSize);
      return std::min<std::size_t>(above.count(), key.layout.max_entries());
    };
    std::size_t in_above = read_above(0);
    auto take = [&](Expect& e) -> bool {
      while (pos >= in_above) {
        if (++parent >= level.size()) return false;
        in_above = read_above(parent);
        pos = 0;
      }
      const unsigned char* p = above.entry(pos++, len);
      e = {get32(p), level[parent].node, std::vector<unsigned char>(p + 4, p + len)};
      return true;
    };
    Expect current, ahead;
    bool have = take(current);
    if (have) ++depth;
    std::uint32_t prev_leaf = 0;
    while (have) {
      bool more = take(ahead);
      if (!visit(current, prev_leaf, more ? ahead.node : 0, true, keep)) return;
      prev_leaf = current.node;
      current = std::move(ahead);
      have = more;
    }
    break;
  }
  if (depth != h.depth) problem("depth " + std::to_string(h.depth) + ", tree has " + std::to_string(depth));
  if (entries != h.entries) {
    problem("header counts " + std::to_string(h.entries) + " entries, leaves hold " + std::to_string(entries));
  }
  if (last_leaf != h.last_leaf) {
    problem("last leaf " + std::to_string(h.last_leaf) + ", expected " + std::to_string(last_leaf));
  }
  if (h.first_record != first) {
    problem("first record " + std::to_string(h.first_record) + ", expected " + std::to_string(first));
  }
  if (h.last_record != last) {
    problem("last record " + std::to_string(h.last_record) + ", expected " + std::to_string(last));
  }
  if (!order_problem.empty()) problem(order_problem);
}

// The name of a work file for sorting the entries of one key while checking: in the temporary folder, so that
// a check needs no right to write in the data folder, and apart from every other check running at the time.
std::string check_work_name(const KeyFile& key) {
  static std::atomic<unsigned> serial{0};
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return (dir / ("quillard-check-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" +
                 base_name(key.handle.name)))
      .string();
}

}  // namespace

std::vector<std::string> check_tree(KeyFile& key) {
  std::vector<std::string> out;
  walk_tree(key, out, [](std::uint32_t, const unsigned char*) {});
  return out;
}

std::vector<std::string> check_file(File& file) {
  std::vector<std::string> out;
  FileState& st = file.state;
  if (st.open == OpenState::kClosed) {
    out.push_back(std::string(file.decl().name) + ": not open");
    return out;
  }
  internal::HeaderLock lock(file);
  internal::refresh(file, lock);
  const std::string name = base_name(st.full_name);
  auto problem = [&](const std::string& text) { out.push_back(name + ": " + text); };
  const FileDecl& decl = file.decl();
  const DataHeader& h = st.data.header;

  if (h.record_length != decl.record_length()) problem("record length " + std::to_string(h.record_length));
  if (h.keys != decl.keys.size()) problem("number of keys " + std::to_string(h.keys));
  if (h.area_offset != record_area_offset(decl))
    problem("record area offset " + std::to_string(h.area_offset));
  if (h.deleted > h.slots) problem("more deleted slots than slots");

  // The record area, slot by slot, read in pieces of about a megabyte; what is kept of it is a bit per slot.
  std::int64_t size = st.data.handle.size();
  std::int64_t needed = static_cast<std::int64_t>(h.area_offset) +
                        static_cast<std::int64_t>(h.slots) * static_cast<std::int64_t>(h.record_length);
  std::uint32_t slots = h.slots;
  if (size < needed) {
    problem("record area truncated: " + std::to_string(size) + " bytes, " + std::to_string(needed) +
            " needed");
    slots = size <= h.area_offset ? 0 : static_cast<std::uint32_t>((size - h.area_offset) / h.record_length);
  }
  const std::uint32_t per_chunk =
      std::max<std::uint32_t>(1, (1u << 20) / std::max<std::uint16_t>(1, h.record_length));
  std::vector<unsigned char> area;
  // Calls `each(record, slot bytes)` for every slot of the record area in order.
  auto each_slot = [&](const std::function<void(std::uint32_t, const unsigned char*)>& each) {
    for (std::uint32_t r = 1; r <= slots;) {
      std::uint32_t n = std::min(per_chunk, slots - r + 1);
      area.assign(static_cast<std::size_t>(n) * h.record_length, 0);
      st.data.handle.read(area.data(), area.size(), st.data.slot_offset(r));
      for (std::uint32_t i = 0; i < n; ++i, ++r)
        each(r, area.data() + static_cast<std::size_t>(i) * h.record_length);
    }
  };
  Bits dead(static_cast<std::uint64_t>(slots) + 1);
  std::uint32_t deleted = 0, highest = 0, lowest = 0;
  each_slot([&](std::uint32_t r, const unsigned char* b) {
    constexpr unsigned kKnown = slot::kAdded | slot::kChanged | slot::kDeleted | slot::kHeld;
    if ((b[0] & ~kKnown) != 0 || !(b[0] & slot::kAdded)) {
      problem("slot " + std::to_string(r) + " has status byte " + std::to_string(b[0]));
    }
    if (b[0] & slot::kDeleted) {
      dead.set(r);
      ++deleted;
      return;
    }
    if (lowest == 0) lowest = r;
    highest = r;
  });
  if (slots == h.slots) {
    if (deleted != h.deleted)
      problem("header counts " + std::to_string(h.deleted) + " deleted slots, found " +
              std::to_string(deleted));
    if (highest != h.highest)
      problem("highest live record " + std::to_string(h.highest) + ", expected " + std::to_string(highest));
    if (lowest != h.lowest)
      problem("lowest live record " + std::to_string(h.lowest) + ", expected " + std::to_string(lowest));
  }
  {
    // The free chain, followed through the slots' links in the file.
    Bits chain(static_cast<std::uint64_t>(slots) + 1);
    std::uint32_t in_chain = 0;
    for (std::uint32_t r = h.free_head; r != 0;) {
      if (r > slots) {
        problem("free chain names slot " + std::to_string(r) + " beyond the last slot");
        break;
      }
      if (!dead.test(r)) {
        problem("free chain names live slot " + std::to_string(r));
        break;
      }
      if (chain.set(r)) {
        problem("free chain runs in a circle at slot " + std::to_string(r));
        break;
      }
      ++in_chain;
      unsigned char b[kSlotHeaderSize] = {};
      st.data.handle.read(b, sizeof b, st.data.slot_offset(r));
      r = get32(b + 1);
    }
    if (in_chain != deleted && slots == h.slots) {
      problem("free chain holds " + std::to_string(in_chain) + " of " + std::to_string(deleted) +
              " deleted slots");
    }
  }

  // Every key: its tree, and its entries against the live records, which are sorted as a rebuild sorts
  // them and compared as the leaves go by.
  for (KeyFile& key : st.keys) {
    if (!key.handle.is_open()) continue;
    const std::size_t len = key.entry_length();
    EntrySorter expected(st.data.handle.fs != nullptr ? *st.data.handle.fs : file.storage().fs(),
                         check_work_name(key), len, file.storage().sort_area());
    std::vector<unsigned char> entry(len);
    each_slot([&](std::uint32_t r, const unsigned char* b) {
      if (b[0] & slot::kDeleted) return;
      const unsigned char* record = b + kSlotHeaderSize;
      if (!key.layout.indexes_blanks() && key.layout.blank(record)) return;
      put32(entry.data(), r);
      key.layout.form(record, entry.data() + 4);
      expected.add(entry.data());
    });
    expected.finish();
    std::uint64_t position = 0;
    bool differ = false;
    std::string what;
    auto compare = [&](const unsigned char* want, std::uint32_t record, const unsigned char* value) {
      if (want == nullptr || get32(want) != record ||
          std::memcmp(want + 4, value, key.layout.length) != 0) {
        differ = true;
        what = want != nullptr ? "record " + std::to_string(get32(want)) : "the end";
      }
    };
    walk_tree(key, out, [&](std::uint32_t record, const unsigned char* value) {
      if (differ) return;
      ++position;
      compare(expected.next(), record, value);
    });
    if (!differ) {
      // Fewer leaf entries than records.
      if (const unsigned char* want = expected.next(); want != nullptr) {
        ++position;
        differ = true;
        what = "record " + std::to_string(get32(want));
      }
    }
    if (differ) {
      out.push_back(base_name(key.handle.name) + ": entries differ from the records at position " +
                    std::to_string(position) + " (expected " + what + ")");
    }
  }

  // The memo chains and the free chain of blocks: a bit per block for the blocks some chain has used, and
  // the blocks of the chain being followed.
  if (st.memo.handle.is_open()) {
    const std::string memo_name = base_name(st.memo.handle.name);
    auto memo_problem = [&](const std::string& text) { out.push_back(memo_name + ": " + text); };
    std::uint32_t blocks = st.memo.block_count();
    Bits used(static_cast<std::uint64_t>(blocks) + 1);
    std::vector<std::uint32_t> this_chain;
    auto follow = [&](std::uint32_t first, const std::string& what) {
      this_chain.clear();
      std::uint32_t steps = 0;
      for (std::uint32_t b = first; b != 0;) {
        if (b > blocks) {
          memo_problem(what + " names block " + std::to_string(b) + " beyond the end of the file");
          return;
        }
        if (used.test(b)) {
          bool twice = std::find(this_chain.begin(), this_chain.end(), b) != this_chain.end();
          memo_problem(what + " uses block " + std::to_string(b) + (twice ? " twice" : " of another chain"));
          return;
        }
        used.set(b);
        this_chain.push_back(b);
        if (++steps > blocks) return;
        unsigned char n[4] = {};
        st.data.handle.fs->pread(st.memo.handle.fd, n, 4, st.memo.block_offset(b));
        b = get32(n);
      }
    };
    each_slot([&](std::uint32_t r, const unsigned char* b) {
      std::uint32_t link = get32(b + 1);
      if (!(b[0] & slot::kDeleted) && link != 0) follow(link, "record " + std::to_string(r));
    });
    unsigned char head[kMemoHeaderSize] = {};
    if (st.data.handle.fs->pread(st.memo.handle.fd, head, sizeof head, 0) != static_cast<long>(sizeof head) ||
        get16(head) != kMemoSignature) {
      memo_problem("header is not a memo header");
    } else {
      follow(get32(head + 2), "free chain");
    }
  }
  return out;
}

// ---- a stored file, checked from outside the program ----

namespace {

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

// A text from a header as a quoted string, bytes outside printable ASCII as \xNN.
std::string shown(const unsigned char* p, std::size_t n) {
  std::string s = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
      s += static_cast<char>(p[i]);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", p[i]);
      s += b;
    }
  }
  return s + "\"";
}

template <std::size_t N>
std::string shown(const std::array<char, N>& a) {
  return shown(reinterpret_cast<const unsigned char*>(a.data()), N);
}

std::string os_text(int err) {
  int dos = platform::dos_error_from_errno(err);
  return std::string(platform::error_text(dos)) + " (" + std::to_string(dos) + ")";
}

// Compares the field, key and picture descriptors with the declaration's; false when the key declarations
// differ in what opening the file compares, or the descriptors cannot be followed.
bool check_descriptors(const unsigned char* have, const std::vector<unsigned char>& want,
                       const FileDecl& decl, const std::function<void(const std::string&)>& problem) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < decl.fields.size(); ++i, at += 27) {
    const unsigned char* h = have + at;
    const unsigned char* w = want.data() + at;
    if (std::memcmp(h, w, 27) == 0) continue;
    std::string field = "field " + std::to_string(i + 1) + " (" + std::string(decl.fields[i].name) + "): ";
    auto number = [&](const char* what, std::uint32_t a, std::uint32_t b) {
      if (a != b) problem(field + what + " " + std::to_string(a) + ", declared " + std::to_string(b));
    };
    number("type", h[0], w[0]);
    if (std::memcmp(h + 1, w + 1, 16) != 0) problem(field + "name " + shown(h + 1, 16));
    number("position", get16(h + 17), get16(w + 17));
    number("width", get16(h + 19), get16(w + 19));
    number("digits", h[21], w[21]);
    number("decimal places", h[22], w[22]);
    number("array", get16(h + 23), get16(w + 23));
    number("picture", get16(h + 25), get16(w + 25));
  }
  bool sound = true;
  for (std::size_t k = 0; k < decl.keys.size(); ++k) {
    const unsigned char* h = have + at;
    const unsigned char* w = want.data() + at;
    std::string key = "key " + std::to_string(k + 1) + " (" + std::string(decl.keys[k].name) + "): ";
    if (h[0] != w[0]) {
      problem(key + std::to_string(h[0]) + " components, declared " + std::to_string(w[0]));
      return false;
    }
    std::size_t length = 19 + 6u * w[0];
    at += length;
    if (std::memcmp(h, w, length) == 0) continue;
    if (std::memcmp(h + 1, w + 1, 16) != 0) problem(key + "name " + shown(h + 1, 16));
    if (h[17] != w[17]) {
      problem(key + "attributes " + hex(h[17]) + ", declared " + hex(w[17]));
      if ((h[17] & key_attr::kCompared) != (w[17] & key_attr::kCompared)) sound = false;
    }
    if (h[18] != w[18]) {
      problem(key + "length " + std::to_string(h[18]) + ", declared " + std::to_string(w[18]));
      sound = false;
    }
    for (std::size_t c = 0; c < w[0]; ++c) {
      if (std::memcmp(h + 19 + 6 * c, w + 19 + 6 * c, 6) != 0) {
        problem(key + "component " + std::to_string(c + 1) + " differs from the declaration");
      }
    }
  }
  for (std::size_t p = 0; p < decl.pictures.size(); ++p) {
    const unsigned char* h = have + at;
    const unsigned char* w = want.data() + at;
    std::size_t length = get16(w);
    std::string picture = "picture " + std::to_string(p + 1) + ": ";
    if (get16(h) != length) {
      problem(picture + "length " + std::to_string(get16(h)) + ", declared " + std::to_string(length));
      break;
    }
    if (std::memcmp(h + 2, w + 2, length) != 0) {
      // The text, without the zero byte that ends it (when it does).
      std::size_t text = length - (h[1 + length] == 0 ? 1 : 0);
      problem(picture + shown(h + 2, text) + ", declared " + shown(w + 2, length - 1));
    }
    at += 2 + length;
  }
  return sound;
}

// The header and root node of a key file, read before the key file is opened so that opening it cannot refuse
// the file or stop the program. False when the key cannot be walked.
bool key_header_sound(KeyFile& key, std::vector<std::string>& out) {
  const std::string name = base_name(key.handle.name);
  auto problem = [&](const std::string& text) { out.push_back(name + ": " + text); };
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
  const KeyHeader want = KeyHeader::empty(key.layout);
  bool sound = true;
  if (h.entry_length != want.entry_length) {
    problem("entry length " + std::to_string(h.entry_length) + ", declared " +
            std::to_string(want.entry_length));
    sound = false;
  }
  if (h.attributes != want.attributes) {
    problem("attributes " + hex(h.attributes) + ", declared " + hex(want.attributes));
    if ((h.attributes & key_attr::kCompared) != (want.attributes & key_attr::kCompared)) sound = false;
  }
  if (h.components != want.components) {
    problem(std::to_string(h.components) + " components, declared " + std::to_string(want.components));
  }
  if (h.zero != 0) problem("header offset 24 holds " + std::to_string(h.zero) + ", not 0");
  std::int64_t size = fs.size(key.handle.fd);
  if (size >= 0 && size < (static_cast<std::int64_t>(h.nodes) + 1) * static_cast<std::int64_t>(kNodeSize)) {
    problem("header counts " + std::to_string(h.nodes) + " nodes, the file holds " +
            std::to_string(size / static_cast<std::int64_t>(kNodeSize) - 1));
  }
  if (h.root == 0 || h.root > h.nodes) {
    problem("root " + std::to_string(h.root) + " beyond " + std::to_string(h.nodes) + " nodes");
    return false;
  }
  Node root;
  n = fs.pread(key.handle.fd, root.bytes.data(), kNodeSize, static_cast<std::int64_t>(h.root) * kNodeSize);
  if (n != static_cast<long>(kNodeSize)) {
    problem("root node " + std::to_string(h.root) + " cannot be read");
    return false;
  }
  if (root.count() > key.layout.max_entries()) {
    problem("root node " + std::to_string(h.root) + " holds " + std::to_string(root.count()) +
            " entries, more than a node takes");
    return false;
  }
  return sound;
}

}  // namespace

std::vector<std::string> check_declaration(platform::FileSystem& fs, const std::string& full_name,
                                           const FileDecl& decl, bool& openable) {
  openable = false;
  std::vector<std::string> out;
  const std::string name = base_name(full_name);
  auto problem = [&](const std::string& text) { out.push_back(name + ": " + text); };
  int fd = fs.open(full_name, platform::OpenMode::kReadOnly);
  if (fd < 0) {
    problem(fd == -ENOENT ? std::string("missing") : "cannot be opened: " + os_text(-fd));
    return out;
  }
  const std::vector<unsigned char> descriptors = descriptor_bytes(decl);
  std::vector<unsigned char> b(kHeaderSize + descriptors.size(), 0);
  long n = fs.pread(fd, b.data(), b.size(), 0);
  fs.close(fd);
  if (n < 0) {
    problem("cannot be read: " + os_text(static_cast<int>(-n)));
    return out;
  }
  if (n < static_cast<long>(kHeaderSize)) {
    problem("holds " + std::to_string(n) + " bytes, fewer than a data file header");
    return out;
  }
  const DataHeader h = DataHeader::decode(b.data());
  const DataHeader want = DataHeader::for_declaration(decl);
  if (h.signature != kDataSignature) {
    problem("signature " + hex(h.signature) + ", not a data file");
    return out;
  }
  bool fatal = false;
  auto number = [&](const char* what, std::uint32_t have, std::uint32_t declared, bool stops) {
    if (have == declared) return;
    problem(std::string(what) + " " + std::to_string(have) + ", declared " + std::to_string(declared));
    fatal = fatal || stops;
  };
  auto text = [&](const char* what, const auto& have, const auto& declared) {
    if (have != declared) problem(std::string(what) + " " + shown(have) + ", declared " + shown(declared));
  };
  // The lock bit is a station's state, and the create bit is set right by every open.
  constexpr std::uint16_t kState = file_attr::kLocked | file_attr::kCreatable;
  if (((h.attributes ^ want.attributes) & ~kState) != 0) {
    problem("attributes " + hex(h.attributes) + ", declared " + hex(want.attributes));
    fatal = true;
  }
  if ((h.attributes & file_attr::kLocked) != 0 || h.reserved != 0) {
    problem("is locked by another program");
    fatal = true;
  }
  number("number of keys", h.keys, want.keys, true);
  number("number of fields", h.fields, want.fields, true);
  number("number of pictures", h.pictures, want.pictures, false);
  number("number of arrays", h.arrays, want.arrays, false);
  number("record length", h.record_length, want.record_length, true);
  number("record area offset", h.area_offset, want.area_offset, true);
  number("memo length", h.memo_length, want.memo_length, decl.has_memo());
  number("memo width", h.memo_width, want.memo_width, false);
  number("header checksum", h.checksum, want.checksum, false);
  text("record name", h.record_name, want.record_name);
  text("memo name", h.memo_name, want.memo_name);
  text("prefix", h.prefix, want.prefix);
  text("record prefix", h.record_prefix, want.record_prefix);
  if (h.keys != want.keys || h.fields != want.fields || h.pictures != want.pictures) return out;
  if (n < static_cast<long>(b.size())) {
    problem("the descriptors are cut short: " + std::to_string(n) + " bytes of " + std::to_string(b.size()));
    return out;
  }
  if (!check_descriptors(b.data() + kHeaderSize, descriptors, decl, problem)) fatal = true;
  openable = !fatal;
  return out;
}

std::vector<std::string> check_stored_file(File& file) {
  Storage& s = file.storage();
  platform::FileSystem& fs = s.fs();
  const FileDecl& decl = file.decl();
  int code = 0;
  std::string name = s.full_name(decl.name, code);
  if (code != 0) return {std::string(decl.name) + ": " + std::string(platform::error_text(code))};
  if (file.state.open != OpenState::kClosed) return {base_name(name) + ": already open"};

  bool openable = false;
  std::vector<std::string> out = check_declaration(fs, name, decl, openable);
  if (!openable) return out;
  if (decl.has_memo()) {
    std::string memo = internal::with_extension(name, "MEM");
    if (fs.exists(memo) != 0) {
      out.push_back(base_name(memo) + ": missing");
      return out;
    }
  }
  int opened = internal::open_file(file, true, false);
  if (opened == platform::kInvalidMemoFile) {
    out.push_back(base_name(internal::with_extension(name, "MEM")) + ": not a memo file (" +
                  std::string(platform::error_text(opened)) + ")");
    return out;
  }
  if (opened != 0 && opened != platform::kFileOpenedReadOnly) {
    out.push_back(base_name(name) + ": cannot be opened: " + std::string(platform::error_text(opened)) +
                  " (" + std::to_string(opened) + ")");
    return out;
  }
  FileState& st = file.state;
  platform::OpenMode mode = st.read_only ? platform::OpenMode::kReadOnly : platform::OpenMode::kReadWrite;
  for (KeyFile& key : st.keys) {
    int fd = fs.open(key.handle.name, mode);
    if (fd < 0) {
      out.push_back(base_name(key.handle.name) +
                    (fd == -ENOENT ? std::string(": missing") : ": cannot be opened: " + os_text(-fd)));
      continue;
    }
    key.handle.fd = fd;
    if (!key_header_sound(key, out)) {
      key.handle.close();
      continue;
    }
    key.open_check();
  }
  std::vector<std::string> more = check_file(file);
  out.insert(out.end(), more.begin(), more.end());
  CLOSE(file);
  return out;
}

}  // namespace quillard::storage
