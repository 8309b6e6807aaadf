/*
 * Reads and writes fixed-length slots by record number, and keeps the counts, live bounds and free
 * chain of the in-memory header in step with them. Deleted slots form a last-in, first-out chain:
 * header.free_head names the newest, its link the one deleted before, and 0 ends it. remove()
 * pushes onto this chain and add() pops from it. Neither writes the header to disk, so the caller
 * runs the checks first and write_header() last.
 */
#include "storage/data_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/error_codes.h"
#include "storage/layout.h"

namespace quillard::storage {

namespace {

// The text blank-padded into a name member of the header, cut at its size.
template <std::size_t N>
void pad(std::array<char, N>& a, std::string_view text) {
  // No terminating zero is stored: with N = 8, COP becomes three letters and five blanks.
  a.fill(' ');
  std::memcpy(a.data(), text.data(), std::min(N, text.size()));
}

}  // namespace

void DataHeader::encode(unsigned char* out) const {
  // Clears the whole buffer first, so a byte no member occupies reaches the disk as zero and not
  // as stack contents.
  std::memset(out, 0, kHeaderSize);
  layout::encode(*this, out);
}

DataHeader DataHeader::decode(const unsigned char* in) {
  return layout::decode<DataHeader>(in);
}

// Sets only what follows from the declaration; the slot counts, free chain head and live bounds
// stay as a new DataHeader has them.
DataHeader DataHeader::for_declaration(const FileDecl& file) {
  DataHeader h;
  h.attributes = file.attributes;
  h.keys = static_cast<std::uint8_t>(file.keys.size());
  h.fields = static_cast<std::uint16_t>(file.fields.size());
  h.pictures = static_cast<std::uint16_t>(file.pictures.size());
  h.record_length = file.record_length();
  h.area_offset = record_area_offset(file);
  pad(h.record_name, file.record_name);
  pad(h.memo_name, file.memo_name);
  pad(h.prefix, file.prefix);
  pad(h.record_prefix, "");
  h.memo_length = file.memo_size;
  return h;
}

// Counts complete slots only: with area_offset 200, record_length 25 and size 260, the 60 bytes
// after the offset give 2 and the last 10 are ignored.
std::uint32_t DataHeader::whole_slots(std::int64_t size) const {
  if (record_length == 0 || size <= static_cast<std::int64_t>(area_offset)) return 0;
  std::int64_t slots_in_file = (size - static_cast<std::int64_t>(area_offset)) / record_length;
  // The limit is applied before narrowing, since a larger count would wrap to a small one.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(slots_in_file, UINT32_MAX));
}

// The file must hold all counted slots and may hold one more, because add() writes a new slot
// before the caller writes the header that counts it. With slots at 10, 10 or 11 whole slots pass
// and 12 do not.
bool DataHeader::counts_fit(std::int64_t size) const {
  if (deleted > slots || record_length == 0) return false;
  std::int64_t needed = static_cast<std::int64_t>(area_offset) +
                        static_cast<std::int64_t>(slots) * static_cast<std::int64_t>(record_length);
  if (size < needed) return false;
  return whole_slots(size) <= static_cast<std::uint64_t>(slots) + 1;
}

std::size_t DataFile::read_header(DataHeader& into) const {
  unsigned char buffer[kHeaderSize];
  std::size_t n = handle.read(buffer, kHeaderSize, 0);
  // After a short read the caller's header stays as it was, so the returned count must be checked
  // before using it.
  if (n == kHeaderSize) into = DataHeader::decode(buffer);
  return n;
}

void DataFile::write_header() const {
  unsigned char buffer[kHeaderSize];
  header.encode(buffer);
  handle.write(buffer, kHeaderSize, 0);
}

// Records count from 1: with area_offset 200 and record_length 25, record 3 starts at 250. Record
// 0 is not valid, as the unsigned subtraction would wrap. Widening before the multiplication keeps
// offsets beyond 4 GB exact.
std::int64_t DataFile::slot_offset(std::uint32_t record) const {
  return static_cast<std::int64_t>(header.area_offset) +
         static_cast<std::int64_t>(record - 1) * static_cast<std::int64_t>(header.record_length);
}

SlotHeader DataFile::read_slot_header(std::uint32_t record) const {
  unsigned char b[kSlotHeaderSize];
  if (handle.read(b, kSlotHeaderSize, slot_offset(record)) != kSlotHeaderSize) {
    halt(platform::kInvalidDataFile, handle.name);
  }
  return layout::decode<SlotHeader>(b);
}

void DataFile::read_data(std::uint32_t record, unsigned char* data) const {
  std::size_t length = data_length();
  if (handle.read(data, length, slot_offset(record) + kSlotHeaderSize) != length) {
    halt(platform::kInvalidDataFile, handle.name);
  }
}

SlotHeader DataFile::read_slot(std::uint32_t record, unsigned char* data) const {
  std::size_t length = data_length();
  unsigned char buffer[kSlotHeaderSize + 512];
  std::vector<unsigned char> big;
  unsigned char* b = buffer;
  if (length > 512) {
    big.resize(kSlotHeaderSize + length);
    b = big.data();
  }
  std::size_t n = handle.read(b, kSlotHeaderSize + length, slot_offset(record));
  if (n < kSlotHeaderSize) halt(platform::kInvalidDataFile, handle.name);
  SlotHeader h = layout::decode<SlotHeader>(b);
  // A deleted slot needs only its header to be readable, and `data` is left untouched, so callers
  // test the status before using it.
  if (h.status & slot::kDeleted) return h;
  if (n != kSlotHeaderSize + length) halt(platform::kInvalidDataFile, handle.name);
  std::memcpy(data, b + kSlotHeaderSize, length);
  return h;
}

void DataFile::write_slot(std::uint32_t record, const SlotHeader& slot, const unsigned char* data) const {
  std::size_t length = data_length();
  unsigned char buffer[kSlotHeaderSize + 512];
  unsigned char* b = length <= 512 ? buffer : nullptr;
  std::vector<unsigned char> big;
  if (b == nullptr) {
    big.resize(kSlotHeaderSize + length);
    b = big.data();
  }
  layout::encode(slot, b);
  std::memcpy(b + kSlotHeaderSize, data, length);
  handle.write(b, kSlotHeaderSize + length, slot_offset(record));
}

void DataFile::write_status(std::uint32_t record, std::uint8_t status) const {
  constexpr layout::Place at = layout::place<&SlotHeader::status>;
  unsigned char b[kSlotHeaderSize];
  layout::put<&SlotHeader::status>(b, status);
  // Writes the status member alone, leaving the link and the record on disk as they are; the rest
  // of `b` is never set.
  handle.write(b + at.at, at.size, slot_offset(record) + static_cast<std::int64_t>(at.at));
}

void DataFile::check_counts() const {
  if (!header.counts_fit(handle.length())) halt(platform::kInvalidDataFile, handle.name);
}

std::optional<SlotHeader> DataFile::check_free_head() const {
  if (!(header.attributes & file_attr::kReusesSlots) || header.free_head == 0) return std::nullopt;
  // add() will decrement the deleted count, which would wrap if a chain existed while the count
  // was 0.
  if (header.free_head > header.slots || header.deleted == 0) halt(platform::kInvalidDataFile, handle.name);
  SlotHeader head = read_slot_header(header.free_head);
  // The link becomes the next free_head. A link of 0 is accepted as the end of the chain, but a
  // slot linking to itself would be handed out again after it had been filled.
  if (!(head.status & slot::kDeleted) || head.link > header.slots || head.link == header.free_head) {
    halt(platform::kInvalidDataFile, handle.name);
  }
  return head;
}

// `free_head` must describe the slot header.free_head names now. With free_head 4, its link 7 and
// deleted 2, the record goes into slot 4, free_head becomes 7 and deleted 1. Without it, slots 10
// becomes 11 and the record is 11.
std::uint32_t DataFile::add(std::uint32_t link, const unsigned char* data,
                            const std::optional<SlotHeader>& free_head) {
  std::uint32_t record = 0;
  if (free_head) {
    record = header.free_head;
    header.free_head = free_head->link;
    --header.deleted;
  } else {
    record = ++header.slots;
  }
  adding = record;
  write_slot(record, {slot::kAdded, link}, data);
  if (record > header.highest) header.highest = record;
  // A lowest of 0 means there is no live record, so it needs its own test; highest does not, as
  // any record number exceeds 0.
  if (header.lowest == 0 || record < header.lowest) header.lowest = record;
  return record;
}

// The slot must be live, since removing one already in the chain would link it in twice. Only the
// slot header is rewritten; the record data stays on disk.
void DataFile::remove(std::uint32_t record, const SlotHeader& slot_header) {
  unsigned char b[kSlotHeaderSize];
  layout::encode(SlotHeader{static_cast<std::uint8_t>((slot_header.status | slot::kDeleted) & ~slot::kHeld),
                            header.free_head},
                 b);
  handle.write(b, kSlotHeaderSize, slot_offset(record));
  header.free_head = record;
  ++header.deleted;
  // Searches downward for the next live slot, one read per slot passed: with 2, 5 and 9 live,
  // removing 9 reads 8, 7, 6 and 5. Finding none leaves 0.
  if (record == header.highest) {
    std::uint32_t r = record;
    header.highest = 0;
    while (--r >= 1) {
      if (!(read_slot_header(r).status & slot::kDeleted)) {
        header.highest = r;
        break;
      }
    }
  }
  if (record == header.lowest) {
    header.lowest = 0;
    for (std::uint32_t r = record + 1; r <= header.slots; ++r) {
      if (!(read_slot_header(r).status & slot::kDeleted)) {
        header.lowest = r;
        break;
      }
    }
  }
}

}  // namespace quillard::storage
