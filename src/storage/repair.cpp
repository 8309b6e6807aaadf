// The repairs of a data file and its memo file: every mend is one line, naming the file as the problems do.

#include <algorithm>
#include <cerrno>

#include "storage/check.h"
#include "storage/check_internal.h"
#include "storage/format.h"
#include "storage/internal.h"
#include "storage/journal.h"
#include "storage/sharing.h"

namespace quillard::storage {

using internal::base_name;
using internal::count_of;
using internal::FileLines;
using internal::os_text;

namespace {

// Whole reads and writes through an open descriptor.
struct FileIo {
  platform::FileSystem& fs;
  int fd;
  bool read(void* b, std::size_t n, std::int64_t at) const {
    return fs.pread(fd, b, n, at) == static_cast<long>(n);
  }
  bool write(const void* b, std::size_t n, std::int64_t at) const {
    return fs.pwrite(fd, b, n, at) == static_cast<long>(n);
  }
};

// A file of the folder opened for a repair without any lock, closed when it goes.
class RawFile {
 public:
  RawFile(platform::FileSystem& fs, const std::string& path, platform::OpenMode mode)
      : fs_(fs), fd_(fs.open(path, mode)) {}
  ~RawFile() {
    if (fd_ >= 0) fs_.close(fd_);
  }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  int fd() const { return fd_; }
  FileIo io() const { return {fs_, fd_}; }

 private:
  platform::FileSystem& fs_;
  int fd_;
};

// A data file taken for this station alone, for a repair: opened as a station opens a file for itself alone
// (refused while any other station has it open), with the header lock, so that no station can open it
// meanwhile nor any program run an operation on it. All of it is let go when the hold goes.
class RepairHold {
 public:
  RepairHold(platform::FileSystem& fs, const std::string& name) : fs_(fs), open_(fs) {
    result_ = open_.open_exclusive(name);
    if (result_ == StationOpen::Result::kOpen && !open_.try_header_lock()) {
      open_.close();
      result_ = StationOpen::Result::kInUse;
    }
  }

  bool held() const { return result_ == StationOpen::Result::kOpen; }
  // Not held because another station or program has the file.
  bool in_use() const { return result_ == StationOpen::Result::kInUse; }
  int fd() const { return open_.fd(); }
  FileIo io() const { return {fs_, open_.fd()}; }

  // The reason it is not held, as a problem line's end.
  std::string refusal() const {
    if (in_use()) {
      return "is open at another station; end the program at every station and run the repair again";
    }
    return "cannot be opened: " + os_text(result_ == StationOpen::Result::kMissing ? ENOENT : -open_.error());
  }

