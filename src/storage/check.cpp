#include "storage/check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "storage/bytes.h"
#include "storage/internal.h"

namespace quillard::storage {

namespace {

std::string base_name(const std::string& full) {
  std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

struct Entry {
  std::uint32_t record;
  std::vector<unsigned char> value;
  bool operator<(const Entry& o) const {
    int c = std::memcmp(value.data(), o.value.data(), value.size());
    return c != 0 ? c < 0 : record < o.record;
  }
  bool operator==(const Entry& o) const { return record == o.record && value == o.value; }
};

// Walks the tree level by level; returns the leaf entries in chain order.
std::vector<Entry> walk_tree(KeyFile& key, std::vector<std::string>& out) {
  const std::string name = base_name(key.handle.name);
  auto problem = [&](const std::string& text) { out.push_back(name + ": " + text); };
  const KeyHeader& h = key.header;
  const std::size_t len = key.entry_length();
  const std::size_t klen = key.layout.length;
  std::vector<Entry> leaves;
  if (h.entry_length != len) problem("entry length " + std::to_string(h.entry_length));
  if (h.max_entries != key.layout.max_entries()) problem("entries per node " + std::to_string(h.max_entries));
  if (h.root == 0 || h.root > h.nodes) {
    problem("root " + std::to_string(h.root) + " beyond " + std::to_string(h.nodes) + " nodes");
    return leaves;
  }

  struct Expect {
    std::uint32_t node;
    std::uint32_t parent;
    std::vector<unsigned char> high;  // empty for the root
  };
  std::vector<Expect> level{{h.root, 0, {}}};
  std::set<std::uint32_t> seen;
  int depth = 0;
  std::uint32_t last_leaf = 0;
  while (!level.empty()) {
    ++depth;
    bool leaf_level = depth >= h.depth;
    std::vector<Expect> below;
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < level.size(); ++i) {
      const Expect& e = level[i];
      std::string at = "node " + std::to_string(e.node);
      if (e.node == 0 || e.node > h.nodes) {
        problem(at + " beyond " + std::to_string(h.nodes) + " nodes");
        return leaves;
      }
      if (!seen.insert(e.node).second) {
        problem(at + " reached twice");
        return leaves;
      }
      Node node;
      if (key.handle.read(node.bytes.data(), kNodeSize, static_cast<std::int64_t>(e.node) * kNodeSize) !=
          kNodeSize) {
        problem(at + " cannot be read");
        return leaves;
      }
      std::size_t count = node.count();
      if (count > key.layout.max_entries()) {
        problem(at + " holds " + std::to_string(count) + " entries, more than a node takes");
        return leaves;
      }
      if (count == 0 && !(e.node == h.root && h.entries == 0)) problem(at + " is empty");
      if (node.parent() != e.parent) {
        problem(at + ": parent " + std::to_string(node.parent()) + ", expected " + std::to_string(e.parent));
      }
      if (node.prev() != prev) {
        problem(at + ": previous " + std::to_string(node.prev()) + ", expected " + std::to_string(prev));
      }
      std::uint32_t next = i + 1 < level.size() ? level[i + 1].node : 0;
      if (node.next() != next) {
        problem(at + ": next " + std::to_string(node.next()) + ", expected " + std::to_string(next));
      }
      prev = e.node;
      if (count > 0 && !e.high.empty() &&
          std::memcmp(node.entry(count - 1, len) + 4, e.high.data(), klen) != 0) {
        problem(at + ": highest value differs from its entry in node " + std::to_string(e.parent));
      }
      for (std::size_t j = 0; j < count; ++j) {
        const unsigned char* p = node.entry(j, len);
        std::vector<unsigned char> value(p + 4, p + len);
        if (leaf_level) {
          leaves.push_back({get32(p), value});
        } else {
          below.push_back({get32(p), e.node, value});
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
    }
    if (leaf_level) break;
    level = std::move(below);
  }
  if (depth != h.depth) problem("depth " + std::to_string(h.depth) + ", tree has " + std::to_string(depth));
  if (leaves.size() != h.entries) {
    problem("header counts " + std::to_string(h.entries) + " entries, leaves hold " +
            std::to_string(leaves.size()));
  }
  if (last_leaf != h.last_leaf) {
    problem("last leaf " + std::to_string(h.last_leaf) + ", expected " + std::to_string(last_leaf));
  }
  std::uint32_t first = leaves.empty() ? 0 : leaves.front().record;
  std::uint32_t last = leaves.empty() ? 0 : leaves.back().record;
  if (h.first_record != first) {
    problem("first record " + std::to_string(h.first_record) + ", expected " + std::to_string(first));
  }
  if (h.last_record != last) {
    problem("last record " + std::to_string(h.last_record) + ", expected " + std::to_string(last));
  }
  for (std::size_t i = 1; i < leaves.size(); ++i) {
    if (!(leaves[i - 1] < leaves[i])) {
      problem("entry " + std::to_string(i + 1) + " (record " + std::to_string(leaves[i].record) +
              ") is out of order");
      break;
    }
  }
  return leaves;
}

}  // namespace

std::vector<std::string> check_tree(KeyFile& key) {
  std::vector<std::string> out;
  walk_tree(key, out);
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

  // The record area, slot by slot.
  std::int64_t size = st.data.handle.size();
  std::int64_t needed = static_cast<std::int64_t>(h.area_offset) +
                        static_cast<std::int64_t>(h.slots) * static_cast<std::int64_t>(h.record_length);
  std::uint32_t slots = h.slots;
  if (size < needed) {
    problem("record area truncated: " + std::to_string(size) + " bytes, " + std::to_string(needed) +
            " needed");
    slots = size <= h.area_offset ? 0 : static_cast<std::uint32_t>((size - h.area_offset) / h.record_length);
  }
  std::vector<unsigned char> statuses(slots + 1u, 0);
  std::vector<std::uint32_t> links(slots + 1u, 0);
  std::vector<std::vector<unsigned char>> records(slots + 1u);
  std::uint32_t deleted = 0, highest = 0, lowest = 0;
  std::vector<unsigned char> area;
  const std::uint32_t per_chunk =
      std::max<std::uint32_t>(1, (1u << 20) / std::max<std::uint16_t>(1, h.record_length));
  std::uint32_t chunk_first = 0;
  for (std::uint32_t r = 1; r <= slots; ++r) {
    if (chunk_first == 0 || r >= chunk_first + per_chunk) {
      chunk_first = r;
      std::uint32_t n = std::min(per_chunk, slots - r + 1);
      area.assign(static_cast<std::size_t>(n) * h.record_length, 0);
      st.data.handle.read(area.data(), area.size(), st.data.slot_offset(r));
    }
    const unsigned char* at = area.data() + static_cast<std::size_t>(r - chunk_first) * h.record_length;
    std::vector<unsigned char> b(at, at + h.record_length);
    statuses[r] = b[0];
    links[r] = get32(b.data() + 1);
    if (b[0] & slot::kDeleted) {
      ++deleted;
      continue;
    }
    records[r].assign(b.begin() + kSlotHeaderSize, b.end());
    if (lowest == 0) lowest = r;
    highest = r;
  }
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
    std::set<std::uint32_t> chain;
    for (std::uint32_t r = h.free_head; r != 0; r = links[r]) {
      if (r > slots) {
        problem("free chain names slot " + std::to_string(r) + " beyond the last slot");
        break;
      }
      if (!(statuses[r] & slot::kDeleted)) {
        problem("free chain names live slot " + std::to_string(r));
        break;
      }
      if (!chain.insert(r).second) {
        problem("free chain runs in a circle at slot " + std::to_string(r));
        break;
      }
    }
    if (chain.size() != deleted && slots == h.slots) {
      problem("free chain holds " + std::to_string(chain.size()) + " of " + std::to_string(deleted) +
              " deleted slots");
    }
  }

  // Every key: its tree, and its entries against the live records.
  for (KeyFile& key : st.keys) {
    if (!key.handle.is_open()) continue;
    std::vector<Entry> leaves = walk_tree(key, out);
    std::vector<Entry> expected;
    for (std::uint32_t r = 1; r <= slots; ++r) {
      if (records[r].empty()) continue;
      if (!key.layout.indexes_blanks() && key.layout.blank(records[r].data())) continue;
      Entry e{r, std::vector<unsigned char>(key.layout.length)};
      key.layout.form(records[r].data(), e.value.data());
      expected.push_back(std::move(e));
    }
    std::sort(expected.begin(), expected.end());
    if (leaves != expected) {
      std::size_t i = 0;
      while (i < leaves.size() && i < expected.size() && leaves[i] == expected[i])
        ++i;
      std::string what = i < expected.size() ? "record " + std::to_string(expected[i].record) : "the end";
      out.push_back(base_name(key.handle.name) + ": entries differ from the records at position " +
                    std::to_string(i + 1) + " (expected " + what + ")");
    }
  }

  // The memo chains and the free chain of blocks.
  if (st.memo.handle.is_open()) {
    const std::string memo_name = base_name(st.memo.handle.name);
    auto memo_problem = [&](const std::string& text) { out.push_back(memo_name + ": " + text); };
    std::uint32_t blocks = st.memo.block_count();
    std::map<std::uint32_t, std::uint32_t> owner;  // block, record (0: free chain)
    auto follow = [&](std::uint32_t first, std::uint32_t record, const std::string& what) {
      std::uint32_t steps = 0;
      for (std::uint32_t b = first; b != 0;) {
        if (b > blocks) {
          memo_problem(what + " names block " + std::to_string(b) + " beyond the end of the file");
          return;
        }
        auto [it, fresh] = owner.emplace(b, record);
        if (!fresh) {
          memo_problem(what + " uses block " + std::to_string(b) +
                       (it->second == record ? " twice" : " of another chain"));
          return;
        }
        if (++steps > blocks) return;
        unsigned char n[4] = {};
        st.data.handle.fs->pread(st.memo.handle.fd, n, 4, st.memo.block_offset(b));
        b = get32(n);
      }
    };
    for (std::uint32_t r = 1; r <= slots; ++r) {
      if (!records[r].empty() && links[r] != 0) follow(links[r], r, "record " + std::to_string(r));
    }
    unsigned char head[kMemoHeaderSize] = {};
    if (st.data.handle.fs->pread(st.memo.handle.fd, head, sizeof head, 0) != static_cast<long>(sizeof head) ||
        get16(head) != kMemoSignature) {
      memo_problem("header is not a memo header");
    } else {
      follow(get32(head + 2), 0, "free chain");
    }
  }
  return out;
}

}  // namespace quillard::storage
