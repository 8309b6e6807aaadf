#include "storage/memo_file.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/error_codes.h"
#include "storage/bytes.h"

namespace quillard::storage {

namespace {

std::size_t text_length(const char* text, std::size_t size) {
  while (size > 0 && text[size - 1] == ' ')
    --size;
  return size;
}

}  // namespace

namespace {

constexpr std::array<std::uint16_t, 256> crc_table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    t[i] = static_cast<std::uint16_t>(crc);
  }
  return t;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = crc_table();

}  // namespace

std::uint16_t memo_crc(const char* text, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^
                                     kCrcTable[(crc ^ static_cast<unsigned char>(text[i])) & 0xFF]);
  }
  return crc;
}

void MemoFile::invalid() const {
  halt(platform::kInvalidMemoFile, handle.name);
}

void MemoFile::create() const {
  unsigned char h[kMemoHeaderSize] = {};
  put16(h, kMemoSignature);
  handle.write(h, sizeof h, 0);
}

int MemoFile::open_check() const {
  unsigned char h[kMemoHeaderSize];
  if (handle.read(h, sizeof h, 0) != sizeof h || get16(h) != kMemoSignature)
    return platform::kInvalidMemoFile;
  return 0;
}

std::uint32_t MemoFile::free_head() const {
  unsigned char h[kMemoHeaderSize];
  if (handle.read(h, sizeof h, 0) != sizeof h || get16(h) != kMemoSignature) invalid();
  return get32(h + 2);
}

void MemoFile::write_free_head(std::uint32_t head) const {
  unsigned char b[4];
  put32(b, head);
  handle.write(b, 4, 2);
}

