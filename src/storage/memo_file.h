#pragma once

// The memo file of a data file: chains of 256-byte blocks holding each record's memo text, with a chain of
// freed blocks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/format.h"
#include "storage/handle.h"

namespace quillard::storage {

// CRC-16/ARC (reflected polynomial 0xA001, starting from 0): the change test of the memo buffer.
std::uint16_t memo_crc(const char* text, std::size_t size);

class MemoFile {
 public:
  Handle handle;

  // Writes the 6-byte header of a new, empty memo file.
  void create() const;
  // 0, or 60 when the header cannot be read or its signature is wrong.
  int open_check() const;

  // Fills `text` (size bytes) with the memo whose chain starts at `link`, blanks after the end. A block that
  // cannot be read in full stops the program with code 60.
  void read(std::uint32_t link, char* text, std::size_t size) const;
  // Stores a new memo; returns the first block (0 for an empty text).
  std::uint32_t write_new(const char* text, std::size_t size) const;
  // Stores a changed memo over the chain at `link`; returns the new link.
  std::uint32_t rewrite(std::uint32_t link, const char* text, std::size_t size) const;
  // Returns every block of the chain to the free chain.
  void free(std::uint32_t link) const;
  // The blocks that free(link) would link into the free chain; stops the program with code 60, before
  // anything is written, when the chain cannot be followed or the free chain already holds one of them.
  std::vector<std::uint32_t> check_free(std::uint32_t link) const;
  // The blocks of the chain at `link`, in chain order. A block outside the file or a chain that runs in a
  // circle stops the program with code 60: nothing is written through a chain that cannot be followed.
  std::vector<std::uint32_t> chain(std::uint32_t link) const;

  // The first block of the free chain, from the file.
  std::uint32_t free_head() const;
  std::int64_t block_offset(std::uint32_t block) const {
    return static_cast<std::int64_t>(kMemoHeaderSize) + static_cast<std::int64_t>(block - 1) * kMemoBlockSize;
  }
  // The number of whole or partial blocks the file holds.
  std::uint32_t block_count() const;

  // The length of the file, asked of the file system only when it is not known: it is known from one
  // operation to the next while no other station can have changed the file (the owner forgets it whenever
  // the data file's change stamp moves, or an operation runs without the header lock).
  std::int64_t length() const;
  void forget_length() const { known_length_ = -1; }

 private:
  void write_free_head(std::uint32_t head) const;
  std::uint32_t next_of(std::uint32_t block) const;
  void write_block(std::uint32_t block, std::uint32_t next, const char* text, std::size_t length) const;
  // The number the next appended block gets, after padding the file to a block boundary.
  std::uint32_t pad_for_append() const;
  [[noreturn]] void invalid() const;
  // Writes `count` bytes at `offset`, keeping the known length.
  void put(const void* bytes, std::size_t count, std::int64_t offset) const;

  mutable std::int64_t known_length_ = -1;
};

}  // namespace quillard::storage
