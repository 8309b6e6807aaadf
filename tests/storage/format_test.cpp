// The field and key descriptors: the bytes the data files hold for the declarations, decoded and encoded
// again, and any 27, 19 or 6 bytes kept through a decode and an encode.

#include <gtest/gtest.h>

#include <initializer_list>
#include <numeric>
#include <string_view>
#include <vector>

#include "storage/bytes.h"
#include "storage/data_file.h"
#include "storage/declarations.h"
#include "storage/format.h"
#include "storage/key_file.h"

namespace quillard::storage {
namespace {

// Builds the bytes a row expects: what comes before the name, the name, what follows it. Taking
// the name as a string_view leaves out the literal's terminating zero, which a plain array copy
// would bring in. Nothing is padded or cut here, so each literal must already be 16 characters
// long: 1 + 16 + 10 makes the 27 bytes of a field descriptor.
std::vector<unsigned char> join(std::initializer_list<unsigned char> before, std::string_view name,
                                std::initializer_list<unsigned char> after) {
  std::vector<unsigned char> b(before);
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), after);
  return b;
}

struct FieldRow {
  const FileDecl* file;
  std::size_t field;  // 0-based
  std::vector<unsigned char> bytes;
};

TEST(DescriptorFormat, FieldDescriptorsAsTheFilesHoldThem) {
  const FieldRow rows[] = {
      {&kCopyFile, 0,
       join({0x03}, "COP:ALL         ", {0x00, 0x00, 0x01, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x00})},
      {&kCopyFile, 5,
       join({0x08}, "COP:LENGTH      ", {0x37, 0x00, 0x03, 0x00, 5, 0, 0x00, 0x00, 0x00, 0x00})},
      {&kCopyFile, 8,
       join({0x01}, "COP:START       ", {0x4F, 0x00, 0x04, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x00})},
      {&kCopyFile, 16,
       join({0x03}, "COP:MASTER      ", {0xBD, 0x00, 0x06, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x00})},
      {&kStationFile, 5,
       join({0x04}, "STA:PHONE       ", {0x62, 0x00, 0x0E, 0x00, 0, 0, 0x00, 0x00, 0x01, 0x00})},
      {&kSalesperFile, 0,
       join({0x03}, "PER:SALESPERSON ", {0x00, 0x00, 0x14, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x00})},
  };
  for (const FieldRow& row : rows) {
    SCOPED_TRACE(row.file->fields[row.field].name);
    // Stops the test before decode reads a full descriptor from a row that is too short.
    ASSERT_EQ(row.bytes.size(), kFieldDescriptorSize);
    FieldDescriptor d = FieldDescriptor::of(row.file->fields[row.field]);
    // No expected row contains 0xEE, so a byte that encode leaves unwritten shows up as a
    // difference.
    std::vector<unsigned char> out(kFieldDescriptorSize, 0xEE);
    d.encode(out.data());
    EXPECT_EQ(out, row.bytes);
    EXPECT_EQ(FieldDescriptor::decode(row.bytes.data()), d);
    // The same bytes stand in the descriptors written for the file.
    std::vector<unsigned char> all = descriptor_bytes(*row.file);
    // Field descriptors come first and have one fixed size, so the position is a plain product:
    // field 5 starts at 5 * 27 = 135.
    std::size_t at = kFieldDescriptorSize * row.field;
    EXPECT_EQ(
        std::vector<unsigned char>(all.begin() + static_cast<std::ptrdiff_t>(at),
                                   all.begin() + static_cast<std::ptrdiff_t>(at + kFieldDescriptorSize)),
        row.bytes);
  }
}

struct KeyRow {
  const FileDecl* file;
  std::size_t key;                   // 0-based
  std::vector<unsigned char> bytes;  // the descriptor with its components
};