 private:
  platform::FileSystem& fs_;
  StationOpen open_;
  StationOpen::Result result_;
};

// The header of a data file held for a repair; false when it is not one that the declaration's slots can be
// walked in.
bool repair_header(const FileIo& data, const FileDecl& decl, DataHeader& h) {
  unsigned char b[kHeaderSize];
  if (!data.read(b, sizeof b, 0)) return false;
  h = DataHeader::decode(b);
  return h.signature == kDataSignature && h.record_length == decl.record_length() &&
         h.area_offset == record_area_offset(decl);
}

bool write_header(const FileIo& data, const DataHeader& h) {
  unsigned char b[kHeaderSize];
  h.encode(b);
  return data.write(b, sizeof b, 0);
}

// Where slot `record` begins, and where the file ends after `slots` slots.
std::int64_t slot_at(const DataHeader& h, std::uint32_t record) {
  return static_cast<std::int64_t>(h.area_offset) +
         static_cast<std::int64_t>(record - 1) * static_cast<std::int64_t>(h.record_length);
}
std::int64_t area_end(const DataHeader& h, std::uint32_t slots) {
  return static_cast<std::int64_t>(h.area_offset) +
         static_cast<std::int64_t>(slots) * static_cast<std::int64_t>(h.record_length);
}

// Writes the link of slot `record`.
bool write_link(const FileIo& data, const DataHeader& h, std::uint32_t record, std::uint32_t link) {
  auto l = layout::alone<&SlotHeader::link>(link);
  return data.write(l.data(), l.size(),
                    slot_at(h, record) + static_cast<std::int64_t>(layout::place<&SlotHeader::link>.at));
}

// ---- the memo file made anew ----

// The memo file of the data file at `name` is missing or shorter than its header, and can be made anew: the
// data file is there, and the memo file, when it is there, could be looked at.
bool memo_needs_making(platform::FileSystem& fs, const std::string& name, const std::string& memo) {
  // Without its data file a memo file is not made: the data file is created with its memo file, as new.
  if (fs.exists(name) != 0 || check_memo_header(fs, name).empty()) return false;
  int fd = fs.open(memo, platform::OpenMode::kReadOnly);
  if (fd < 0) return fd == -ENOENT;  // there, but not to be looked at: named by the check, not to be replaced
  fs.close(fd);
  return true;
}

// Clears the link of every live record that names a block, each listed. `cleared`: some link was. False when
// a link could not be written.
bool clear_lost_links(const FileIo& data, const DataHeader& h, const std::string& name,
                      const std::string& memo, bool& cleared, std::vector<std::string>& report) {
  const FileLines said(report, name);
  std::uint32_t slots = std::min(h.slots, h.whole_slots(data.fs.size(data.fd)));
  for (std::uint32_t r = 1; r <= slots; ++r) {
    unsigned char b[kSlotHeaderSize];
    if (!data.read(b, sizeof b, slot_at(h, r))) break;
    SlotHeader slot_header = layout::decode<SlotHeader>(b);
    std::uint32_t link = slot_header.link;
    if ((slot_header.status & slot::kDeleted) || link == 0) continue;
    if (!write_link(data, h, r, 0)) {
      said("record " + std::to_string(r) + ": its link could not be cleared");
      return false;
    }
    cleared = true;
    said("record " + std::to_string(r) + ": its text was in " + base_name(memo) + " (block " +
         std::to_string(link) + "), which is lost; link cleared");
  }
  return true;
}

// Writes an empty memo file in place of what is at `memo`; false, with the reason said, when it could not be
// made.
bool make_empty_memo(platform::FileSystem& fs, const std::string& memo, std::vector<std::string>& report) {
  unsigned char header[kMemoHeaderSize] = {};
  layout::encode(MemoHeader{}, header);
  int fd = fs.open(memo, platform::OpenMode::kCreate);
  bool made = fd >= 0 && fs.truncate(fd, 0) == 0 && FileIo{fs, fd}.write(header, sizeof header, 0);
  if (fd >= 0) fs.close(fd);
  if (!made) {
    report.push_back(base_name(memo) + ": could not be made: " + os_text(fd < 0 ? -fd : EIO));
    return false;
  }
  report.push_back(base_name(memo) + ": made anew, empty");
  return true;
}

// ---- the slot count set from the file ----

// A header whose slot count lies beyond the end of a file of `size` bytes (a file longer than its count is
// the data repair's, which looks at the slots beyond it).
bool count_beyond_end(const DataHeader& h, std::int64_t size) {
  std::uint32_t whole = h.whole_slots(size);
  return !(h.slots == whole || h.counts_fit(size) || whole > h.slots);
}

// A look without taking the file, since most files need nothing: true when the slot count is beyond its end.
bool slot_count_needs_setting(platform::FileSystem& fs, const std::string& name, const FileDecl& decl) {
  RawFile look(fs, name, platform::OpenMode::kReadOnly);
  if (look.fd() < 0) return false;
  DataHeader h;
  bool sound = repair_header(look.io(), decl, h);
  std::int64_t size = fs.size(look.fd());
  return sound && size >= 0 && count_beyond_end(h, size);
}

// The deleted count and the live bounds, counted again over the first `slots` slots.
void recount_live(const FileIo& data, DataHeader& h, std::uint32_t slots) {
  std::uint32_t deleted = 0;
  h.highest = h.lowest = 0;
  for (std::uint32_t r = 1; r <= slots; ++r) {
    unsigned char status = 0;
    if (!data.read(&status, 1, slot_at(h, r))) break;
    if (status & slot::kDeleted) {
      ++deleted;
      continue;
    }
    if (h.lowest == 0) h.lowest = r;
    h.highest = r;
  }
  h.deleted = deleted;
}

// ---- the data file mended from its slots ----

// The heads of the slots of a data file, read once for the mends of the data and the memo file.
struct SlotHeads {
  explicit SlotHeads(std::uint32_t slots) : statuses(slots + 1u, 0), links(slots + 1u, 0) {}
  std::vector<unsigned char> statuses;  // by record number
  std::vector<std::uint32_t> links;
  std::vector<std::uint32_t> deleted;  // in record order
  std::uint32_t highest = 0, lowest = 0;
};

// The header matches the declaration in what the slots are walked by.
bool header_matches(const DataHeader& h, const DataHeader& want) {
  return h.signature == kDataSignature && h.record_length == want.record_length &&
         h.area_offset == want.area_offset && h.keys == want.keys && h.fields == want.fields &&
         ((h.attributes ^ want.attributes) & ~(file_attr::kLocked | file_attr::kCreatable)) == 0;
}

// The lock that another program left in the header: the locked flag and the reserved bytes.
void clear_program_lock(DataHeader& h, const FileLines& mended) {
  if (h.attributes & file_attr::kLocked) {
    h.attributes = static_cast<std::uint16_t>(h.attributes & ~file_attr::kLocked);
    mended("the locked flag left in the header was cleared");
  }
  if (h.reserved != 0) {
    h.reserved = 0;
    mended("the reserved bytes of the header, which lock the file, were cleared");
  }
}

// Whole slots beyond the count are records that an interrupted add wrote: counted in while their status is
// sound. A piece of a slot after the last is cut off.
void count_slots_from_file(const FileIo& data, DataHeader& h, std::int64_t size, const FileLines& mended) {
  std::uint32_t whole = static_cast<std::uint32_t>((size - h.area_offset) / h.record_length);
  std::uint32_t slots = h.slots;
  while (slots < whole) {
    unsigned char status = 0;
    if (!data.read(&status, 1, area_end(h, slots)) || !internal::sound_status(status)) break;
    ++slots;
  }
  if (slots != h.slots) {
    mended("the header counted " + count_of(h.slots, "slot", "slots") + ", the file holds " +
           std::to_string(slots) + " whole; the count was set from the file");
    h.slots = slots;
  }
  std::int64_t end = area_end(h, slots);
  if (size > end && data.fs.truncate(data.fd, end) == 0) {
    mended(count_of(static_cast<std::uint64_t>(size - end), "byte", "bytes") +
           " after the last slot were cut off");
  }
}

// False when a slot head could not be read.
bool read_slot_heads(const FileIo& data, const DataHeader& h, SlotHeads& heads) {
  for (std::uint32_t r = 1; r <= h.slots; ++r) {
    unsigned char b[kSlotHeaderSize];
    if (!data.read(b, sizeof b, slot_at(h, r))) return false;
    SlotHeader slot_header = layout::decode<SlotHeader>(b);
    heads.statuses[r] = slot_header.status;
    heads.links[r] = slot_header.link;
    if (slot_header.status & slot::kDeleted) {
      heads.deleted.push_back(r);
    } else {
      if (heads.lowest == 0) heads.lowest = r;
      heads.highest = r;
    }
  }
  return true;
}

// The chain of deleted slots, when it is not exactly the deleted slots: all of them, in record order.
void rebuild_free_chain(const FileIo& data, DataHeader& h, SlotHeads& heads, const FileLines& mended) {
  std::vector<bool> seen(h.slots + 1u, false);
  std::size_t chained = 0;
  bool sound = true;
  for (std::uint32_t r = h.free_head; r != 0; r = heads.links[r]) {
    if (r > h.slots || !(heads.statuses[r] & slot::kDeleted) || seen[r]) {
      sound = false;
      break;
    }
    seen[r] = true;
    ++chained;
  }
  if (sound && chained == heads.deleted.size()) return;
  const std::vector<std::uint32_t>& deleted = heads.deleted;
  for (std::size_t i = 0; i < deleted.size(); ++i) {
    std::uint32_t next = i + 1 < deleted.size() ? deleted[i + 1] : 0;
    heads.links[deleted[i]] = next;
    write_link(data, h, deleted[i], next);
  }
  h.free_head = deleted.empty() ? 0 : deleted.front();
  mended("the chain of deleted slots was rebuilt from the " +
         count_of(deleted.size(), "deleted slot", "deleted slots"));
}

// A count of the header set to what the slots show.
void recount(const FileLines& mended, const char* what, std::uint32_t& have, std::uint32_t right) {
  if (have == right) return;
  mended(std::string(what) + " " + std::to_string(have) + " was set to " + std::to_string(right));
  have = right;
}

// ---- the memo file mended from the records' chains ----

// A memo file open for a repair, its blocks read and linked by number.
class MemoRepairFile {
 public:
  MemoRepairFile(platform::FileSystem& fs, const std::string& path)
      : file_(fs, path, platform::OpenMode::kReadWrite), io_(file_.io()) {}

