#pragma once

// Every structure of the data, key, memo and journal files, each a struct with the one list of its members
// and their offsets (`members`, run by the walkers of storage/layout.h to encode, decode and find a member),
// checked against its size. docs/FORMAT.md draws them byte by byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/layout.h"
#include "storage/stamp.h"

namespace quillard::storage {

struct FieldDecl;
struct FileDecl;
struct KeyComponent;
struct KeyDecl;
struct KeyLayout;

// ---- the data file: its header, the descriptors, the picture table, the record slots ----

inline constexpr std::uint16_t kDataSignature = 0x3343;
inline constexpr std::size_t kHeaderSize = 85;
inline constexpr std::size_t kSlotHeaderSize = 5;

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

inline constexpr std::size_t kDescriptorNameSize = 16;
inline constexpr std::size_t kFieldDescriptorSize = 27;
inline constexpr std::size_t kKeyDescriptorSize = 19;
inline constexpr std::size_t kKeyComponentSize = 6;

using DescriptorName = std::array<unsigned char, kDescriptorNameSize>;

// The name as a descriptor holds it: blank-padded, cut at 16 characters.
DescriptorName descriptor_name(std::string_view name);

// A field descriptor, 27 bytes.
struct FieldDescriptor {
  std::uint8_t type = 0;       // 0: FieldType
  DescriptorName name{};       // 1: blank-padded
  std::uint16_t position = 0;  // 17: offset in the record data
  std::uint16_t width = 0;     // 19: bytes
  std::uint8_t digits = 0;     // 21
  std::uint8_t decimals = 0;   // 22
  std::uint16_t array = 0;     // 23: always 0
  std::uint16_t picture = 0;   // 25: 1-based into the picture table, 0 for none

  static FieldDescriptor of(const FieldDecl& field);
  static FieldDescriptor decode(const unsigned char* in) { return layout::decode<FieldDescriptor>(in); }
  void encode(unsigned char* out) const { layout::encode(*this, out); }
  bool operator==(const FieldDescriptor&) const = default;

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.type);
    io.bytes(1, s.name);
    io.u16(17, s.position);
    io.u16(19, s.width);
    io.u8(21, s.digits);
    io.u8(22, s.decimals);
    io.u16(23, s.array);
    io.u16(25, s.picture);
  }
};
static_assert(layout::size<FieldDescriptor>() == kFieldDescriptorSize);

// One component of a key descriptor, 6 bytes.
struct KeyComponentDescriptor {
  std::uint8_t type = 0;       // 0: FieldType
  std::uint16_t field = 0;     // 1: 1-based field number
  std::uint16_t position = 0;  // 3: offset in the record data
  std::uint8_t width = 0;      // 5: bytes

  static KeyComponentDescriptor of(const KeyComponent& component);
  static KeyComponentDescriptor decode(const unsigned char* in) {
    return layout::decode<KeyComponentDescriptor>(in);
  }
  void encode(unsigned char* out) const { layout::encode(*this, out); }
  bool operator==(const KeyComponentDescriptor&) const = default;

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.type);
    io.u16(1, s.field);
    io.u16(3, s.position);
    io.u8(5, s.width);
  }
};
static_assert(layout::size<KeyComponentDescriptor>() == kKeyComponentSize);

// The fixed part of a key descriptor, 19 bytes; its components follow it.
struct KeyDescriptor {
  std::uint8_t components = 0;  // 0: number of components
  DescriptorName name{};        // 1: blank-padded
  std::uint8_t attributes = 0;  // 17: key_attr
  std::uint8_t length = 0;      // 18: bytes of the key value

  static KeyDescriptor of(const KeyDecl& key, const KeyLayout& layout);
  static KeyDescriptor decode(const unsigned char* in) { return layout::decode<KeyDescriptor>(in); }
  void encode(unsigned char* out) const { layout::encode(*this, out); }
  bool operator==(const KeyDescriptor&) const = default;

  // The bytes of the whole descriptor with its components.
  std::size_t size() const { return kKeyDescriptorSize + kKeyComponentSize * components; }

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.components);
    io.bytes(1, s.name);
    io.u8(17, s.attributes);
    io.u8(18, s.length);
  }
};
static_assert(layout::size<KeyDescriptor>() == kKeyDescriptorSize);

// The head of an entry of the picture table: the length L of the text with its ending zero byte, which
// follows the head.
struct PictureHead {
  std::uint16_t length = 0;  // 0: L

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u16(0, s.length);
  }
};
inline constexpr std::size_t kPictureHeadSize = layout::size<PictureHead>();

// ---- the key file: its header in block 0, then nodes of entries ----

inline constexpr std::size_t kKeyHeaderUsed = 35;

struct KeyHeader {
  std::uint32_t root = 1;
  std::uint32_t entries = 0;
  std::uint32_t nodes = 1;
  std::uint32_t last_leaf = 1;
  std::uint32_t last_record = 0;
  std::uint32_t first_record = 0;
  std::uint32_t zero = 0;
  std::uint8_t attributes = 0;
  std::uint8_t max_entries = 0;
  std::uint8_t components = 0;
  std::uint16_t entry_length = 0;
  std::uint16_t depth = 1;

