// The check of an open data file (its header, record area and free chain, every open key, the memo file), and
// of a closed one as it is stored in its folder.

#include "storage/check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/log.h"
#include "storage/check_internal.h"
#include "storage/format.h"
#include "storage/internal.h"
#include "storage/journal.h"
#include "values/dates.h"

namespace quillard::storage {

using internal::base_name;
using internal::Bits;
using internal::FileLines;

// ---- the pieces the check and the repair share ----

namespace internal {

std::string base_name(const std::string& full) {
  std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string os_text(int err) {
  return platform::describe_errno(err);
}

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool sound_status(std::uint8_t status) {
  constexpr unsigned kKnown = slot::kAdded | slot::kChanged | slot::kDeleted | slot::kHeld;
  return (status & ~kKnown) == 0 && (status & slot::kAdded) != 0;
}

SlotArea::SlotArea(const DataFile& data, std::uint32_t slots)
    : data_(data),
      slots_(slots),
      per_chunk_(
          std::max<std::uint32_t>(1, (1u << 20) / std::max<std::uint16_t>(1, data.header.record_length))) {}

void SlotArea::each(const Each& each) {
  const std::size_t length = data_.header.record_length;
  for (std::uint32_t r = 1; r <= slots_;) {
    std::uint32_t n = std::min(per_chunk_, slots_ - r + 1);
    area_.assign(static_cast<std::size_t>(n) * length, 0);
    data_.handle.read(area_.data(), area_.size(), data_.slot_offset(r));
    for (std::uint32_t i = 0; i < n; ++i, ++r)
      each(r, area_.data() + static_cast<std::size_t>(i) * length);
  }
}

}  // namespace internal

// ---- an open file ----

namespace {

// What the walk of the slots found, for the free chain after it.
struct SlotCensus {
  explicit SlotCensus(std::uint32_t slots) : dead(static_cast<std::uint64_t>(slots) + 1) {}
  Bits dead;  // the deleted slots
  std::uint32_t deleted = 0, highest = 0, lowest = 0;
};

// The header's figures against the declaration, and its counts against each other.
void check_header_figures(const DataHeader& h, const FileDecl& decl, const FileLines& problem) {
  if (h.record_length != decl.record_length()) problem("record length " + std::to_string(h.record_length));
  if (h.keys != decl.keys.size()) problem("number of keys " + std::to_string(h.keys));
  if (h.area_offset != record_area_offset(decl))
    problem("record area offset " + std::to_string(h.area_offset));
  if (h.deleted > h.slots) problem("more deleted slots than slots");
}

// A journal that holds an interrupted change.
void check_journal(const FileState& st, std::vector<std::string>& out) {
  if (journal_pending(*st.data.handle.fs, st.full_name)) {
    out.push_back(base_name(journal_name(st.full_name)) +
                  ": a change of a copy's text was interrupted; the repair puts the record back as it was");
  }
}

// The file's length against the slot count: a record area cut short, or bytes after the last slot. Returns
// the number of slots that can be walked.
std::uint32_t check_area_length(const FileState& st, std::vector<std::string>& out,
                                const FileLines& problem) {
  const DataHeader& h = st.data.header;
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
  return slots;
}

void check_change_date(const DataHeader& h, const FileLines& problem) {
  if (!values::valid_day_number(static_cast<std::int32_t>(h.stamp.date))) {
    problem("change date " + std::to_string(static_cast<std::int32_t>(h.stamp.date)) + " is no day number");
  }
}

// The field that no procedure sets or reads: blank in every record.
constexpr std::string_view kUnsetField = "COP:ALL";

// The text fields of a live record: a zero byte is nothing a station can type (texts are blank-padded), and
// the field no procedure sets is blank.
void check_texts(const FileDecl& decl, std::uint32_t record, const unsigned char* data, std::size_t size,
                 const FileLines& problem) {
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

// Every slot: its status byte and the texts of a live record; then the header's counts against the slots,
// when the area holds every slot the header counts.
SlotCensus check_slots(const DataHeader& h, const FileDecl& decl, internal::SlotArea& area,
                       const FileLines& problem) {
  SlotCensus census(area.slots());
  area.each([&](std::uint32_t r, const unsigned char* b) {
    const std::uint8_t status = layout::decode<SlotHeader>(b).status;
    if (!internal::sound_status(status))
      problem("slot " + std::to_string(r) + " has status byte " + std::to_string(status));
    if (status & slot::kDeleted) {
      census.dead.set(r);
      ++census.deleted;
      return;
    }
    if (census.lowest == 0) census.lowest = r;
    census.highest = r;
    check_texts(decl, r, b + kSlotHeaderSize, h.record_length - kSlotHeaderSize, problem);
  });
  if (area.slots() == h.slots) {
    if (census.deleted != h.deleted)
      problem("header counts " + std::to_string(h.deleted) + " deleted slots, found " +
              std::to_string(census.deleted));
    if (census.highest != h.highest)
      problem("highest live record " + std::to_string(h.highest) + ", expected " +
              std::to_string(census.highest));
    if (census.lowest != h.lowest)
      problem("lowest live record " + std::to_string(h.lowest) + ", expected " +
              std::to_string(census.lowest));
  }
  return census;
}

// The free chain, followed through the slots' links in the file: deleted slots only, within the area, no
// circle, and every deleted slot on it.
void check_free_chain(const DataFile& data, std::uint32_t slots, const SlotCensus& census,
                      const FileLines& problem) {
  const DataHeader& h = data.header;
  Bits chain(static_cast<std::uint64_t>(slots) + 1);
  std::uint32_t in_chain = 0;
  for (std::uint32_t r = h.free_head; r != 0;) {
    if (r > slots) {
      problem("free chain names slot " + std::to_string(r) + " beyond the last slot");
      break;
    }
    if (!census.dead.test(r)) {
      problem("free chain names live slot " + std::to_string(r));
      break;
    }
    if (chain.set(r)) {
      problem("free chain runs in a circle at slot " + std::to_string(r));
      break;
    }
    ++in_chain;
    unsigned char b[kSlotHeaderSize] = {};
    data.handle.read(b, sizeof b, data.slot_offset(r));
    r = layout::decode<SlotHeader>(b).link;
  }
  if (in_chain != census.deleted && slots == h.slots) {
    problem("free chain holds " + std::to_string(in_chain) + " of " + std::to_string(census.deleted) +
            " deleted slots");
  }
}

// The chains of a memo file followed one after another: a bit per block for the blocks some chain has used,
// and the blocks of the chain being followed.
class MemoChains {
 public:
  MemoChains(const FileState& st, const FileLines& problem)
      : st_(st),
        problem_(problem),
        blocks_(st.memo.block_count()),
        used_(static_cast<std::uint64_t>(blocks_) + 1) {}

  // Follows the chain from `first`: no block beyond the file, none of another chain or met twice, and for a
  // copy's text no zero byte inside it.
  void follow(std::uint32_t first, bool text, const std::string& what) {
    this_chain_.clear();
    std::uint32_t steps = 0;
    for (std::uint32_t b = first; b != 0;) {
      if (b > blocks_) {
        problem_(what + " names block " + std::to_string(b) + " beyond the end of the file");
        return;
      }
      if (used_.test(b)) {
        bool twice = std::find(this_chain_.begin(), this_chain_.end(), b) != this_chain_.end();
        problem_(what + " uses block " + std::to_string(b) + (twice ? " twice" : " of another chain"));
        return;
      }
      used_.set(b);
      this_chain_.push_back(b);
      if (++steps > blocks_) return;
      std::array<unsigned char, kMemoBlockSize> block{};
      st_.data.handle.fs->pread(st_.memo.handle.fd, block.data(), block.size(), st_.memo.block_offset(b));
      std::uint32_t next = layout::decode<MemoBlockHead>(block.data()).next;
      if (text) check_text_block(block, next == 0, what, b);
      b = next;
    }
  }

  // The whole blocks of a file of `size` bytes that no chain followed.
  std::uint32_t orphans(std::int64_t size) const {
    std::uint32_t whole = static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kMemoHeaderSize)) /
        static_cast<std::int64_t>(kMemoBlockSize));
    std::uint32_t n = 0;
    for (std::uint32_t b = 1; b <= whole; ++b) {
      if (!used_.test(b)) ++n;
    }
    return n;
  }