std::uint32_t MemoFile::block_count() const {
  std::int64_t size = handle.size();
  if (size <= static_cast<std::int64_t>(kMemoHeaderSize)) return 0;
  return static_cast<std::uint32_t>((size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize);
}

std::uint32_t MemoFile::next_of(std::uint32_t block) const {
  unsigned char b[4];
  if (block == 0 || handle.read(b, 4, block_offset(block)) != 4) invalid();
  return get32(b);
}

void MemoFile::write_block(std::uint32_t block, std::uint32_t next, const char* text,
                           std::size_t length) const {
  std::array<unsigned char, kMemoBlockSize> b{};
  put32(b.data(), next);
  std::memcpy(b.data() + 4, text, length);
  handle.write(b.data(), b.size(), block_offset(block));
}

std::uint32_t MemoFile::pad_for_append() const {
  std::int64_t size = handle.size();
  std::int64_t body = size - static_cast<std::int64_t>(kMemoHeaderSize);
  if (body < 0) invalid();
  std::int64_t rest = body % kMemoBlockSize;
  if (rest != 0) {
    std::vector<unsigned char> zeros(kMemoBlockSize - static_cast<std::size_t>(rest), 0);
    handle.write(zeros.data(), zeros.size(), size);
    body += static_cast<std::int64_t>(zeros.size());
  }
  return static_cast<std::uint32_t>(body / kMemoBlockSize + 1);
}

void MemoFile::read(std::uint32_t link, char* text, std::size_t size) const {
  std::memset(text, ' ', size);
  std::size_t filled = 0;
  std::array<unsigned char, kMemoBlockSize> b;
  for (std::uint32_t block = link; block != 0 && filled < size;) {
    if (handle.read(b.data(), b.size(), block_offset(block)) != b.size()) invalid();
    // Zero bytes after the text of a block read as blanks.
    std::size_t end = kMemoBlockSize;
    while (end > 4 && b[end - 1] == 0)
      b[--end] = ' ';
    std::size_t piece = std::min(kMemoTextSize, size - filled);
    std::memcpy(text + filled, b.data() + 4, piece);
    filled += piece;
    block = get32(b.data());
  }
}

std::uint32_t MemoFile::write_new(const char* text, std::size_t size) const {
  std::size_t length = text_length(text, size);
  if (length == 0) return 0;
  std::size_t pieces = (length + kMemoTextSize - 1) / kMemoTextSize;
  std::uint32_t head = free_head();
  bool used_free = false;
  std::vector<std::uint32_t> blocks;
  std::uint32_t appended = 0;
  const std::uint32_t blocks_in_file = block_count();
  for (std::size_t i = 0; i < pieces; ++i) {
    std::uint32_t b;
    if (head != 0) {
      b = head;
      if (b > blocks_in_file) invalid();  // the free chain leads out of the file
      head = next_of(b);
      used_free = true;
      for (std::uint32_t seen : blocks) {
        if (seen == b) invalid();  // the free chain runs in a circle
      }
    } else {
      if (appended == 0) appended = pad_for_append();
      b = appended++;
    }
    blocks.push_back(b);
  }
  for (std::size_t i = 0; i < pieces; ++i) {
    std::size_t from = i * kMemoTextSize;
    write_block(blocks[i], i + 1 < pieces ? blocks[i + 1] : 0, text + from,
                std::min(kMemoTextSize, length - from));
  }
  if (used_free) write_free_head(head);
  return blocks.front();
}

std::uint32_t MemoFile::rewrite(std::uint32_t link, const char* text, std::size_t size) const {
  std::size_t length = text_length(text, size);
  if (length == 0) {
    if (link != 0) free(link);
    return 0;
  }
  if (link == 0) return write_new(text, size);
  chain(link);  // the old chain is followed in full before a block of it is written
  // The blocks of the new text: the old chain's, in order, as far as the text needs them; then, when the old
  // chain ends first, new blocks at the end of the file. `rest` is what the old chain holds beyond the text.
  std::size_t pieces = (length + kMemoTextSize - 1) / kMemoTextSize;
  std::vector<std::uint32_t> blocks;
  std::uint32_t rest = link;
  while (rest != 0 && blocks.size() < pieces) {
    for (std::uint32_t seen : blocks) {
      if (seen == rest) invalid();  // the old chain runs in a circle
    }
    blocks.push_back(rest);
    rest = next_of(rest);
  }
  if (rest != 0) check_free(rest);  // the rest can be freed: known before a block is written
  std::size_t kept = blocks.size();
  if (kept < pieces) {
    std::uint32_t appended = pad_for_append();
    while (blocks.size() < pieces)
      blocks.push_back(appended++);
  }
  // Written from the last block back to the first, so that every block a chain names exists when it is named:
  // a station reading the record meanwhile follows a whole chain. Cut off from the text, the old chain's rest
  // is then freed.
  for (std::size_t i = pieces; i-- > 0;) {
    std::size_t from = i * kMemoTextSize;
    write_block(blocks[i], i + 1 < pieces ? blocks[i + 1] : 0, text + from,
                std::min(kMemoTextSize, length - from));
  }
  if (rest != 0) free(rest);
  return link;
}

std::vector<std::uint32_t> MemoFile::check_free(std::uint32_t link) const {
  const std::uint32_t head = free_head();
  std::vector<std::uint32_t> blocks = chain(link);
  // A free chain that leads out of the file, or whose head is a block of this chain, is damage: linking the
  // chain in front of it would make the free chain run in a circle.
  if (head > block_count()) invalid();
  for (std::uint32_t block : blocks) {
    if (block == head) invalid();
  }
  return blocks;
}

void MemoFile::free(std::uint32_t link) const {
  const std::vector<std::uint32_t> blocks = check_free(link);
  std::uint32_t head = free_head();
  for (std::uint32_t block : blocks) {
    unsigned char b[4];
    put32(b, head);
    handle.write(b, 4, block_offset(block));
    head = block;
  }
  write_free_head(head);
}

std::vector<std::uint32_t> MemoFile::chain(std::uint32_t link) const {
  std::vector<std::uint32_t> blocks;
  const std::uint32_t limit = block_count();
  for (std::uint32_t block = link; block != 0; block = next_of(block)) {
    if (block > limit) invalid();
    for (std::uint32_t seen : blocks) {
      if (seen == block) invalid();
    }
    blocks.push_back(block);
  }
  return blocks;
}

}  // namespace quillard::storage
