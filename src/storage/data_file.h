#pragma once

// The data file: the 85-byte header that repeats the declaration, and the record area of fixed-length slots.

#include <array>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "storage/declarations.h"
#include "storage/format.h"
#include "storage/handle.h"
#include "storage/layout.h"
#include "storage/stamp.h"

namespace quillard::storage {

struct DataHeader {
  std::uint16_t signature = kDataSignature;
  std::uint16_t attributes = 0;
  std::uint8_t keys = 0;
  std::uint32_t slots = 0;    // highest record number ever allocated
  std::uint32_t deleted = 0;  // deleted slots
  std::uint16_t fields = 0;
  std::uint16_t pictures = 0;
  std::uint16_t arrays = 0;
  std::uint16_t record_length = 0;
  std::uint32_t area_offset = 0;
  std::uint32_t highest = 0;  // highest live record number
  std::uint32_t lowest = 0;   // lowest live record number
  std::uint32_t free_head = 0;
  std::array<char, 12> record_name{};
  std::array<char, 12> memo_name{};
  std::array<char, 3> prefix{};
  std::array<char, 3> record_prefix{};
  std::uint16_t memo_length = 0;
  std::uint16_t memo_width = 0;
  std::uint32_t reserved = 0;
  Stamp stamp;
  std::uint16_t checksum = 0;

  void encode(unsigned char* out) const;
  static DataHeader decode(const unsigned char* in);
  // The header of a new, empty file of the declaration.
  static DataHeader for_declaration(const FileDecl& file);

  std::uint32_t live() const { return slots - deleted; }

  // The number of whole record slots a file of `size` bytes holds (0 when it ends before the record area).
  std::uint32_t whole_slots(std::int64_t size) const;
  // True when the counts agree with a file of `size` bytes: every counted slot is in the file, at most one
  // whole slot lies beyond them (an add stopped before its header was written), and no more slots are deleted
  // than there are. A write on counts that do not agree would land on a phantom slot or on a live record.
  bool counts_fit(std::int64_t size) const;

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u16(0, s.signature);
    io.u16(2, s.attributes);
    io.u8(4, s.keys);
    io.u32(5, s.slots);
    io.u32(9, s.deleted);
    io.u16(13, s.fields);
    io.u16(15, s.pictures);
    io.u16(17, s.arrays);
    io.u16(19, s.record_length);
    io.u32(21, s.area_offset);
    io.u32(25, s.highest);
    io.u32(29, s.lowest);
    io.u32(33, s.free_head);
    io.bytes(37, s.record_name);
    io.bytes(49, s.memo_name);
    io.bytes(61, s.prefix);
    io.bytes(64, s.record_prefix);
    io.u16(67, s.memo_length);
    io.u16(69, s.memo_width);
    io.u32(71, s.reserved);
    io.u32(75, s.stamp.time);
    io.u32(79, s.stamp.date);
    io.u16(83, s.checksum);
  }
};
static_assert(layout::size<DataHeader>() == kHeaderSize);

// The head of a record slot; the record data follows it.
struct SlotHeader {
  std::uint8_t status = 0;  // 0: slot flags
  std::uint32_t link = 0;   // 1: deleted: the next free slot; live with a memo: the first memo block

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.status);
    io.u32(1, s.link);
  }
  bool operator==(const SlotHeader&) const = default;
};
static_assert(layout::size<SlotHeader>() == kSlotHeaderSize);

// Slot operations on an open data file. The header in `header` is what the caller last read or is about to
// write; the slot operations keep its counters, the caller writes it.
class DataFile {
 public:
  Handle handle;
  DataHeader header;
  const FileDecl* decl = nullptr;
  // The slot the last add() took, set before the record is written into it: after a failure inside an ADD it
  // names the slot where the record may stand.
  std::uint32_t adding = 0;

  // Reads the header; returns the number of bytes there were (fewer than 85: not a data file).
  std::size_t read_header(DataHeader& into) const;
  void write_header() const;

  std::int64_t slot_offset(std::uint32_t record) const;
  // The 5-byte slot header; a slot that cannot be read in full stops the program with code 36.
  SlotHeader read_slot_header(std::uint32_t record) const;
  // The record data of a live slot; a short read stops the program with code 36.
  void read_data(std::uint32_t record, unsigned char* data) const;
  // The whole slot in one read: its header, and the record data into `data` (record data length) unless the
  // slot is deleted. Short reads stop the program with code 36 as above.
  SlotHeader read_slot(std::uint32_t record, unsigned char* data) const;
  void write_slot(std::uint32_t record, const SlotHeader& slot, const unsigned char* data) const;
  void write_status(std::uint32_t record, std::uint8_t status) const;

  // Stops the program with code 36 when the header's counts do not agree with the file's length, before an
  // operation writes on them.
  void check_counts() const;
  // Stops the program with code 36 when the head of the free chain is not a deleted slot within the file, or
  // its link leads out of the file: an add would write over a live record or leave a chain that leads
  // nowhere.
  void check_free_head() const;

  // Takes a slot for a new record (the head of the free chain, else a new last slot) and writes the record
  // into it with status "added"; keeps the live bounds. Returns the record number. The head is checked first
  // (check_free_head).
  std::uint32_t add(std::uint32_t link, const unsigned char* data);
  // Marks the slot deleted, links it into the free chain and moves the live bounds.
  void remove(std::uint32_t record, const SlotHeader& slot);
  // Sets a new change stamp in the header (the caller writes the header).
  void stamp(platform::Clock& clock) { header.stamp = next_stamp(clock.now(), header.stamp); }
};

}  // namespace quillard::storage