  void encode(unsigned char* out) const;  // 35 bytes
  static KeyHeader decode(const unsigned char* in);
  // The header of a new, empty key file.
  static KeyHeader empty(const KeyLayout& key);

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u32(0, s.root);
    io.u32(4, s.entries);
    io.u32(8, s.nodes);
    io.u32(12, s.last_leaf);
    io.u32(16, s.last_record);
    io.u32(20, s.first_record);
    io.u32(24, s.zero);
    io.u8(28, s.attributes);
    io.u8(29, s.max_entries);
    io.u8(30, s.components);
    io.u16(31, s.entry_length);
    io.u16(33, s.depth);
  }
};
static_assert(layout::size<KeyHeader>() == kKeyHeaderUsed);

inline constexpr std::size_t kNodeSize = 512;
inline constexpr std::size_t kNodeHeaderSize = 13;

// The head of a node; the entries follow it.
struct NodeHeader {
  std::uint8_t count = 0;    // 0: entries in the node
  std::uint32_t next = 0;    // 1: the next node of the level, 0 for none
  std::uint32_t prev = 0;    // 5: the previous node of the level, 0 for none
  std::uint32_t parent = 0;  // 9: 0 for the root

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.count);
    io.u32(1, s.next);
    io.u32(5, s.prev);
    io.u32(9, s.parent);
  }
  bool operator==(const NodeHeader&) const = default;
};
static_assert(layout::size<NodeHeader>() == kNodeHeaderSize);

// The head of an entry: the record number in a leaf, the child node above; the key value follows it.
struct EntryHead {
  std::uint32_t number = 0;  // 0

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u32(0, s.number);
  }
};
inline constexpr std::size_t kEntryValueOffset = layout::size<EntryHead>();

inline std::uint32_t entry_number(const unsigned char* entry) {
  return layout::get<&EntryHead::number>(entry);
}
inline void set_entry_number(unsigned char* entry, std::uint32_t number) {
  layout::put<&EntryHead::number>(entry, number);
}
inline const unsigned char* entry_value(const unsigned char* entry) {
  return entry + kEntryValueOffset;
}
inline unsigned char* entry_value(unsigned char* entry) {
  return entry + kEntryValueOffset;
}

// ---- the memo file: its header, then blocks of text ----

inline constexpr std::uint16_t kMemoSignature = 0x334D;
inline constexpr std::size_t kMemoHeaderSize = 6;
inline constexpr std::size_t kMemoBlockSize = 256;
inline constexpr std::size_t kMemoTextSize = 252;

// The header of a memo file; block 1 follows it.
struct MemoHeader {
  std::uint16_t signature = kMemoSignature;  // 0
  std::uint32_t free_head = 0;               // 2: the first block of the chain of freed blocks, 0 for none

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u16(0, s.signature);
    io.u32(2, s.free_head);
  }
  bool operator==(const MemoHeader&) const = default;
};
static_assert(layout::size<MemoHeader>() == kMemoHeaderSize);

// The head of a memo block: the next block of its chain (0: the last); the text follows it, to the end of
// the block.
struct MemoBlockHead {
  std::uint32_t next = 0;  // 0

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u32(0, s.next);
  }
};
inline constexpr std::size_t kMemoTextOffset = layout::size<MemoBlockHead>();
static_assert(kMemoTextOffset + kMemoTextSize == kMemoBlockSize);

// ---- the journal of a change of a copy's text ----

// The journal file: a header, then one piece per write it guards, each a head, the bytes that were there and
// a checksum. Every checksum is FNV-1a over the bytes before it in the header or the piece.
inline constexpr std::size_t kJournalHeaderSize = 44;
inline constexpr std::size_t kJournalPieceHeadSize = 13;
inline constexpr std::uint64_t kJournalNoFile = ~std::uint64_t{0};

struct JournalHeader {
  std::array<unsigned char, 4> signature{'Q', 'J', 'N', '1'};  // 0
  std::uint32_t record = 0;                                    // 4: the record being changed
  std::uint64_t data_length = 0;                               // 8: the data file's before the change
  std::uint64_t memo_length = 0;  // 16: the memo file's, kJournalNoFile when none was open
  Stamp before;                   // 24: the data file's change stamp before the change
  Stamp after;                    // 32: and the one the change writes
  std::uint32_t checksum = 0;     // 40: of the bytes before it

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.bytes(0, s.signature);
    io.u32(4, s.record);
    io.u64(8, s.data_length);
    io.u64(16, s.memo_length);
    io.u32(24, s.before.time);
    io.u32(28, s.before.date);
    io.u32(32, s.after.time);
    io.u32(36, s.after.date);
    io.u32(40, s.checksum);
  }
  bool operator==(const JournalHeader&) const = default;
};
static_assert(layout::size<JournalHeader>() == kJournalHeaderSize);

// The head of a piece; the bytes follow it, then their Checksum.
struct JournalPieceHead {
  std::uint8_t file = 0;     // 0: 0 the data file, 1 the memo file
  std::uint64_t offset = 0;  // 1: where the bytes were
  std::uint32_t length = 0;  // 9: how many

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u8(0, s.file);
    io.u64(1, s.offset);
    io.u32(9, s.length);
  }
  bool operator==(const JournalPieceHead&) const = default;
};
static_assert(layout::size<JournalPieceHead>() == kJournalPieceHeadSize);

// The checksum that ends a piece.
struct JournalChecksum {
  std::uint32_t sum = 0;  // 0

  template <class Io, class S>
  static constexpr void members(const Io& io, S& s) {
    io.u32(0, s.sum);
  }
};
inline constexpr std::size_t kJournalChecksumSize = layout::size<JournalChecksum>();

// FNV-1a over `n` bytes: the checksum of the journal's header and pieces.
std::uint32_t journal_checksum(const unsigned char* p, std::size_t n);

}  // namespace quillard::storage