 private:
  // Only the last block of a text ends in zero bytes; a zero before its last text byte is none.
  void check_text_block(const std::array<unsigned char, kMemoBlockSize>& block, bool last,
                        const std::string& what, std::uint32_t b) const {
    const unsigned char* start = block.data() + kMemoTextOffset;
    const unsigned char* end = start + kMemoTextSize;
    if (last) {
      while (end > start && end[-1] == 0)
        --end;
    }
    if (std::find(start, end, 0) != end) {
      problem_(what + ": block " + std::to_string(b) + " holds a zero byte inside the text");
    }
  }

  const FileState& st_;
  const FileLines& problem_;
  const std::uint32_t blocks_;
  Bits used_;
  std::vector<std::uint32_t> this_chain_;
};

// The memo file: bytes after the last block, every live record's chain, the free chain, and the blocks of no
// chain.
void check_memo(const FileState& st, internal::SlotArea& area, std::vector<std::string>& out) {
  const FileLines problem(out, st.memo.handle.name);
  std::int64_t size = st.memo.handle.size();
  std::int64_t rest =
      (size - static_cast<std::int64_t>(kMemoHeaderSize)) % static_cast<std::int64_t>(kMemoBlockSize);
  if (size > static_cast<std::int64_t>(kMemoHeaderSize) && rest != 0) {
    problem(std::to_string(rest) + " bytes after the last block (the repair cuts them off)");
  }
  MemoChains chains(st, problem);
  area.each([&](std::uint32_t r, const unsigned char* b) {
    SlotHeader slot_header = layout::decode<SlotHeader>(b);
    if (!(slot_header.status & slot::kDeleted) && slot_header.link != 0) {
      chains.follow(slot_header.link, true, "record " + std::to_string(r));
    }
  });
  unsigned char head[kMemoHeaderSize] = {};
  if (st.data.handle.fs->pread(st.memo.handle.fd, head, sizeof head, 0) != static_cast<long>(sizeof head) ||
      layout::decode<MemoHeader>(head).signature != kMemoSignature) {
    problem("header is not a memo header");
    return;
  }
  chains.follow(layout::decode<MemoHeader>(head).free_head, false, "free chain");
  if (std::uint32_t orphans = chains.orphans(size); orphans > 0) {
    problem(std::to_string(orphans) + (orphans == 1 ? " block belongs" : " blocks belong") +
            " to no chain (the repair puts them on the free chain)");
  }
}

}  // namespace

