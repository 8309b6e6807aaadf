#pragma once

// The declarations of the six record files: fields, keys, pictures and memo. They are the single source from
// which the files are created and against which opened files are verified, and the record structs below are
// laid out byte for byte as the record data in the files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format.h"
#include "values/types.h"

namespace quillard::storage {

// Field type codes as written in the field descriptors.
enum class FieldType : std::uint8_t { kLong = 1, kString = 3, kPicture = 4, kDecimal = 8 };

// File attribute bits (data file header offset 2).
namespace file_attr {
inline constexpr std::uint16_t kLocked = 0x01;
inline constexpr std::uint16_t kHeaderEncrypted = 0x02;
inline constexpr std::uint16_t kRecordEncrypted = 0x04;
inline constexpr std::uint16_t kHasMemo = 0x08;
inline constexpr std::uint16_t kRefused = 0x10;
inline constexpr std::uint16_t kReusesSlots = 0x20;
inline constexpr std::uint16_t kCreatable = 0x80;
}  // namespace file_attr

// Key attribute bits.
namespace key_attr {
inline constexpr std::uint8_t kKindMask = 0x0F;
inline constexpr std::uint8_t kIndex = 0x01;
inline constexpr std::uint8_t kAllowsDuplicates = 0x10;
inline constexpr std::uint8_t kIgnoresCase = 0x20;
inline constexpr std::uint8_t kIndexesBlanks = 0x40;
inline constexpr std::uint8_t kCompared = kAllowsDuplicates | kIgnoresCase | kIndexesBlanks;
}  // namespace key_attr

// Record slot status bits.
namespace slot {
inline constexpr std::uint8_t kAdded = 0x01;
inline constexpr std::uint8_t kChanged = 0x04;
inline constexpr std::uint8_t kDeleted = 0x10;
inline constexpr std::uint8_t kHeld = 0x40;
}  // namespace slot

struct FieldDecl {
  FieldType type;
  std::string_view name;  // with prefix, "COP:CLIENT"
  std::uint16_t position;
  std::uint16_t width;
  std::uint8_t digits = 0;
  std::uint8_t decimals = 0;
  std::uint16_t picture = 0;  // 1-based into the picture table, 0 = none
};

struct KeyDecl {
  std::string_view name;  // with prefix, "COP:CLIENTKEY"
  std::uint8_t attributes;
  std::span<const std::uint16_t> fields;  // 1-based field numbers, in component order
};

struct FileDecl {
  std::string_view name;  // "COPY.DAT"
  std::string_view prefix;
  std::string_view record_name;
  std::string_view memo_name;
  std::uint16_t attributes;
  std::span<const FieldDecl> fields;
  std::span<const KeyDecl> keys;
  std::span<const std::string_view> pictures;
  std::uint16_t memo_size;  // 0: no memo

  // Length of the record data; the slot on disk is 5 bytes longer.
  std::uint16_t data_length() const;
  std::uint16_t record_length() const { return static_cast<std::uint16_t>(data_length() + 5); }
  bool has_memo() const { return (attributes & file_attr::kHasMemo) != 0; }
};

// One key with its components resolved against the fields.
struct KeyComponent {
  FieldType type;
  std::uint16_t field;  // 1-based
  std::uint16_t position;
  std::uint16_t width;
};

struct KeyLayout {
  const KeyDecl* decl = nullptr;
  std::vector<KeyComponent> components;
  std::uint16_t length = 0;  // key value length
  std::uint8_t attributes = 0;

  std::uint16_t entry_length() const { return static_cast<std::uint16_t>(kEntryValueOffset + length); }
  // Entries per 512-byte node.
  std::uint8_t max_entries() const {
    return static_cast<std::uint8_t>((kNodeSize - kNodeHeaderSize) / entry_length());
  }
  bool indexes_blanks() const { return (attributes & key_attr::kIndexesBlanks) != 0; }
  bool allows_duplicates() const { return (attributes & key_attr::kAllowsDuplicates) != 0; }
  bool is_index() const { return (attributes & key_attr::kKindMask) == key_attr::kIndex; }

  // The key value of a record in key form: strings as stored (upper-cased when the key ignores case), LONG
  // values most significant byte first with the top bit inverted.
  void form(const unsigned char* record, unsigned char* out) const;
  // True when every component of the record is blank (empty string, LONG 0).
  bool blank(const unsigned char* record) const;
};

KeyLayout layout_of(const FileDecl& file, const KeyDecl& key);

// The bytes between the 85-byte header and the record area: the field descriptors, the key descriptors with
// their components, and the picture table.
std::vector<unsigned char> descriptor_bytes(const FileDecl& file);
// The record area offset of a file created from the declaration.
std::uint32_t record_area_offset(const FileDecl& file);

// The record data of the six files, byte for byte as on disk.
struct CopyRecord {
  values::String<1> ALL;
  values::String<30> CLIENT;
  values::String<20> SALESPERSON;
  values::Decimal<3, 0> AMCARTNUM;
  values::Decimal<3, 0> FMCARTNUM;
  values::Decimal<5, 0> LENGTH;
  values::String<20> PRODUCT;
  values::String<1> COOP;
  values::Long START;
  values::Long STOP;
  values::Long NEEDEDBY;
  values::String<20> WRITER;
  values::Long DATEASSIGN;
  values::String<20> ANNOUNCER;
  values::Long DATECOMPLE;
  values::String<50> MUSIC;
  values::String<6> MASTER;
  values::String<5> CUT;
  values::String<1> CASSETTE;
};

struct AnnounceRecord {
  values::String<20> NAME;
};

struct SalesperRecord {
  values::String<20> SALESPERSON;
};

struct StationRecord {
  values::String<30> STATIONNAME1;
  values::String<4> AMCALLS;
  values::String<4> FMCALLS;
  values::String<30> ADDRESS;
  values::String<30> ADDRESS2;
  values::String<14> PHONE;
};

struct WriterRecord {
  values::String<20> WRITER;
};

struct ProductRecord {
  values::String<20> PRODUCT;
};

static_assert(sizeof(CopyRecord) == 201);
static_assert(sizeof(AnnounceRecord) == 20 && sizeof(SalesperRecord) == 20);
static_assert(sizeof(WriterRecord) == 20 && sizeof(ProductRecord) == 20);
static_assert(sizeof(StationRecord) == 112);
static_assert(offsetof(CopyRecord, NEEDEDBY) == 87 && offsetof(CopyRecord, CASSETTE) == 200);
static_assert(offsetof(StationRecord, PHONE) == 98);

// The memo of COPY.DAT: 1200 characters.
inline constexpr std::size_t kCopyMemoSize = 1200;

// The six declarations.
extern const FileDecl kCopyFile;
extern const FileDecl kAnnounceFile;
extern const FileDecl kSalesperFile;
extern const FileDecl kStationFile;
extern const FileDecl kWriterFile;
extern const FileDecl kProductFile;

}  // namespace quillard::storage