// The expected bytes agree with the field rows above: COP:LENGTH starts at 0x37 and takes 3 bytes,
// and the first component of COP:PRODKEY starts at 0x3A. The second byte after a key's name is the
// sum of its component lengths, for COP:CLIENTKEY 0x1E + 0x04 = 0x22.
TEST(DescriptorFormat, KeyDescriptorsAsTheFilesHoldThem) {
  const KeyRow rows[] = {
      {&kCopyFile, 0,
       join({0x02}, "COP:CLIENTKEY   ",
            {0x10, 0x22, 0x03, 0x02, 0x00, 0x01, 0x00, 0x1E, 0x01, 0x0B, 0x00, 0x57, 0x00, 0x04})},
      {&kCopyFile, 1, join({0x01}, "COP:NEEDKEY     ", {0x70, 0x04, 0x01, 0x0B, 0x00, 0x57, 0x00, 0x04})},
      {&kCopyFile, 2,
       join({0x02}, "COP:PRODKEY     ",
            {0x30, 0x32, 0x03, 0x07, 0x00, 0x3A, 0x00, 0x14, 0x03, 0x02, 0x00, 0x01, 0x00, 0x1E})},
      {&kWriterFile, 0, join({0x01}, "WRI:WRITEKEY    ", {0x30, 0x14, 0x03, 0x01, 0x00, 0x00, 0x00, 0x14})},
  };
  for (const KeyRow& row : rows) {
    const KeyDecl& decl = row.file->keys[row.key];
    SCOPED_TRACE(decl.name);
    KeyLayout layout = layout_of(*row.file, decl);
    KeyDescriptor d = KeyDescriptor::of(decl, layout);
    // The size includes the components: 19 + 2 * 6 = 31 bytes for a key of two, 25 for a key of
    // one.
    ASSERT_EQ(row.bytes.size(), d.size());
    std::vector<unsigned char> out(d.size(), 0xEE);
    d.encode(out.data());
    // KeyDescriptor::encode fills only the 19 bytes at the front; the components go behind it in
    // key order, at 19 and then 25.
    for (std::size_t c = 0; c < layout.components.size(); ++c)
      KeyComponentDescriptor::of(layout.components[c])
          .encode(out.data() + kKeyDescriptorSize + kKeyComponentSize * c);
    EXPECT_EQ(out, row.bytes);
    EXPECT_EQ(KeyDescriptor::decode(row.bytes.data()), d);
    for (std::size_t c = 0; c < layout.components.size(); ++c) {
      EXPECT_EQ(KeyComponentDescriptor::decode(row.bytes.data() + kKeyDescriptorSize + kKeyComponentSize * c),
                KeyComponentDescriptor::of(layout.components[c]));
    }
    // The same bytes stand in the descriptors written for the file, after the field descriptors and the keys
    // before this one.
    std::vector<unsigned char> all = descriptor_bytes(*row.file);
    std::size_t at = kFieldDescriptorSize * row.file->fields.size();
    // Keys differ in length with their number of components, so the ones before must be added up.
    // The third key of the copy file starts at 19 * 27 + 31 + 25 = 569.
    for (std::size_t k = 0; k < row.key; ++k)
      at += KeyDescriptor::of(row.file->keys[k], layout_of(*row.file, row.file->keys[k])).size();
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + static_cast<std::ptrdiff_t>(at),
                                         all.begin() + static_cast<std::ptrdiff_t>(at + d.size())),
              row.bytes);
  }
}

TEST(DescriptorFormat, EveryByteSurvivesADecodeAndAnEncode) {
  std::vector<unsigned char> in(kFieldDescriptorSize);
  // The values run from 0x81 to 0x9B, all different and none zero, so a byte that is dropped,
  // swapped or cut to seven bits cannot pass unnoticed.
  std::iota(in.begin(), in.end(), static_cast<unsigned char>(0x81));
  std::vector<unsigned char> out(in.size(), 0);
  FieldDescriptor::decode(in.data()).encode(out.data());
  EXPECT_EQ(out, in);

  // Shrinking keeps the leading values, so the shorter descriptors are tested with the same
  // pattern.
  in.resize(kKeyDescriptorSize);
  // Clearing matters as much as the new size: the old output equals the input and would hide a
  // byte that encode skips.
  out.assign(in.size(), 0);
  KeyDescriptor::decode(in.data()).encode(out.data());
  EXPECT_EQ(out, in);

  in.resize(kKeyComponentSize);
  out.assign(in.size(), 0);
  KeyComponentDescriptor::decode(in.data()).encode(out.data());
  EXPECT_EQ(out, in);
}

