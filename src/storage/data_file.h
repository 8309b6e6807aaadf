#pragma once

// The data file: the 85-byte header that repeats the declaration, and the record area of fixed-length slots.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "storage/declarations.h"
#include "storage/format.h"
#include "storage/handle.h"
#include "storage/stamp.h"

namespace quillard::storage {

// Slot operations on an open data file. The header in `header` is what the caller last read or is about to
// write; the slot operations keep its counters, the caller writes it.
class DataFile {
 public:
  Handle handle;
  DataHeader header;
  const FileDecl* decl = nullptr;
  // The length of the record data of the declaration.
  std::size_t data_length() const {
    if (data_length_ == 0) data_length_ = decl->data_length();
    return data_length_;
  }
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
  // The slot header of the head of the free chain, for the add that is to take it (none when the chain is
  // empty or the file does not reuse slots). Stops the program with code 36 when the head is not a deleted
  // slot within the file, or its link leads out of the file: an add would write over a live record or leave
  // a chain that leads nowhere.
  std::optional<SlotHeader> check_free_head() const;

  // Takes a slot for a new record (the head of the free chain as check_free_head gave it, else a new last
  // slot) and writes the record into it with status "added"; keeps the live bounds. Returns the record
  // number.
  std::uint32_t add(std::uint32_t link, const unsigned char* data,
                    const std::optional<SlotHeader>& free_head);
  // Marks the slot deleted, links it into the free chain and moves the live bounds.
  void remove(std::uint32_t record, const SlotHeader& slot);
  // Sets a new change stamp in the header (the caller writes the header).
  void stamp(platform::Clock& clock) { header.stamp = next_stamp(clock.now(), header.stamp); }

 private:
  mutable std::size_t data_length_ = 0;
};

}  // namespace quillard::storage
