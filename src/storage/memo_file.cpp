#include "storage/memo_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/error_codes.h"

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
  layout::encode(MemoHeader{}, h);
  put(h, sizeof h, 0);
}

int MemoFile::open_check() const {
  unsigned char h[kMemoHeaderSize];
  if (handle.read(h, sizeof h, 0) != sizeof h || layout::decode<MemoHeader>(h).signature != kMemoSignature)
    return platform::kInvalidMemoFile;
  return 0;
}

std::uint32_t MemoFile::free_head() const {
  unsigned char h[kMemoHeaderSize];
  if (handle.read(h, sizeof h, 0) != sizeof h) invalid();
  MemoHeader header = layout::decode<MemoHeader>(h);
  if (header.signature != kMemoSignature) invalid();
  return header.free_head;
}

void MemoFile::write_free_head(std::uint32_t head) const {
  auto b = layout::alone<&MemoHeader::free_head>(head);
  put(b.data(), b.size(), layout::place<&MemoHeader::free_head>.at);
}

std::int64_t MemoFile::length() const {
  if (known_length_ < 0) known_length_ = handle.size();
  return known_length_;
}

void MemoFile::put(const void* bytes, std::size_t count, std::int64_t offset) const {
  handle.write(bytes, count, offset);
  if (known_length_ >= 0) known_length_ = std::max(known_length_, offset + static_cast<std::int64_t>(count));
}

std::uint32_t MemoFile::block_count() const {
  std::int64_t size = length();
  if (size <= static_cast<std::int64_t>(kMemoHeaderSize)) return 0;
  return static_cast<std::uint32_t>((size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize);
}

std::uint32_t MemoFile::next_of(std::uint32_t block) const {
  unsigned char b[kMemoTextOffset];
  if (block == 0 || handle.read(b, sizeof b, block_offset(block)) != sizeof b) invalid();
  return layout::decode<MemoBlockHead>(b).next;
}

void MemoFile::write_block(std::uint32_t block, std::uint32_t next, const char* text,
                           std::size_t length) const {
  std::array<unsigned char, kMemoBlockSize> b{};
  layout::encode(MemoBlockHead{next}, b.data());
  std::memcpy(b.data() + kMemoTextOffset, text, length);
  put(b.data(), b.size(), block_offset(block));
}

std::uint32_t MemoFile::pad_for_append() const {
  std::int64_t size = length();
  std::int64_t body = size - static_cast<std::int64_t>(kMemoHeaderSize);
  if (body < 0) invalid();
  std::int64_t rest = body % kMemoBlockSize;
  if (rest != 0) {
    std::vector<unsigned char> zeros(kMemoBlockSize - static_cast<std::size_t>(rest), 0);
    put(zeros.data(), zeros.size(), size);
    body += static_cast<std::int64_t>(zeros.size());
  }
  return static_cast<std::uint32_t>(body / kMemoBlockSize + 1);
}

void MemoFile::read(std::uint32_t link, char* text, std::size_t size) const {
  std::memset(text, ' ', size);
  std::size_t filled = 0;
  // The blocks a full memo takes, read together: a chain written in one piece lies in consecutive blocks, and
  // then one read brings the whole memo. A block elsewhere starts another read.
  const std::size_t most = std::max<std::size_t>(1, (size + kMemoTextSize - 1) / kMemoTextSize);
  std::array<unsigned char, 8 * kMemoBlockSize> small;
  std::vector<unsigned char> large(most > 8 ? most * kMemoBlockSize : 0);
  unsigned char* run = most > 8 ? large.data() : small.data();
  std::uint32_t run_first = 0;
  std::size_t run_blocks = 0;
  for (std::uint32_t block = link; block != 0 && filled < size;) {
    if (run_blocks == 0 || block < run_first || block - run_first >= run_blocks) {
      std::size_t want = std::min(most, (size - filled + kMemoTextSize - 1) / kMemoTextSize);
      std::size_t got = handle.read(run, want * kMemoBlockSize, block_offset(block));
      run_first = block;
      run_blocks = got / kMemoBlockSize;
      if (run_blocks == 0) invalid();
    }
    unsigned char* b = run + static_cast<std::size_t>(block - run_first) * kMemoBlockSize;
    // Zero bytes after the text of a block read as blanks.
    std::size_t end = kMemoBlockSize;
    while (end > kMemoTextOffset && b[end - 1] == 0)
      b[--end] = ' ';
    std::size_t piece = std::min(kMemoTextSize, size - filled);
    std::memcpy(text + filled, b + kMemoTextOffset, piece);
    filled += piece;
    block = layout::decode<MemoBlockHead>(b).next;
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
  // The blocks in chain order; each run of consecutive block numbers is written at once.
  std::vector<unsigned char> bytes(pieces * kMemoBlockSize, 0);
  for (std::size_t i = 0; i < pieces; ++i) {
    std::size_t from = i * kMemoTextSize;
    unsigned char* b = bytes.data() + i * kMemoBlockSize;
    layout::encode(MemoBlockHead{i + 1 < pieces ? blocks[i + 1] : 0}, b);
    std::memcpy(b + kMemoTextOffset, text + from, std::min(kMemoTextSize, length - from));
  }
  for (std::size_t i = 0; i < pieces;) {
    std::size_t j = i + 1;
    while (j < pieces && blocks[j] == blocks[j - 1] + 1)
      ++j;
    put(bytes.data() + i * kMemoBlockSize, (j - i) * kMemoBlockSize, block_offset(blocks[i]));
    i = j;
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
    unsigned char b[kMemoTextOffset];
    layout::encode(MemoBlockHead{head}, b);
    put(b, sizeof b, block_offset(block));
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