std::vector<std::string> check_file(File& file) {
  std::vector<std::string> out;
  FileState& st = file.state;
  if (st.open == OpenState::kClosed) {
    out.push_back(std::string(file.decl().name) + ": not open");
    return out;
  }
  internal::HeaderLock lock(file);
  internal::refresh(file, lock);
  const FileLines problem(out, st.full_name);
  const DataHeader& h = st.data.header;

  check_header_figures(h, file.decl(), problem);
  check_journal(st, out);
  internal::SlotArea area(st.data, check_area_length(st, out, problem));
  check_change_date(h, problem);
  SlotCensus census = check_slots(h, file.decl(), area, problem);
  check_free_chain(st.data, area.slots(), census, problem);
  // Every key: its tree, and its entries against the live records.
  for (KeyFile& key : st.keys) {
    if (key.handle.is_open()) internal::check_key(file, key, area, out);
  }
  if (st.memo.handle.is_open()) check_memo(st, area, out);
  return out;
}

// ---- a stored file, checked from outside the program ----

namespace {

// Opens the key files of a file opened without them, each checked at its header first; one that is missing
// or damaged there is named and stays closed.
void open_sound_keys(platform::FileSystem& fs, FileState& st, std::vector<std::string>& out) {
  platform::OpenMode mode = st.read_only ? platform::OpenMode::kReadOnly : platform::OpenMode::kReadWrite;
  for (KeyFile& key : st.keys) {
    int fd = fs.open(key.handle.name, mode);
    if (fd < 0) {
      out.push_back(base_name(key.handle.name) + (fd == -ENOENT
                                                      ? std::string(": missing")
                                                      : ": cannot be opened: " + internal::os_text(-fd)));
      continue;
    }
    key.handle.fd = fd;
    if (!internal::key_header_sound(key, out)) {
      key.handle.close();
      continue;
    }
    key.open_check();
  }
}

// The shared open without key files; false, with the reason said, when it was refused.
bool open_for_check(File& file, const std::string& name, std::vector<std::string>& out) {
  int opened = internal::open_file(file, true, false);
  if (opened == platform::kInvalidMemoFile) {
    out.push_back(base_name(internal::with_extension(name, "MEM")) + ": not a memo file (" +
                  std::string(platform::error_text(opened)) + ")");
    return false;
  }
  if (opened != 0 && opened != platform::kFileOpenedReadOnly) {
    out.push_back(base_name(name) + ": cannot be opened: " + std::string(platform::error_text(opened)) +
                  " (" + std::to_string(opened) + ")");
    return false;
  }
  return true;
}

}  // namespace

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
  if (!open_for_check(file, name, out)) return out;
  open_sound_keys(fs, file.state, out);
  std::vector<std::string> more = check_file(file);
  out.insert(out.end(), more.begin(), more.end());
  CLOSE(file);
  return out;
}

std::vector<std::string> check_memo_header(platform::FileSystem& fs, const std::string& data_file_name) {
  const std::string memo = internal::with_extension(data_file_name, "MEM");
  int fd = fs.open(memo, platform::OpenMode::kReadOnly);
  if (fd == -ENOENT) return {base_name(memo) + ": missing"};
  if (fd < 0) return {base_name(memo) + ": cannot be opened: " + internal::os_text(-fd)};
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

}  // namespace quillard::storage
