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

namespace {

// Blocks read a run of consecutive ones at a time: a chain written in one piece lies in consecutive blocks,
// and then one read brings all of it. A block elsewhere starts another read.
class BlockRun {
 public:
  explicit BlockRun(const MemoFile& file) : file_(file) {}

  // The bytes of `block` (zero beyond the end of the file), reading `want` blocks from it when it is not in
  // the run read last; `in_file` is how many of its bytes the file holds.
  const unsigned char* get(std::uint32_t block, std::size_t want, std::size_t& in_file) {
    if (got_ == 0 || block < first_ || static_cast<std::size_t>(block - first_) * kMemoBlockSize >= got_) {
      want = std::clamp<std::size_t>(want, 1, kMostBlocks);
      got_ = file_.handle.read(bytes_.data(), want * kMemoBlockSize, file_.block_offset(block));
      first_ = block;
    }
    std::size_t at = static_cast<std::size_t>(block - first_) * kMemoBlockSize;
    in_file = got_ <= at ? 0 : std::min(kMemoBlockSize, got_ - at);
    if (in_file < kMemoBlockSize) std::memset(bytes_.data() + at + in_file, 0, kMemoBlockSize - in_file);
    return bytes_.data() + at;
  }

 private:
  static constexpr std::size_t kMostBlocks = 8;
  const MemoFile& file_;
  std::array<unsigned char, kMostBlocks * kMemoBlockSize> bytes_;
  std::uint32_t first_ = 0;
  std::size_t got_ = 0;
};

}  // namespace

void MemoFile::invalid() const {
  halt(platform::kInvalidMemoFile, handle.name);
}

void MemoFile::create() const {
  unsigned char h[kMemoHeaderSize] = {};
  layout::encode(MemoHeader{}, h);
  handle.write(h, sizeof h, 0);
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
  handle.write(b.data(), b.size(), layout::place<&MemoHeader::free_head>.at);
}

