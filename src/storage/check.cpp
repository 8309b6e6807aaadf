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
#include <map>
#include <set>

#include "platform/log.h"
#include "storage/entry_sort.h"
#include "storage/format.h"
#include "storage/internal.h"
#include "storage/journal.h"
#include "values/dates.h"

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
// the expectation for each node of one internal level (its number, its parent and its highest value) and a
// bit per node; the leaves are expected from their parents one at a time.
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
  std::string order_problem;            // said after the header's figures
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
    if (count > 0 && !e.high.empty() &&
        std::memcmp(entry_value(node.entry(count - 1, len)), e.high.data(), klen) != 0) {
      problem(at + ": highest value differs from its entry in node " + std::to_string(e.parent));
    }
    for (std::size_t j = 0; j < count; ++j) {
      const unsigned char* p = node.entry(j, len);
      if (leaf_level) {
        std::uint32_t record = entry_number(p);
        ++entries;
        if (entries == 1) first = record;
        last = record;
        if (!previous.empty() && order_problem.empty()) {
          int c = std::memcmp(entry_value(previous.data()), entry_value(p), klen);
          if (c > 0 || (c == 0 && entry_number(previous.data()) >= record)) {
            order_problem = "entry " + std::to_string(entries) + " (record " + std::to_string(record) +
                            ") is out of order";
          }
        }
        previous.assign(p, p + len);
        sink(record, entry_value(p));
      } else {
        child({entry_number(p), e.node, std::vector<unsigned char>(entry_value(p), p + len)});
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
      e = {entry_number(p), level[parent].node, std::vector<unsigned char>(entry_value(p), p + len)};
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
    problem("header counts " + std::to_string(h.entries) + " entries, leaves hold " +
            std::to_string(entries));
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

// The field that no procedure sets or reads: blank in every record.
constexpr std::string_view kUnsetField = "COP:ALL";

// The text fields of a live record: a zero byte is nothing a station can type (texts are blank-padded), and
// the field no procedure sets is blank.
void check_texts(const FileDecl& decl, std::uint32_t record, const unsigned char* data, std::size_t size,
                 const std::function<void(const std::string&)>& problem) {
  for (const FieldDecl& f : decl.fields) {
    if (f.type != FieldType::kString && f.type != FieldType::kPicture) continue;
    if (static_cast<std::size_t>(f.position) + f.width > size) continue;
    const unsigned char* p = data + f.position;
    std::string at = "record " + std::to_string(record) + ": " + std::string(f.name);
    if (std::find(p, p + f.width, 0) != p + f.width) {
      problem(at + " holds a zero byte");
    } else if (f.name == kUnsetField &&
               std::any_of(p, p + f.width, [](unsigned char c) { return c != ' '; })) {
      problem(at + " is not blank");
    }
  }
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
  {
    const std::string journal = journal_name(st.full_name);
    if (journal_pending(*st.data.handle.fs, st.full_name)) {
      out.push_back(base_name(journal) +
                    ": a change of a copy's text was interrupted; the repair puts the record back as it was");
    }
  }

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
  const std::vector<std::string> count_lines = check_slot_count(h, size, st.full_name);
  out.insert(out.end(), count_lines.begin(), count_lines.end());
  if (count_lines.empty() && size > needed) {
    problem(std::to_string(size - needed) + " bytes after the last slot the header counts" +
            (size - needed >= h.record_length ? " (a slot an interrupted add wrote; the repair counts it in)"
                                              : " (the repair cuts them off)"));
  }
  if (!values::valid_day_number(static_cast<std::int32_t>(h.stamp.date))) {
    problem("change date " + std::to_string(static_cast<std::int32_t>(h.stamp.date)) + " is no day number");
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
    const std::uint8_t status = layout::decode<SlotHeader>(b).status;
    if ((status & ~kKnown) != 0 || !(status & slot::kAdded)) {
      problem("slot " + std::to_string(r) + " has status byte " + std::to_string(status));
    }
    if (status & slot::kDeleted) {
      dead.set(r);
      ++deleted;
      return;
    }
    if (lowest == 0) lowest = r;
    highest = r;
    check_texts(decl, r, b + kSlotHeaderSize, h.record_length - kSlotHeaderSize, problem);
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
      r = layout::decode<SlotHeader>(b).link;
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
      if (layout::decode<SlotHeader>(b).status & slot::kDeleted) return;
      const unsigned char* record = b + kSlotHeaderSize;
      if (!key.layout.indexes_blanks() && key.layout.blank(record)) return;
      set_entry_number(entry.data(), r);
      key.layout.form(record, entry_value(entry.data()));
      expected.add(entry.data());
    });
    expected.finish();
    std::uint64_t position = 0;
    bool differ = false;
    std::string what;
    auto compare = [&](const unsigned char* want, std::uint32_t record, const unsigned char* value) {
      if (want == nullptr || entry_number(want) != record ||
          std::memcmp(entry_value(want), value, key.layout.length) != 0) {
        differ = true;
        what = want != nullptr ? "record " + std::to_string(entry_number(want)) : "the end";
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
        what = "record " + std::to_string(entry_number(want));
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
    std::int64_t memo_size = st.memo.handle.size();
    std::int64_t rest =
        (memo_size - static_cast<std::int64_t>(kMemoHeaderSize)) % static_cast<std::int64_t>(kMemoBlockSize);
    if (memo_size > static_cast<std::int64_t>(kMemoHeaderSize) && rest != 0) {
      memo_problem(std::to_string(rest) + " bytes after the last block (the repair cuts them off)");
    }
    Bits used(static_cast<std::uint64_t>(blocks) + 1);
    std::vector<std::uint32_t> this_chain;
    auto follow = [&](std::uint32_t first, bool text, const std::string& what) {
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
        std::array<unsigned char, kMemoBlockSize> block{};
        st.data.handle.fs->pread(st.memo.handle.fd, block.data(), block.size(), st.memo.block_offset(b));
        std::uint32_t next = layout::decode<MemoBlockHead>(block.data()).next;
        if (text) {
          // Only the last block of a text ends in zero bytes; a zero before its last text byte is none.
          const unsigned char* start = block.data() + kMemoTextOffset;
          const unsigned char* end = start + kMemoTextSize;
          if (next == 0) {
            while (end > start && end[-1] == 0)
              --end;
          }
          if (std::find(start, end, 0) != end) {
            memo_problem(what + ": block " + std::to_string(b) + " holds a zero byte inside the text");
          }
        }
        b = next;
      }
    };
    each_slot([&](std::uint32_t r, const unsigned char* b) {
      SlotHeader slot_header = layout::decode<SlotHeader>(b);
      if (!(slot_header.status & slot::kDeleted) && slot_header.link != 0) {
        follow(slot_header.link, true, "record " + std::to_string(r));
      }
    });
    unsigned char head[kMemoHeaderSize] = {};
    if (st.data.handle.fs->pread(st.memo.handle.fd, head, sizeof head, 0) != static_cast<long>(sizeof head) ||
        layout::decode<MemoHeader>(head).signature != kMemoSignature) {
      memo_problem("header is not a memo header");
    } else {
      follow(layout::decode<MemoHeader>(head).free_head, false, "free chain");
      std::uint32_t whole = static_cast<std::uint32_t>(
          std::max<std::int64_t>(0, memo_size - static_cast<std::int64_t>(kMemoHeaderSize)) /
          static_cast<std::int64_t>(kMemoBlockSize));
      std::uint32_t orphans = 0;
      for (std::uint32_t b = 1; b <= whole; ++b) {
        if (!used.test(b)) ++orphans;
      }
      if (orphans > 0) {
        memo_problem(std::to_string(orphans) + (orphans == 1 ? " block belongs" : " blocks belong") +
                     " to no chain (the repair puts them on the free chain)");
      }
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

// The system's own reason, as the people who look after the folder need it.
std::string os_text(int err) {
  return platform::describe_errno(err);
}

// Compares the field, key and picture descriptors with the declaration's; false when the key declarations
// differ in what opening the file compares, or the descriptors cannot be followed.
bool check_descriptors(const unsigned char* have, const std::vector<unsigned char>& want,
                       const FileDecl& decl, const std::function<void(const std::string&)>& problem) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < decl.fields.size(); ++i, at += kFieldDescriptorSize) {
    FieldDescriptor h = FieldDescriptor::decode(have + at);
    FieldDescriptor w = FieldDescriptor::decode(want.data() + at);
    if (h == w) continue;
    std::string field = "field " + std::to_string(i + 1) + " (" + std::string(decl.fields[i].name) + "): ";
    auto number = [&](const char* what, std::uint32_t a, std::uint32_t b) {
      if (a != b) problem(field + what + " " + std::to_string(a) + ", declared " + std::to_string(b));
    };
    number("type", h.type, w.type);
    if (h.name != w.name) problem(field + "name " + shown(h.name.data(), h.name.size()));
    number("position", h.position, w.position);
    number("width", h.width, w.width);
    number("digits", h.digits, w.digits);
    number("decimal places", h.decimals, w.decimals);
    number("array", h.array, w.array);
    number("picture", h.picture, w.picture);
  }
  bool sound = true;
  for (std::size_t k = 0; k < decl.keys.size(); ++k) {
    const unsigned char* hb = have + at;
    const unsigned char* wb = want.data() + at;
    KeyDescriptor h = KeyDescriptor::decode(hb);
    KeyDescriptor w = KeyDescriptor::decode(wb);
    std::string key = "key " + std::to_string(k + 1) + " (" + std::string(decl.keys[k].name) + "): ";
    if (h.components != w.components) {
      problem(key + std::to_string(h.components) + " components, declared " + std::to_string(w.components));
      return false;
    }
    std::size_t length = w.size();
    at += length;
    if (std::memcmp(hb, wb, length) == 0) continue;
    if (h.name != w.name) problem(key + "name " + shown(h.name.data(), h.name.size()));
    if (h.attributes != w.attributes) {
      problem(key + "attributes " + hex(h.attributes) + ", declared " + hex(w.attributes));
      if ((h.attributes & key_attr::kCompared) != (w.attributes & key_attr::kCompared)) sound = false;
    }
    if (h.length != w.length) {
      problem(key + "length " + std::to_string(h.length) + ", declared " + std::to_string(w.length));
      sound = false;
    }
    for (std::size_t c = 0; c < w.components; ++c) {
      std::size_t from = kKeyDescriptorSize + kKeyComponentSize * c;
      if (KeyComponentDescriptor::decode(hb + from) != KeyComponentDescriptor::decode(wb + from)) {
        problem(key + "component " + std::to_string(c + 1) + " differs from the declaration");
      }
    }
  }
  for (std::size_t p = 0; p < decl.pictures.size(); ++p) {
    const unsigned char* h = have + at;
    const unsigned char* w = want.data() + at;
    std::size_t length = layout::decode<PictureHead>(w).length;
    std::size_t have_length = layout::decode<PictureHead>(h).length;
    std::string picture = "picture " + std::to_string(p + 1) + ": ";
    if (have_length != length) {
      problem(picture + "length " + std::to_string(have_length) + ", declared " + std::to_string(length));
      break;
    }
    const unsigned char* have_text = h + kPictureHeadSize;
    const unsigned char* want_text = w + kPictureHeadSize;
    if (std::memcmp(have_text, want_text, length) != 0) {
      // The text, without the zero byte that ends it (when it does).
      std::size_t text = length - (have_text[length - 1] == 0 ? 1 : 0);
      problem(picture + shown(have_text, text) + ", declared " + shown(want_text, length - 1));
    }
    at += kPictureHeadSize + length;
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
  {
    std::array<unsigned char, kNodeSize - kKeyHeaderUsed> rest{};
    long got = fs.pread(key.handle.fd, rest.data(), rest.size(), kKeyHeaderUsed);
    if (got > 0 && std::any_of(rest.begin(), rest.begin() + got, [](unsigned char c) { return c != 0; })) {
      problem("the header block holds bytes other than zero after its " + std::to_string(kKeyHeaderUsed) +
              " bytes");
    }
  }
  std::int64_t size = fs.size(key.handle.fd);
  const std::int64_t used = (static_cast<std::int64_t>(h.nodes) + 1) * static_cast<std::int64_t>(kNodeSize);
  if (size >= 0 && size < used) {
    problem("header counts " + std::to_string(h.nodes) + " nodes, the file holds " +
            std::to_string(size / static_cast<std::int64_t>(kNodeSize) - 1));
  } else if (size > used) {
    problem(std::to_string(size - used) + " bytes after the last node");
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
    std::vector<std::string> memo = check_memo_header(fs, name);
    if (!memo.empty()) {
      out.insert(out.end(), memo.begin(), memo.end());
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

// ---- the memo file's header and the slot count, and their repairs ----

namespace {

// A data file taken for this station alone, straight through the file system, for a repair: both open-mode
// locks and the header lock, so that no station can open it meanwhile.
class RepairHold {
 public:
  RepairHold(platform::FileSystem& fs, const std::string& name) : fs_(fs) {
    fd_ = fs.open(name, platform::OpenMode::kReadWrite);
    if (fd_ < 0) return;
    if (!internal::take_mode_locks(fs, fd_, true, true) ||
        fs.lock(fd_, platform::LockType::kWrite, 0, 1, false) != 0) {
      fs.close(fd_);
      fd_ = -EACCES;
    }
  }
  ~RepairHold() {
    if (fd_ >= 0) fs_.close(fd_);
  }
  RepairHold(const RepairHold&) = delete;
  RepairHold& operator=(const RepairHold&) = delete;

  int fd() const { return fd_; }
  bool held() const { return fd_ >= 0; }
  // The reason it is not held, as a problem line's end.
  std::string refusal() const {
    return fd_ == -EACCES ? std::string(
                                "is open at another station; end the program at every station and run "
                                "the repair again")
                          : "cannot be opened: " + os_text(-fd_);
  }

 private:
  platform::FileSystem& fs_;
  int fd_ = -1;
};

// The header of a data file held for a repair; false when it is not one that the declaration's slots can be
// walked in.
bool repair_header(platform::FileSystem& fs, int fd, const FileDecl& decl, DataHeader& h) {
  unsigned char b[kHeaderSize];
  if (fs.pread(fd, b, sizeof b, 0) != static_cast<long>(sizeof b)) return false;
  h = DataHeader::decode(b);
  return h.signature == kDataSignature && h.record_length == decl.record_length() &&
         h.area_offset == record_area_offset(decl);
}

bool write_all(platform::FileSystem& fs, int fd, const void* bytes, std::size_t n, std::int64_t at) {
  return fs.pwrite(fd, bytes, n, at) == static_cast<long>(n);
}

}  // namespace

std::vector<std::string> check_memo_header(platform::FileSystem& fs, const std::string& data_file_name) {
  const std::string memo = internal::with_extension(data_file_name, "MEM");
  int fd = fs.open(memo, platform::OpenMode::kReadOnly);
  if (fd == -ENOENT) return {base_name(memo) + ": missing"};
  if (fd < 0) return {base_name(memo) + ": cannot be opened: " + os_text(-fd)};
  std::int64_t size = fs.size(fd);
  fs.close(fd);
  if (size >= 0 && size < static_cast<std::int64_t>(kMemoHeaderSize)) {
    return {base_name(memo) + ": holds " + std::to_string(size) + " bytes, fewer than a memo file header"};
  }
  return {};
}

std::vector<std::string> check_slot_count(const DataHeader& header, std::int64_t size,
                                          const std::string& data_file_name) {
  std::uint32_t whole = header.whole_slots(size);
  if (whole <= static_cast<std::uint64_t>(header.slots) + 1) return {};
  return {base_name(data_file_name) + ": header counts " + std::to_string(header.slots) +
          " record slots, the file holds " + std::to_string(whole)};
}

Mend repair_memo_file(Storage& storage, const FileDecl& decl, std::vector<std::string>& report) {
  platform::FileSystem& fs = storage.fs();
  int code = 0;
  const std::string name = storage.full_name(decl.name, code);
  // Without its data file a memo file is not made: the data file is created with its memo file, as new.
  if (code != 0 || !decl.has_memo() || fs.exists(name) != 0 || check_memo_header(fs, name).empty())
    return Mend::kNotNeeded;
  const std::string memo = internal::with_extension(name, "MEM");
  if (int fd = fs.open(memo, platform::OpenMode::kReadOnly); fd < 0 && fd != -ENOENT) {
    return Mend::kNotNeeded;  // there, but not to be looked at: named by the check, not to be replaced
  } else if (fd >= 0) {
    fs.close(fd);
  }
  RepairHold hold(fs, name);
  if (!hold.held()) {
    report.push_back(base_name(name) + ": " + hold.refusal() + " (" + base_name(memo) + " was not made)");
    return Mend::kRefused;
  }
  DataHeader h;
  if (!repair_header(fs, hold.fd(), decl, h)) {
    report.push_back(base_name(memo) + ": not made, since " + base_name(name) + " is not a sound data file");
    return Mend::kRefused;
  }
  // The links first: a repair stopped after them leaves records without text, which the next repair finds
  // with the memo file still missing; one stopped after the memo file leaves nothing that names a lost block.
  std::uint32_t slots = std::min(h.slots, h.whole_slots(fs.size(hold.fd())));
  bool cleared = false;
  for (std::uint32_t r = 1; r <= slots; ++r) {
    unsigned char b[kSlotHeaderSize];
    std::int64_t at = static_cast<std::int64_t>(h.area_offset) +
                      static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(h.record_length);
    if (fs.pread(hold.fd(), b, sizeof b, at) != static_cast<long>(sizeof b)) break;
    SlotHeader slot_header = layout::decode<SlotHeader>(b);
    std::uint32_t link = slot_header.link;
    if ((slot_header.status & slot::kDeleted) || link == 0) continue;
    auto zero = layout::alone<&SlotHeader::link>(0);
    if (!write_all(fs, hold.fd(), zero.data(), zero.size(),
                   at + static_cast<std::int64_t>(layout::place<&SlotHeader::link>.at))) {
      report.push_back(base_name(name) + ": record " + std::to_string(r) + ": its link could not be cleared");
      return Mend::kRefused;
    }
    cleared = true;
    report.push_back(base_name(name) + ": record " + std::to_string(r) + ": its text was in " +
                     base_name(memo) + " (block " + std::to_string(link) + "), which is lost; link cleared");
  }
  if (cleared) {
    // A new change stamp, so that stations that read the file before see the change.
    h.stamp = next_stamp(storage.clock().now(), h.stamp);
    unsigned char b[kHeaderSize];
    h.encode(b);
    if (!write_all(fs, hold.fd(), b, sizeof b, 0)) {
      report.push_back(base_name(name) + ": its header could not be written");
      return Mend::kRefused;
    }
  }
  unsigned char header[kMemoHeaderSize] = {};
  layout::encode(MemoHeader{}, header);
  int fd = fs.open(memo, platform::OpenMode::kCreate);
  bool made = fd >= 0 && fs.truncate(fd, 0) == 0 && write_all(fs, fd, header, sizeof header, 0);
  if (fd >= 0) fs.close(fd);
  if (!made) {
    report.push_back(base_name(memo) + ": could not be made: " + os_text(fd < 0 ? -fd : EIO));
    return Mend::kRefused;
  }
  report.push_back(base_name(memo) + ": made anew, empty");
  return Mend::kMended;
}

Mend repair_slot_count(Storage& storage, const FileDecl& decl, std::vector<std::string>& report) {
  platform::FileSystem& fs = storage.fs();
  int code = 0;
  const std::string name = storage.full_name(decl.name, code);
  if (code != 0) return Mend::kNotNeeded;
  // A look first, without taking the file: most files need nothing.
  {
    int fd = fs.open(name, platform::OpenMode::kReadOnly);
    if (fd < 0) return Mend::kNotNeeded;
    DataHeader h;
    bool sound = repair_header(fs, fd, decl, h);
    std::int64_t size = fs.size(fd);
    fs.close(fd);
    // A file longer than its count is the data repair's (repair_data), which looks at the slots beyond it.
    if (!sound || size < 0 || h.slots == h.whole_slots(size) || h.counts_fit(size) ||
        h.whole_slots(size) > h.slots)
      return Mend::kNotNeeded;
  }
  RepairHold hold(fs, name);
  if (!hold.held()) {
    report.push_back(base_name(name) + ": " + hold.refusal() + " (its slot count was not set)");
    return Mend::kRefused;
  }
  DataHeader h;
  if (!repair_header(fs, hold.fd(), decl, h)) return Mend::kNotNeeded;
  std::int64_t size = fs.size(hold.fd());
  std::uint32_t whole = h.whole_slots(size);
  if (h.slots == whole || h.counts_fit(size) || whole > h.slots) return Mend::kNotNeeded;
  // A piece of a slot after the whole ones is a record cut short: it is lost.
  std::string lost;
  if (size > static_cast<std::int64_t>(h.area_offset) +
                 static_cast<std::int64_t>(whole) * static_cast<std::int64_t>(h.record_length)) {
    lost = " (slot " + std::to_string(whole + 1) + " is cut short and lost)";
  }
  report.push_back(base_name(name) + ": slot count set from " + std::to_string(h.slots) + " to " +
                   std::to_string(whole) + ", the whole slots the file holds" + lost);
  h.slots = whole;
  // The deleted count and the live bounds go with the count.
  std::uint32_t deleted = 0;
  h.highest = h.lowest = 0;
  for (std::uint32_t r = 1; r <= whole; ++r) {
    unsigned char status = 0;
    std::int64_t at = static_cast<std::int64_t>(h.area_offset) +
                      static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(h.record_length);
    if (fs.pread(hold.fd(), &status, 1, at) != 1) break;
    if (status & slot::kDeleted) {
      ++deleted;
      continue;
    }
    if (h.lowest == 0) h.lowest = r;
    h.highest = r;
  }
  h.deleted = deleted;
  h.stamp = next_stamp(storage.clock().now(), h.stamp);
  unsigned char b[kHeaderSize];
  h.encode(b);
  if (!write_all(fs, hold.fd(), b, sizeof b, 0)) {
    report.push_back(base_name(name) + ": its header could not be written");
    return Mend::kRefused;
  }
  return Mend::kMended;
}

}  // namespace quillard::storage

// ---- repair ----

namespace quillard::storage {

namespace {

// A file of the folder opened for a repair, closed (and its locks dropped) when it goes.
struct RawFile {
  RawFile(platform::FileSystem& file_system, const std::string& path, platform::OpenMode mode)
      : fs(file_system), fd(file_system.open(path, mode)) {}
  ~RawFile() {
    if (fd >= 0) fs.close(fd);
  }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  bool read(void* b, std::size_t n, std::int64_t at) const {
    return fs.pread(fd, b, n, at) == static_cast<long>(n);
  }
  bool write(const void* b, std::size_t n, std::int64_t at) const {
    return fs.pwrite(fd, b, n, at) == static_cast<long>(n);
  }
  platform::FileSystem& fs;
  int fd;
};

std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

constexpr unsigned kKnownStatus = slot::kAdded | slot::kChanged | slot::kDeleted | slot::kHeld;

bool sound_status(unsigned char status) {
  return (status & ~kKnownStatus) == 0 && (status & slot::kAdded) != 0;
}

// The memo file of a data file whose slots are sound: each copy's chain cut where it breaks, bytes after the
// last block cut off, the free chain rebuilt from the blocks that belong to no chain.
void repair_memo(platform::FileSystem& fs, const RawFile& data, const DataHeader& h,
                 const std::vector<unsigned char>& statuses, std::vector<std::uint32_t>& links,
                 const std::string& memo_path, std::vector<std::string>& out) {
  const std::string name = base_name(memo_path);
  auto mended = [&](const std::string& text) { out.push_back(name + ": " + text); };
  RawFile memo(fs, memo_path, platform::OpenMode::kReadWrite);
  unsigned char head[kMemoHeaderSize];
  if (memo.fd < 0 || !memo.read(head, sizeof head, 0)) return;
  MemoHeader memo_header = layout::decode<MemoHeader>(head);
  if (memo_header.signature != kMemoSignature) return;
  std::int64_t size = fs.size(memo.fd);
  if (size < static_cast<std::int64_t>(kMemoHeaderSize)) return;
  std::uint32_t blocks = static_cast<std::uint32_t>((size - static_cast<std::int64_t>(kMemoHeaderSize)) /
                                                    static_cast<std::int64_t>(kMemoBlockSize));
  std::int64_t end = static_cast<std::int64_t>(kMemoHeaderSize) +
                     static_cast<std::int64_t>(blocks) * static_cast<std::int64_t>(kMemoBlockSize);
  if (size > end && fs.truncate(memo.fd, end) == 0) {
    mended(count_of(static_cast<std::uint64_t>(size - end), "byte", "bytes") +
           " after the last block were cut off");
  }
  auto offset = [](std::uint32_t b) {
    return static_cast<std::int64_t>(kMemoHeaderSize) +
           static_cast<std::int64_t>(b - 1) * static_cast<std::int64_t>(kMemoBlockSize);
  };
  auto next_of = [&](std::uint32_t b) {
    unsigned char n[kMemoTextOffset] = {};
    memo.read(n, sizeof n, offset(b));
    return layout::decode<MemoBlockHead>(n).next;
  };
  auto set_next = [&](std::uint32_t b, std::uint32_t next) {
    unsigned char n[kMemoTextOffset];
    layout::encode(MemoBlockHead{next}, n);
    memo.write(n, sizeof n, offset(b));
  };

  // Every copy's chain, in record order; a chain that leaves the file, meets another chain or itself is cut
  // before that block.
  std::vector<std::uint32_t> owner(blocks + 1u, 0);
  for (std::uint32_t r = 1; r < statuses.size(); ++r) {
    if ((statuses[r] & slot::kDeleted) || links[r] == 0) continue;
    std::uint32_t previous = 0;
    for (std::uint32_t b = links[r]; b != 0;) {
      std::string why;
      if (b > blocks) {
        why = "which lies beyond the end of the file";
      } else if (owner[b] == r) {
        why = "which it reached twice";
      } else if (owner[b] != 0) {
        why = "which belongs to record " + std::to_string(owner[b]);
      }
      if (why.empty()) {
        owner[b] = r;
        previous = b;
        b = next_of(b);
        continue;
      }
      if (previous == 0) {
        links[r] = 0;
        auto l = layout::alone<&SlotHeader::link>(0);
        data.write(l.data(), l.size(),
                   static_cast<std::int64_t>(h.area_offset) +
                       static_cast<std::int64_t>(r - 1) * h.record_length +
                       static_cast<std::int64_t>(layout::place<&SlotHeader::link>.at));
        mended("record " + std::to_string(r) + ": its text began at block " + std::to_string(b) + ", " + why +
               "; the record now has no text");
      } else {
        set_next(previous, 0);
        mended("record " + std::to_string(r) + ": its text was cut at block " + std::to_string(b) + ", " +
               why + "; the text before it is kept");
      }
      break;
    }
  }

  // The free chain: every block of no chain, and nothing else.
  std::vector<std::uint32_t> free;
  for (std::uint32_t b = 1; b <= blocks; ++b) {
    if (owner[b] == 0) free.push_back(b);
  }
  std::vector<bool> on_chain(blocks + 1u, false);
  std::size_t chained = 0;
  bool sound = true;
  for (std::uint32_t b = memo_header.free_head; b != 0; b = next_of(b)) {
    if (b > blocks || owner[b] != 0 || on_chain[b]) {
      sound = false;
      break;
    }
    on_chain[b] = true;
    ++chained;
  }
  if (sound && chained == free.size()) return;
  for (std::size_t i = 0; i < free.size(); ++i)
    set_next(free[i], i + 1 < free.size() ? free[i + 1] : 0);
  constexpr layout::Place free_head = layout::place<&MemoHeader::free_head>;
  auto new_head = layout::alone<&MemoHeader::free_head>(free.empty() ? 0 : free.front());
  memo.write(new_head.data(), new_head.size(), static_cast<std::int64_t>(free_head.at));
  if (sound) {
    mended(count_of(free.size() - chained, "block that belonged to no chain was",
                    "blocks that belonged to no chain were") +
           " put on the free chain");
  } else {
    mended("the free chain of blocks was rebuilt from the " + count_of(free.size(), "block", "blocks") +
           " that no copy uses");
  }
}

}  // namespace

std::vector<std::string> repair_journal(platform::FileSystem& fs, const std::string& full_name,
                                        bool& failed) {
  failed = false;
  std::vector<std::string> out;
  const std::string journal = journal_name(full_name);
  if (!journal_pending(fs, full_name)) return out;
  RawFile data(fs, full_name, platform::OpenMode::kReadWrite);
  if (data.fd < 0) {
    failed = true;
    out.push_back(base_name(journal) + ": not put back: " + base_name(full_name) + " " + os_text(-data.fd));
    return out;
  }
  // The header lock: a journal seen while it is held is one that no station is still writing.
  bool locked = fs.lock(data.fd, platform::LockType::kWrite, 0, 1, true) == 0;
  Rollback r = roll_back(fs, full_name, internal::with_extension(full_name, "MEM"));
  if (locked) fs.lock(data.fd, platform::LockType::kUnlock, 0, 1, false);
  if (!r.failure.empty()) {
    failed = true;
    out.push_back(base_name(journal) + ": not put back: " + r.failure);
  } else if (r.applied) {
    out.push_back(base_name(journal) + ": the interrupted change of record " + std::to_string(r.record) +
                  " was put back; the record is as it was before");
  } else if (r.stale) {
    out.push_back(base_name(journal) + ": emptied without putting it back: " + base_name(full_name) +
                  " was changed since by a program that keeps no journal");
  } else if (r.found) {
    out.push_back(base_name(journal) + ": emptied; it was cut short before the change began");
  }
  return out;
}

std::vector<std::string> repair_data(platform::FileSystem& fs, const std::string& full_name,
                                     const FileDecl& decl, bool& refused) {
  refused = false;
  std::vector<std::string> out;
  const std::string name = base_name(full_name);
  auto mended = [&](const std::string& text) { out.push_back(name + ": " + text); };
  RawFile data(fs, full_name, platform::OpenMode::kReadWrite);
  if (data.fd < 0) return out;
  // No station may have the file open, nor any program hold its header lock.
  if (!internal::take_mode_locks(fs, data.fd, true, true) ||
      fs.test_lock(data.fd, platform::LockType::kWrite, 0, 1) != 0) {
    refused = true;
    return out;
  }
  unsigned char bytes[kHeaderSize];
  if (!data.read(bytes, sizeof bytes, 0)) return out;
  DataHeader h = DataHeader::decode(bytes);
  const DataHeader want = DataHeader::for_declaration(decl);
  if (h.signature != kDataSignature || h.record_length != want.record_length ||
      h.area_offset != want.area_offset || h.keys != want.keys || h.fields != want.fields ||
      ((h.attributes ^ want.attributes) & ~(file_attr::kLocked | file_attr::kCreatable)) != 0) {
    return out;
  }
  const std::int64_t length = h.record_length;
  const std::int64_t size = fs.size(data.fd);
  if (size < static_cast<std::int64_t>(h.area_offset) + static_cast<std::int64_t>(h.slots) * length)
    return out;

  if (h.attributes & file_attr::kLocked) {
    h.attributes = static_cast<std::uint16_t>(h.attributes & ~file_attr::kLocked);
    mended("the locked flag left in the header was cleared");
  }
  if (h.reserved != 0) {
    h.reserved = 0;
    mended("the reserved bytes of the header, which lock the file, were cleared");
  }

  // Whole slots beyond the count are records that an interrupted add wrote; a piece of a slot is cut off.
  std::uint32_t whole = static_cast<std::uint32_t>((size - h.area_offset) / length);
  std::uint32_t slots = h.slots;
  while (slots < whole) {
    unsigned char status = 0;
    if (!data.read(&status, 1, h.area_offset + static_cast<std::int64_t>(slots) * length) ||
        !sound_status(status))
      break;
    ++slots;
  }
  if (slots != h.slots) {
    mended("the header counted " + count_of(h.slots, "slot", "slots") + ", the file holds " +
           std::to_string(slots) + " whole; the count was set from the file");
    h.slots = slots;
  }
  std::int64_t end = static_cast<std::int64_t>(h.area_offset) + static_cast<std::int64_t>(slots) * length;
  if (size > end && fs.truncate(data.fd, end) == 0) {
    mended(count_of(static_cast<std::uint64_t>(size - end), "byte", "bytes") +
           " after the last slot were cut off");
  }

  std::vector<unsigned char> statuses(slots + 1u, 0);
  std::vector<std::uint32_t> links(slots + 1u, 0);
  std::vector<std::uint32_t> deleted;
  std::uint32_t highest = 0, lowest = 0;
  for (std::uint32_t r = 1; r <= slots; ++r) {
    unsigned char b[kSlotHeaderSize];
    if (!data.read(b, sizeof b, h.area_offset + static_cast<std::int64_t>(r - 1) * length)) return out;
    SlotHeader slot_header = layout::decode<SlotHeader>(b);
    statuses[r] = slot_header.status;
    links[r] = slot_header.link;
    if (slot_header.status & slot::kDeleted) {
      deleted.push_back(r);
    } else {
      if (lowest == 0) lowest = r;
      highest = r;
    }
  }

  // The chain of deleted slots, when it is not exactly the deleted slots: all of them, in record order.
  {
    std::vector<bool> seen(slots + 1u, false);
    std::size_t chained = 0;
    bool sound = true;
    for (std::uint32_t r = h.free_head; r != 0; r = links[r]) {
      if (r > slots || !(statuses[r] & slot::kDeleted) || seen[r]) {
        sound = false;
        break;
      }
      seen[r] = true;
      ++chained;
    }
    if (!sound || chained != deleted.size()) {
      for (std::size_t i = 0; i < deleted.size(); ++i) {
        std::uint32_t next = i + 1 < deleted.size() ? deleted[i + 1] : 0;
        auto l = layout::alone<&SlotHeader::link>(next);
        links[deleted[i]] = next;
        data.write(l.data(), l.size(),
                   h.area_offset + static_cast<std::int64_t>(deleted[i] - 1) * length +
                       static_cast<std::int64_t>(layout::place<&SlotHeader::link>.at));
      }
      h.free_head = deleted.empty() ? 0 : deleted.front();
      mended("the chain of deleted slots was rebuilt from the " +
             count_of(deleted.size(), "deleted slot", "deleted slots"));
    }
  }
  auto recount = [&](const char* what, std::uint32_t& have, std::uint32_t right) {
    if (have == right) return;
    mended(std::string(what) + " " + std::to_string(have) + " was set to " + std::to_string(right));
    have = right;
  };
  recount("the deleted count", h.deleted, static_cast<std::uint32_t>(deleted.size()));
  recount("the highest live record", h.highest, highest);
  recount("the lowest live record", h.lowest, lowest);
  if (!out.empty()) {
    h.encode(bytes);
    data.write(bytes, sizeof bytes, 0);
  }
  if (decl.has_memo())
    repair_memo(fs, data, h, statuses, links, internal::with_extension(full_name, "MEM"), out);
  return out;
}

}  // namespace quillard::storage