TEST(HeaderFormat, EveryByteSurvivesADecodeAndAnEncode) {
  std::vector<unsigned char> in(kHeaderSize);
  // The first two bytes become 0x21 and 0x22, not the signature a new header writes, so decode has
  // to keep what it read there.
  std::iota(in.begin(), in.end(), static_cast<unsigned char>(0x21));
  std::vector<unsigned char> out(in.size(), 0);
  DataHeader::decode(in.data()).encode(out.data());
  EXPECT_EQ(out, in);

  in.resize(kKeyHeaderUsed);
  out.assign(in.size(), 0);
  KeyHeader::decode(in.data()).encode(out.data());
  EXPECT_EQ(out, in);
}

// Many offsets are odd, such as slots at 5 and the record length at 19, so the members cannot be
// copied as one aligned struct. Values with differing bytes reveal a wrong byte order or a
// neighbour written over them.
TEST(HeaderFormat, MembersStandAtTheirOffsets) {
  DataHeader h;
  h.attributes = 0x00A8;
  h.slots = 0x04030201;
  h.record_length = 0x0105;
  // The copy file's own record area offset, as worked out in the last test.
  h.area_offset = 735;
  h.free_head = 0x0A0B0C0D;
  h.memo_length = 1200;
  h.stamp.time = 0x11223344;
  h.stamp.date = 0x55667788;
  h.checksum = 0xBEEF;
  unsigned char b[kHeaderSize];
  h.encode(b);
  // Never assigned above: a default-constructed header already carries this value.
  EXPECT_EQ(get16(b + 0), 0x3343u);
  EXPECT_EQ(get16(b + 2), 0x00A8u);
  EXPECT_EQ(get32(b + 5), 0x04030201u);
  EXPECT_EQ(get16(b + 19), 0x0105u);
  EXPECT_EQ(get32(b + 21), 735u);
  EXPECT_EQ(get32(b + 33), 0x0A0B0C0Du);
  EXPECT_EQ(get16(b + 67), 1200u);
  EXPECT_EQ(get32(b + 75), 0x11223344u);
  EXPECT_EQ(get32(b + 79), 0x55667788u);
  EXPECT_EQ(get16(b + 83), 0xBEEFu);

  KeyHeader k;
  k.root = 7;
  k.last_record = 0x01020304;
  k.attributes = 0x30;
  // What a 512-byte node holds for a 20-byte key: 13 bytes of node head and 20 entries of 24 bytes
  // make 493, and one more entry would need 517.
  k.max_entries = 20;
  k.entry_length = 24;
  k.depth = 2;
  unsigned char kb[kKeyHeaderUsed];
  k.encode(kb);
  EXPECT_EQ(get32(kb + 0), 7u);
  EXPECT_EQ(get32(kb + 16), 0x01020304u);
  // Attributes and the entry limit take one byte each, so they are compared directly.
  EXPECT_EQ(kb[28], 0x30);
  EXPECT_EQ(kb[29], 20);
  EXPECT_EQ(get16(kb + 31), 24u);
  EXPECT_EQ(get16(kb + 33), 2u);
}

// The sizes are written as numbers, not as the named constants, so a changed constant fails here
// instead of moving both sides. The copy file comes to 85 + 513 + 95 + 42 = 735.
TEST(DescriptorFormat, RecordAreaFollowsTheHeaderAndDescriptors) {
  // 19 fields, 5 keys with 7 components between them, no pictures.
  EXPECT_EQ(record_area_offset(kCopyFile), 85u + 19u * 27u + 5u * 19u + 7u * 6u);
  // 6 fields, no keys, one picture of 16 characters with its length and its terminating zero.
  EXPECT_EQ(record_area_offset(kStationFile), 85u + 6u * 27u + 2u + 17u);
  // One field and one key with a single component, no picture: 137.
  EXPECT_EQ(record_area_offset(kAnnounceFile), 85u + 27u + 19u + 6u);
}

}  // namespace
}  // namespace quillard::storage
