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

// A chain followed in full before anything is written through it: its blocks in chain order with the bytes
// they hold, and the head of the free chain it is to be linked in front of.
struct MemoChain {
  std::vector<std::uint32_t> blocks;
  std::vector<unsigned char> bytes;  // kMemoBlockSize a block, in chain order, as the file holds them
  std::uint32_t free_head = 0;
};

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
  // Stores a changed memo over the chain at `link`; returns the new link. `checked`: the chain as check_free
  // gave it, when nothing has been written to the memo file since (it is then not followed again).
  std::uint32_t rewrite(std::uint32_t link, const char* text, std::size_t size,
                        const MemoChain* checked = nullptr) const;
  // The chain at `link`, to be freed: followed in full, with the free chain's head, before anything is
  // written. A block outside the file, a chain that runs in a circle, a free chain that leads out of the file
  // or whose head is one of the chain's blocks stops the program with code 60.
  MemoChain check_free(std::uint32_t link) const;
  // Returns every block of a chain checked by check_free to the free chain (nothing else may have been
  // written to the memo file since).
  void free(const MemoChain& chain) const;

  // The first block of the free chain, from the file.
  std::uint32_t free_head() const;
  std::int64_t block_offset(std::uint32_t block) const {
    return static_cast<std::int64_t>(kMemoHeaderSize) + static_cast<std::int64_t>(block - 1) * kMemoBlockSize;
  }
  // The number of whole or partial blocks the file holds.
  std::uint32_t block_count() const;

 private:
  // The chain at `link`, followed to its end. A block outside the file or a chain that runs in a circle stops
  // the program with code 60: nothing is written through a chain that cannot be followed.
  MemoChain follow(std::uint32_t link) const;
  // Reads the free chain's head into `chain` and checks it against the chain's blocks.
  void check_head(MemoChain& chain) const;
  void write_free_head(std::uint32_t head) const;
  std::uint32_t next_of(std::uint32_t block) const;
  // The number the next appended block gets, after padding the file to a block boundary.
  std::uint32_t pad_for_append() const;
  [[noreturn]] void invalid() const;
};

}  // namespace quillard::storage
