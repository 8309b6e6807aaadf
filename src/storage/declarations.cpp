/*
 * Turns file declarations into the byte positions, sort keys and descriptor block that storage
 * works with, and defines the program's six data files. layout_of() resolves a key's field numbers
 * into components, which form() and blank() then apply to raw record data. descriptor_bytes()
 * serialises fields, keys and pictures, and its size fixes where the record area begins. Changing
 * a declaration can therefore move the record area as well as the fields, and existing files would
 * no longer match it.
 */
#include "storage/declarations.h"

#include <algorithm>
#include <cstring>

#include "storage/bytes.h"
#include "storage/format.h"

namespace quillard::storage {

// Takes the furthest field end instead of adding widths, so overlapping fields count once and
// declaration order does not matter. For kCopyFields the last field ends at 200 + 1 = 201; without
// fields the result is 0.
std::uint16_t FileDecl::data_length() const {
  std::uint16_t n = 0;
  for (const FieldDecl& f : fields)
    n = std::max<std::uint16_t>(n, static_cast<std::uint16_t>(f.position + f.width));
  return n;
}

// The layout keeps a pointer to `key`, so the declaration must outlive it. COP:CLIENTKEY, with
// fields 2 and 11, gets components at positions 1 and 87 and a length of 30 + 4 = 34.
KeyLayout layout_of(const FileDecl& file, const KeyDecl& key) {
  KeyLayout k;
  k.decl = &key;
  k.attributes = key.attributes;
  for (std::uint16_t number : key.fields) {
    // Field numbers count from 1 in declaration order; 0 or a number past the last field would
    // index outside the list.
    const FieldDecl& f = file.fields[number - 1u];
    k.components.push_back({f.type, number, f.position, f.width});
    k.length = static_cast<std::uint16_t>(k.length + f.width);
  }
  return k;
}

// Joins the components in key order without separators, so comparing two results byte by byte
// compares the first component first. `out` must have room for `length` bytes and must not overlap
// the record.
void KeyLayout::form(const unsigned char* record, unsigned char* out) const {
  for (const KeyComponent& c : components) {
    const unsigned char* in = record + c.position;
    // The record holds the low byte first: 1 is 01 00 00 00 and becomes 80 00 00 01, while -1
    // becomes 7F FF FF FF and sorts before it. The component's width must be 4, as that is how far
    // `out` advances.
    if (c.type == FieldType::kLong) {
      // Most significant byte first, sign bit inverted: day numbers sort by date, negatives first.
      out[0] = static_cast<unsigned char>(in[3] ^ 0x80);
      out[1] = in[2];
      out[2] = in[1];
      out[3] = in[0];
    } else if (attributes & key_attr::kIgnoresCase) {
      for (std::uint16_t i = 0; i < c.width; ++i) {
        unsigned char ch = in[i];
        // One unsigned comparison covers both ends of the range: characters below 'a' wrap to
        // large values and fail it. 'k' (107) gives 10 and becomes 75, 'K'; bytes outside a to z
        // pass unchanged, whatever the locale.
        out[i] = static_cast<unsigned char>(static_cast<unsigned char>(ch - 'a') < 26 ? ch - 32 : ch);
      }
    } else {
      std::memcpy(out, in, c.width);
    }
    out += c.width;
  }
}

// Every component must be empty, so a single filled one makes the key not blank. Empty means zero
// for a long and all spaces for the other types, and a key without components counts as blank.
bool KeyLayout::blank(const unsigned char* record) const {
  for (const KeyComponent& c : components) {
    const unsigned char* in = record + c.position;
    if (c.type == FieldType::kLong) {
      if (get32(in) != 0) return false;
    } else {
      for (std::uint16_t i = 0; i < c.width; ++i) {
        if (in[i] != ' ') return false;
      }
    }
  }
  return true;
}

// The order is part of the file format: all field descriptors, then each key directly followed by
// its components, then the pictures.
std::vector<unsigned char> descriptor_bytes(const FileDecl& file) {
  std::vector<unsigned char> out;
  for (const FieldDecl& f : file.fields) {
    unsigned char d[kFieldDescriptorSize];
    FieldDescriptor::of(f).encode(d);
    out.insert(out.end(), d, d + sizeof d);
  }
  for (const KeyDecl& key : file.keys) {
    KeyLayout k = layout_of(file, key);
    unsigned char d[kKeyDescriptorSize];
    KeyDescriptor::of(key, k).encode(d);
    out.insert(out.end(), d, d + sizeof d);
    for (const KeyComponent& c : k.components) {
      unsigned char e[kKeyComponentSize];
      KeyComponentDescriptor::of(c).encode(e);
      out.insert(out.end(), e, e + sizeof e);
    }
  }
  for (std::string_view picture : file.pictures) {
    unsigned char l[kPictureHeadSize];
    // The stored length includes the closing zero byte: the 16-character station picture is
    // written with length 17.
    layout::encode(PictureHead{static_cast<std::uint16_t>(picture.size() + 1)}, l);
    out.insert(out.end(), l, l + sizeof l);
    out.insert(out.end(), picture.begin(), picture.end());
    out.push_back(0);
  }
  return out;
}

// Builds the real descriptor block just to measure it, so the offset cannot drift from what
// descriptor_bytes() produces. DataHeader::for_declaration() stores this value as area_offset.
std::uint32_t record_area_offset(const FileDecl& file) {
  return static_cast<std::uint32_t>(kHeaderSize + descriptor_bytes(file).size());
}

namespace {

using FT = FieldType;

// Each position is the previous position plus its width, so widening a field moves all later ones.
// The key lists below refer to these entries by their place, so inserting one also means
// renumbering them.
constexpr FieldDecl kCopyFields[] = {
    {FT::kString, "COP:ALL", 0, 1},
    {FT::kString, "COP:CLIENT", 1, 30},
    {FT::kString, "COP:SALESPERSON", 31, 20},
    {FT::kDecimal, "COP:AMCARTNUM", 51, 2, 3, 0},
    {FT::kDecimal, "COP:FMCARTNUM", 53, 2, 3, 0},
    {FT::kDecimal, "COP:LENGTH", 55, 3, 5, 0},
    {FT::kString, "COP:PRODUCT", 58, 20},
    {FT::kString, "COP:COOP", 78, 1},
    {FT::kLong, "COP:START", 79, 4},
    {FT::kLong, "COP:STOP", 83, 4},
    {FT::kLong, "COP:NEEDEDBY", 87, 4},
    {FT::kString, "COP:WRITER", 91, 20},
    {FT::kLong, "COP:DATEASSIGN", 111, 4},
    {FT::kString, "COP:ANNOUNCER", 115, 20},
    {FT::kLong, "COP:DATECOMPLE", 135, 4},
    {FT::kString, "COP:MUSIC", 139, 50},
    {FT::kString, "COP:MASTER", 189, 6},
    {FT::kString, "COP:CUT", 195, 5},
    {FT::kString, "COP:CASSETTE", 200, 1},
};
constexpr std::uint16_t kClientKeyFields[] = {2, 11};
constexpr std::uint16_t kNeedKeyFields[] = {11};
// The order sets the sort: product (field 7) first, then client (field 2) within a product, giving
// a 20 + 30 = 50 byte key.
constexpr std::uint16_t kProdKeyFields[] = {7, 2};
constexpr std::uint16_t kAnnounceKeyFields[] = {14};
constexpr std::uint16_t kSalesperKeyFields[] = {3};
constexpr KeyDecl kCopyKeys[] = {
    {"COP:CLIENTKEY", 0x10, kClientKeyFields},     {"COP:NEEDKEY", 0x70, kNeedKeyFields},
    {"COP:PRODKEY", 0x30, kProdKeyFields},         {"COP:ANNOUNCEKEY", 0x70, kAnnounceKeyFields},
    {"COP:SALESPERKEY", 0x70, kSalesperKeyFields},
};

// Shared by the four files whose only key is their only field.
constexpr std::uint16_t kFirstField[] = {1};

constexpr FieldDecl kAnnounceFields[] = {{FT::kString, "ANN:NAME", 0, 20}};
constexpr KeyDecl kAnnounceKeys[] = {{"ANN:NAMEKEY", 0x30, kFirstField}};
constexpr FieldDecl kSalesperFields[] = {{FT::kString, "PER:SALESPERSON", 0, 20}};
constexpr KeyDecl kSalesperKeys[] = {{"PER:PERSONKEY", 0x30, kFirstField}};
constexpr FieldDecl kWriterFields[] = {{FT::kString, "WRI:WRITER", 0, 20}};
constexpr KeyDecl kWriterKeys[] = {{"WRI:WRITEKEY", 0x30, kFirstField}};
constexpr FieldDecl kProductFields[] = {{FT::kString, "PRO:PRODUCT", 0, 20}};
constexpr KeyDecl kProductKeys[] = {{"PRO:PRODKEY", 0x30, kFirstField}};

// The last field ends at 98 + 14 = 112, which is the record data length.
constexpr FieldDecl kStationFields[] = {
    {FT::kString, "STA:STATIONNAME1", 0, 30}, {FT::kString, "STA:AMCALLS", 30, 4},
    {FT::kString, "STA:FMCALLS", 34, 4},      {FT::kString, "STA:ADDRESS", 38, 30},
    {FT::kString, "STA:ADDRESS2", 68, 30},    {FT::kPicture, "STA:PHONE", 98, 14, 0, 0, 1},
};
constexpr std::string_view kStationPictures[] = {"p(<<<) ###-####p"};

// Both attribute sets include slot reuse, so check_free_head() examines the chain for every file
// declared here.
constexpr std::uint16_t kMemoFileAttributes =
    file_attr::kCreatable | file_attr::kReusesSlots | file_attr::kHasMemo;
constexpr std::uint16_t kPlainFileAttributes = file_attr::kCreatable | file_attr::kReusesSlots;

}  // namespace

// The only declaration with a memo, so its attributes and its nonzero memo size belong together.
const FileDecl kCopyFile{"COPY.DAT",  "COP",     "RECORD", "COPY",       kMemoFileAttributes,
                         kCopyFields, kCopyKeys, {},       kCopyMemoSize};
const FileDecl kAnnounceFile{"ANNOUNCE.DAT",  "ANN",         "RECORD", "COPY", kPlainFileAttributes,
                             kAnnounceFields, kAnnounceKeys, {},       0};
const FileDecl kSalesperFile{"SALESPER.DAT",  "PER",         "RECORD", "COPY", kPlainFileAttributes,
                             kSalesperFields, kSalesperKeys, {},       0};
// Declared without keys, so its descriptor block goes straight from the fields to the one picture.
const FileDecl kStationFile{"STATION.DAT",  "STA", "RECORD",         "COPY", kPlainFileAttributes,
                            kStationFields, {},    kStationPictures, 0};
const FileDecl kWriterFile{"WRITER.DAT",  "WRI",       "RECORD", "COPY", kPlainFileAttributes,
                           kWriterFields, kWriterKeys, {},       0};
const FileDecl kProductFile{"PRODUCT.DAT",  "PRO",        "RECORD", "COPY", kPlainFileAttributes,
                            kProductFields, kProductKeys, {},       0};

}  // namespace quillard::storage