  // Reads the header; false when it is not a memo file's.
  bool open() {
    unsigned char head[kMemoHeaderSize];
    if (file_.fd() < 0 || !io_.read(head, sizeof head, 0)) return false;
    header_ = layout::decode<MemoHeader>(head);
    if (header_.signature != kMemoSignature) return false;
    size_ = io_.fs.size(file_.fd());
    if (size_ < static_cast<std::int64_t>(kMemoHeaderSize)) return false;
    blocks_ = static_cast<std::uint32_t>((size_ - static_cast<std::int64_t>(kMemoHeaderSize)) /
                                         static_cast<std::int64_t>(kMemoBlockSize));
    return true;
  }

  std::uint32_t blocks() const { return blocks_; }
  std::uint32_t free_head() const { return header_.free_head; }

  // Bytes after the last whole block cut off.
  void cut_tail(const FileLines& mended) {
    std::int64_t end = offset(blocks_ + 1);
    if (size_ > end && io_.fs.truncate(file_.fd(), end) == 0) {
      mended(count_of(static_cast<std::uint64_t>(size_ - end), "byte", "bytes") +
             " after the last block were cut off");
    }
  }

  std::uint32_t next_of(std::uint32_t b) const {
    unsigned char n[kMemoTextOffset] = {};
    io_.read(n, sizeof n, offset(b));
    return layout::decode<MemoBlockHead>(n).next;
  }
  void set_next(std::uint32_t b, std::uint32_t next) const {
    unsigned char n[kMemoTextOffset];
    layout::encode(MemoBlockHead{next}, n);
    io_.write(n, sizeof n, offset(b));
  }
  void set_free_head(std::uint32_t head) const {
    auto bytes = layout::alone<&MemoHeader::free_head>(head);
    io_.write(bytes.data(), bytes.size(),
              static_cast<std::int64_t>(layout::place<&MemoHeader::free_head>.at));
  }

