#include "storage/data_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/error_codes.h"
#include "storage/bytes.h"
#include "storage/layout.h"

namespace quillard::storage {

namespace {

template <std::size_t N>
std::array<char, N> padded(std::string_view text) {
  std::array<char, N> a;
  a.fill(' ');
  std::memcpy(a.data(), text.data(), std::min(N, text.size()));
  return a;
}

template <class Io, class H>
void header_layout(const Io& io, H& h) {
  io.u16(0, h.signature);
  io.u16(2, h.attributes);
  io.u8(4, h.keys);
  io.u32(5, h.slots);
  io.u32(9, h.deleted);
  io.u16(13, h.fields);
  io.u16(15, h.pictures);
  io.u16(17, h.arrays);
  io.u16(19, h.record_length);
  io.u32(21, h.area_offset);
  io.u32(25, h.highest);
  io.u32(29, h.lowest);
  io.u32(33, h.free_head);
  io.bytes(37, h.record_name);
  io.bytes(49, h.memo_name);
  io.bytes(61, h.prefix);
  io.bytes(64, h.record_prefix);
  io.u16(67, h.memo_length);
  io.u16(69, h.memo_width);
  io.u32(71, h.reserved);
  io.u32(75, h.stamp.time);
  io.u32(79, h.stamp.date);
  io.u16(83, h.checksum);
}

}  // namespace

void DataHeader::encode(unsigned char* out) const {
  std::memset(out, 0, kHeaderSize);
  header_layout(layout::Writer{out}, *this);
}

DataHeader DataHeader::decode(const unsigned char* in) {
  DataHeader h;
  header_layout(layout::Reader{in}, h);
  return h;
}

DataHeader DataHeader::for_declaration(const FileDecl& file) {
  DataHeader h;
  h.attributes = file.attributes;
  h.keys = static_cast<std::uint8_t>(file.keys.size());
  h.fields = static_cast<std::uint16_t>(file.fields.size());
  h.pictures = static_cast<std::uint16_t>(file.pictures.size());
  h.record_length = file.record_length();
  h.area_offset = record_area_offset(file);
  h.record_name = padded<12>(file.record_name);
  h.memo_name = padded<12>(file.memo_name);
  h.prefix = padded<3>(file.prefix);
  h.record_prefix = padded<3>("");
  h.memo_length = file.memo_size;
  return h;
}

std::uint32_t DataHeader::whole_slots(std::int64_t size) const {
  if (record_length == 0 || size <= static_cast<std::int64_t>(area_offset)) return 0;
  std::int64_t slots_in_file = (size - static_cast<std::int64_t>(area_offset)) / record_length;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(slots_in_file, UINT32_MAX));
}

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
  if (n == kHeaderSize) into = DataHeader::decode(buffer);
  return n;
}

void DataFile::write_header() const {
  unsigned char buffer[kHeaderSize];
  header.encode(buffer);
  handle.write(buffer, kHeaderSize, 0);
}

std::int64_t DataFile::slot_offset(std::uint32_t record) const {
  return static_cast<std::int64_t>(header.area_offset) +
         static_cast<std::int64_t>(record - 1) * static_cast<std::int64_t>(header.record_length);
}

SlotHeader DataFile::read_slot_header(std::uint32_t record) const {
  unsigned char b[kSlotHeaderSize];
  if (handle.read(b, kSlotHeaderSize, slot_offset(record)) != kSlotHeaderSize) {
    halt(platform::kInvalidDataFile, handle.name);
  }
  return {b[0], get32(b + 1)};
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
  SlotHeader h{b[0], get32(b + 1)};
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
  b[0] = slot.status;
  put32(b + 1, slot.link);
  std::memcpy(b + kSlotHeaderSize, data, length);
  handle.write(b, kSlotHeaderSize + length, slot_offset(record));
}

void DataFile::write_status(std::uint32_t record, std::uint8_t status) const {
  handle.write(&status, 1, slot_offset(record));
}

void DataFile::check_counts() const {
  if (!header.counts_fit(handle.length())) halt(platform::kInvalidDataFile, handle.name);
}

std::optional<SlotHeader> DataFile::check_free_head() const {
  if (!(header.attributes & file_attr::kReusesSlots) || header.free_head == 0) return std::nullopt;
  if (header.free_head > header.slots || header.deleted == 0) halt(platform::kInvalidDataFile, handle.name);
  SlotHeader head = read_slot_header(header.free_head);
  if (!(head.status & slot::kDeleted) || head.link > header.slots || head.link == header.free_head) {
    halt(platform::kInvalidDataFile, handle.name);
  }
  return head;
}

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
  if (header.lowest == 0 || record < header.lowest) header.lowest = record;
  return record;
}

void DataFile::remove(std::uint32_t record, const SlotHeader& slot_header) {
  unsigned char b[kSlotHeaderSize];
  b[0] = static_cast<std::uint8_t>((slot_header.status | slot::kDeleted) & ~slot::kHeld);
  put32(b + 1, header.free_head);
  handle.write(b, kSlotHeaderSize, slot_offset(record));
  header.free_head = record;
  ++header.deleted;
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