std::uint32_t MemoFile::block_count() const {
  std::int64_t size = handle.length();
  if (size <= static_cast<std::int64_t>(kMemoHeaderSize)) return 0;
  return static_cast<std::uint32_t>((size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize);
}

std::uint32_t MemoFile::next_of(std::uint32_t block) const {
  unsigned char b[kMemoTextOffset];
  if (block == 0 || handle.read(b, sizeof b, block_offset(block)) != sizeof b) invalid();
  return layout::decode<MemoBlockHead>(b).next;
}

std::uint32_t MemoFile::pad_for_append() const {
  std::int64_t size = handle.length();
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
  BlockRun run(*this);
  for (std::uint32_t block = link; block != 0 && filled < size;) {
    // The blocks the rest of the text takes, read together.
    std::size_t in_file = 0;
    const unsigned char* b = run.get(block, (size - filled + kMemoTextSize - 1) / kMemoTextSize, in_file);
    if (in_file < kMemoBlockSize) invalid();
    // Zero bytes after the text of a block read as blanks (looked for eight at a time).
    std::size_t end = kMemoBlockSize;
    for (std::uint64_t word = 0; end >= kMemoTextOffset + 8; end -= 8) {
      std::memcpy(&word, b + end - 8, 8);
      if (word != 0) break;
    }
    while (end > kMemoTextOffset && b[end - 1] == 0)
      --end;
    std::size_t piece = std::min(kMemoTextSize, size - filled);
    std::size_t text_bytes = std::min(piece, end - kMemoTextOffset);
    std::memcpy(text + filled, b + kMemoTextOffset, text_bytes);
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
    handle.write(bytes.data() + i * kMemoBlockSize, (j - i) * kMemoBlockSize, block_offset(blocks[i]));
    i = j;
  }
  if (used_free) write_free_head(head);
  return blocks.front();
}

std::uint32_t MemoFile::rewrite(std::uint32_t link, const char* text, std::size_t size,
                                const MemoChain* checked) const {
  std::size_t length = text_length(text, size);
  if (length == 0) {
    if (link != 0) free(checked != nullptr ? *checked : check_free(link));
    return 0;
  }
  if (link == 0) return write_new(text, size);
  // The old chain is followed in full before a block of it is written. The blocks of the new text: the old
  // chain's, in order, as far as the text needs them; then, when the old chain ends first, new blocks at the
  // end of the file. `rest` is what the old chain holds beyond the text, freed once it is cut off.
  MemoChain old = checked != nullptr ? *checked : follow(link);
  std::size_t pieces = (length + kMemoTextSize - 1) / kMemoTextSize;
  std::vector<std::uint32_t> blocks(
      old.blocks.begin(),
      old.blocks.begin() + static_cast<std::ptrdiff_t>(std::min(pieces, old.blocks.size())));
  MemoChain rest;
  if (old.blocks.size() > pieces) {
    rest.blocks.assign(old.blocks.begin() + static_cast<std::ptrdiff_t>(pieces), old.blocks.end());
    rest.bytes.assign(old.bytes.begin() + static_cast<std::ptrdiff_t>(pieces * kMemoBlockSize),
                      old.bytes.end());
    // The rest can be freed: known before a block is written (a checked chain's head was checked against all
    // of it).
    if (checked != nullptr) {
      rest.free_head = checked->free_head;
    } else {
      check_head(rest);
    }
  }
  if (blocks.size() < pieces) {
    std::uint32_t appended = pad_for_append();
    while (blocks.size() < pieces)
      blocks.push_back(appended++);
  }
  // Written from the last block back to the first, so that every block a chain names exists when it is named:
  // a station reading the record meanwhile follows a whole chain. Cut off from the text, the old chain's rest
  // is then freed.
  for (std::size_t i = pieces; i-- > 0;) {
    std::array<unsigned char, kMemoBlockSize> b{};
    std::size_t from = i * kMemoTextSize;
    layout::encode(MemoBlockHead{i + 1 < pieces ? blocks[i + 1] : 0}, b.data());
    std::memcpy(b.data() + kMemoTextOffset, text + from, std::min(kMemoTextSize, length - from));
    handle.write(b.data(), b.size(), block_offset(blocks[i]));
  }
  if (!rest.blocks.empty()) free(rest);
  return link;
}

MemoChain MemoFile::follow(std::uint32_t link) const {
  MemoChain chain;
  const std::uint32_t limit = block_count();
  BlockRun run(*this);
  for (std::uint32_t block = link; block != 0;) {
    if (block > limit) invalid();
    for (std::uint32_t seen : chain.blocks) {
      if (seen == block) invalid();
    }
    std::size_t in_file = 0;
    const unsigned char* b = run.get(block, limit - block + 1, in_file);
    if (in_file < kMemoTextOffset) invalid();  // not even its link is there
    chain.blocks.push_back(block);
    chain.bytes.insert(chain.bytes.end(), b, b + kMemoBlockSize);
    block = layout::decode<MemoBlockHead>(b).next;
  }
  return chain;
}

void MemoFile::check_head(MemoChain& chain) const {
  chain.free_head = free_head();
  // A free chain that leads out of the file, or whose head is a block of this chain, is damage: linking the
  // chain in front of it would make the free chain run in a circle.
  if (chain.free_head > block_count()) invalid();
  for (std::uint32_t block : chain.blocks) {
    if (block == chain.free_head) invalid();
  }
}

MemoChain MemoFile::check_free(std::uint32_t link) const {
  MemoChain chain = follow(link);
  check_head(chain);
  return chain;
}

void MemoFile::free(const MemoChain& chain) const {
  // Every block, in chain order, gets the free chain's head as its link and becomes the head. A run of
  // consecutive blocks is written back at once, its texts as they were; a block the file holds only in part
  // gets its link alone.
  std::vector<unsigned char> bytes = chain.bytes;
  const std::vector<std::uint32_t>& blocks = chain.blocks;
  std::uint32_t head = chain.free_head;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    layout::encode(MemoBlockHead{head}, bytes.data() + i * kMemoBlockSize);
    head = blocks[i];
  }
  const std::int64_t end = handle.length();
  auto whole = [&](std::uint32_t block) {
    return block_offset(block) + static_cast<std::int64_t>(kMemoBlockSize) <= end;
  };
  for (std::size_t i = 0; i < blocks.size();) {
    if (!whole(blocks[i])) {
      handle.write(bytes.data() + i * kMemoBlockSize, kMemoTextOffset, block_offset(blocks[i]));
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < blocks.size() && blocks[j] == blocks[j - 1] + 1 && whole(blocks[j]))
      ++j;
    handle.write(bytes.data() + i * kMemoBlockSize, (j - i) * kMemoBlockSize, block_offset(blocks[i]));
    i = j;
  }
  write_free_head(head);
}

}  // namespace quillard::storage