 private:
  static std::int64_t offset(std::uint32_t b) {
    return static_cast<std::int64_t>(kMemoHeaderSize) +
           static_cast<std::int64_t>(b - 1) * static_cast<std::int64_t>(kMemoBlockSize);
  }

  RawFile file_;
  FileIo io_;
  MemoHeader header_;
  std::int64_t size_ = 0;
  std::uint32_t blocks_ = 0;
};

// Every copy's chain, in record order; a chain that leaves the file, meets another chain or itself is cut
// before that block (a record whose first block is bad loses its text). Returns the record that owns each
// block (0: none).
std::vector<std::uint32_t> cut_broken_chains(const MemoRepairFile& memo, const FileIo& data,
                                             const DataHeader& h, SlotHeads& heads, const FileLines& mended) {
  std::vector<std::uint32_t> owner(memo.blocks() + 1u, 0);
  for (std::uint32_t r = 1; r < heads.statuses.size(); ++r) {
    if ((heads.statuses[r] & slot::kDeleted) || heads.links[r] == 0) continue;
    std::uint32_t previous = 0;
    for (std::uint32_t b = heads.links[r]; b != 0;) {
      std::string why;
      if (b > memo.blocks()) {
        why = "which lies beyond the end of the file";
      } else if (owner[b] == r) {
        why = "which it reached twice";
      } else if (owner[b] != 0) {
        why = "which belongs to record " + std::to_string(owner[b]);
      }
      if (why.empty()) {
        owner[b] = r;
        previous = b;
        b = memo.next_of(b);
        continue;
      }
      if (previous == 0) {
        heads.links[r] = 0;
        write_link(data, h, r, 0);
        mended("record " + std::to_string(r) + ": its text began at block " + std::to_string(b) + ", " + why +
               "; the record now has no text");
      } else {
        memo.set_next(previous, 0);
        mended("record " + std::to_string(r) + ": its text was cut at block " + std::to_string(b) + ", " +
               why + "; the text before it is kept");
      }
      break;
    }
  }
  return owner;
}

// The free chain of blocks, when it is not exactly the blocks of no chain: all of them, in block order.
void rebuild_memo_free_chain(const MemoRepairFile& memo, const std::vector<std::uint32_t>& owner,
                             const FileLines& mended) {
  std::vector<std::uint32_t> free;
  for (std::uint32_t b = 1; b <= memo.blocks(); ++b) {
    if (owner[b] == 0) free.push_back(b);
  }
  std::vector<bool> on_chain(memo.blocks() + 1u, false);
  std::size_t chained = 0;
  bool sound = true;
  for (std::uint32_t b = memo.free_head(); b != 0; b = memo.next_of(b)) {
    if (b > memo.blocks() || owner[b] != 0 || on_chain[b]) {
      sound = false;
      break;
    }
    on_chain[b] = true;
    ++chained;
  }
  if (sound && chained == free.size()) return;
  for (std::size_t i = 0; i < free.size(); ++i)
    memo.set_next(free[i], i + 1 < free.size() ? free[i + 1] : 0);
  memo.set_free_head(free.empty() ? 0 : free.front());
  if (sound) {
    mended(count_of(free.size() - chained, "block that belonged to no chain was",
                    "blocks that belonged to no chain were") +
           " put on the free chain");
  } else {
    mended("the free chain of blocks was rebuilt from the " + count_of(free.size(), "block", "blocks") +
           " that no copy uses");
  }
}

// The memo file of a data file whose slots are sound: each copy's chain cut where it breaks, bytes after the
// last block cut off, the free chain rebuilt from the blocks that belong to no chain.
void repair_memo(platform::FileSystem& fs, const FileIo& data, const DataHeader& h, SlotHeads& heads,
                 const std::string& memo_path, std::vector<std::string>& out) {
  const FileLines mended(out, memo_path);
  MemoRepairFile memo(fs, memo_path);
  if (!memo.open()) return;
  memo.cut_tail(mended);
  const std::vector<std::uint32_t> owner = cut_broken_chains(memo, data, h, heads, mended);
  rebuild_memo_free_chain(memo, owner, mended);
}

}  // namespace

Mend repair_memo_file(Storage& storage, const FileDecl& decl, std::vector<std::string>& report) {
  platform::FileSystem& fs = storage.fs();
  int code = 0;
  const std::string name = storage.full_name(decl.name, code);
  if (code != 0 || !decl.has_memo()) return Mend::kNotNeeded;
  const std::string memo = internal::with_extension(name, "MEM");
  if (!memo_needs_making(fs, name, memo)) return Mend::kNotNeeded;
  RepairHold hold(fs, name);
  if (!hold.held()) {
    report.push_back(base_name(name) + ": " + hold.refusal() + " (" + base_name(memo) + " was not made)");
    return Mend::kRefused;
  }
  DataHeader h;
  if (!repair_header(hold.io(), decl, h)) {
    report.push_back(base_name(memo) + ": not made, since " + base_name(name) + " is not a sound data file");
    return Mend::kRefused;
  }
  // The links first: a repair stopped after them leaves records without text, which the next repair finds
  // with the memo file still missing; one stopped after the memo file leaves nothing that names a lost block.
  bool cleared = false;
  if (!clear_lost_links(hold.io(), h, name, memo, cleared, report)) return Mend::kRefused;
  if (cleared) {
    // A new change stamp, so that stations that read the file before see the change.
    h.stamp = next_stamp(storage.clock().now(), h.stamp);
    if (!write_header(hold.io(), h)) {
      report.push_back(base_name(name) + ": its header could not be written");
      return Mend::kRefused;
    }
  }
  return make_empty_memo(fs, memo, report) ? Mend::kMended : Mend::kRefused;
}

Mend repair_slot_count(Storage& storage, const FileDecl& decl, std::vector<std::string>& report) {
  platform::FileSystem& fs = storage.fs();
  int code = 0;
  const std::string name = storage.full_name(decl.name, code);
  if (code != 0 || !slot_count_needs_setting(fs, name, decl)) return Mend::kNotNeeded;
  RepairHold hold(fs, name);
  if (!hold.held()) {
    report.push_back(base_name(name) + ": " + hold.refusal() + " (its slot count was not set)");
    return Mend::kRefused;
  }
  // Looked at again under the hold: a station may have changed the file since.
  DataHeader h;
  if (!repair_header(hold.io(), decl, h)) return Mend::kNotNeeded;
  std::int64_t size = fs.size(hold.fd());
  if (!count_beyond_end(h, size)) return Mend::kNotNeeded;
  const std::uint32_t whole = h.whole_slots(size);
  // A piece of a slot after the whole ones is a record cut short: it is lost.
  std::string lost;
  if (size > area_end(h, whole)) lost = " (slot " + std::to_string(whole + 1) + " is cut short and lost)";
  report.push_back(base_name(name) + ": slot count set from " + std::to_string(h.slots) + " to " +
                   std::to_string(whole) + ", the whole slots the file holds" + lost);
  h.slots = whole;
  // The deleted count and the live bounds go with the count.
  recount_live(hold.io(), h, whole);
  h.stamp = next_stamp(storage.clock().now(), h.stamp);
  if (!write_header(hold.io(), h)) {
    report.push_back(base_name(name) + ": its header could not be written");
    return Mend::kRefused;
  }
  return Mend::kMended;
}

std::vector<std::string> repair_journal(platform::FileSystem& fs, const std::string& full_name,
                                        bool& failed) {
  failed = false;
  std::vector<std::string> out;
  if (!journal_pending(fs, full_name)) return out;
  const FileLines said(out, journal_name(full_name));
  RawFile data(fs, full_name, platform::OpenMode::kReadWrite);
  if (data.fd() < 0) {
    failed = true;
    said("not put back: " + base_name(full_name) + " " + os_text(-data.fd()));
    return out;
  }
  // The header lock: a journal seen while it is held is one that no station is still writing.
  bool locked = wait_header_lock(fs, data.fd(), platform::LockType::kWrite) == 0;
  Rollback r = roll_back(fs, full_name, internal::with_extension(full_name, "MEM"));
  if (locked) unlock_header(fs, data.fd());
  if (!r.failure.empty()) {
    failed = true;
    said("not put back: " + r.failure);
  } else if (r.applied) {
    said("the interrupted change of record " + std::to_string(r.record) +
         " was put back; the record is as it was before");
  } else if (r.stale) {
    said("emptied without putting it back: " + base_name(full_name) +
         " was changed since by a program that keeps no journal");
  } else if (r.found) {
    said("emptied; it was cut short before the change began");
  }
  return out;
}

std::vector<std::string> repair_data(platform::FileSystem& fs, const std::string& full_name,
                                     const FileDecl& decl, bool& refused) {
  refused = false;
  std::vector<std::string> out;
  const FileLines mended(out, full_name);
  // No station may have the file open, nor any program hold its header lock.
  RepairHold hold(fs, full_name);
  if (!hold.held()) {
    refused = hold.in_use();
    return out;
  }
  const FileIo data = hold.io();
  unsigned char bytes[kHeaderSize];
  if (!data.read(bytes, sizeof bytes, 0)) return out;
  DataHeader h = DataHeader::decode(bytes);
  if (!header_matches(h, DataHeader::for_declaration(decl))) return out;
  // Only a file that holds every slot its header counts.
  const std::int64_t size = fs.size(data.fd);
  if (size < area_end(h, h.slots)) return out;

  clear_program_lock(h, mended);
  count_slots_from_file(data, h, size, mended);
  SlotHeads heads(h.slots);
  if (!read_slot_heads(data, h, heads)) return out;
  rebuild_free_chain(data, h, heads, mended);
  recount(mended, "the deleted count", h.deleted, static_cast<std::uint32_t>(heads.deleted.size()));
  recount(mended, "the highest live record", h.highest, heads.highest);
  recount(mended, "the lowest live record", h.lowest, heads.lowest);
  if (!out.empty()) write_header(data, h);
  if (decl.has_memo()) repair_memo(fs, data, h, heads, internal::with_extension(full_name, "MEM"), out);
  return out;
}

}  // namespace quillard::storage
