// The header, the descriptors and the picture table of a data file against its declaration, read straight
// from the file.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/check.h"
#include "storage/check_internal.h"
#include "storage/format.h"

namespace quillard::storage {

using internal::FileLines;
using internal::hex;

namespace {

// A text from a header as a quoted string, bytes outside printable ASCII as \xNN.
std::string shown(const unsigned char* p, std::size_t n) {
  std::string s = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
      s += static_cast<char>(p[i]);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", p[i]);
      s += b;
    }
  }
  return s + "\"";
}

template <std::size_t N>
std::string shown(const std::array<char, N>& a) {
  return shown(reinterpret_cast<const unsigned char*>(a.data()), N);
}

// The bytes of the descriptors and of the picture table, as stored and as declared, walked together.
struct DescriptorWalk {
  const unsigned char* have;
  const unsigned char* want;
  std::size_t at = 0;
};

// Every field descriptor that differs, member by member.
void check_field_descriptors(DescriptorWalk& d, const FileDecl& decl, const FileLines& problem) {
  for (std::size_t i = 0; i < decl.fields.size(); ++i, d.at += kFieldDescriptorSize) {
    FieldDescriptor h = FieldDescriptor::decode(d.have + d.at);
    FieldDescriptor w = FieldDescriptor::decode(d.want + d.at);
    if (h == w) continue;
    std::string field = "field " + std::to_string(i + 1) + " (" + std::string(decl.fields[i].name) + "): ";
    auto number = [&](const char* what, std::uint32_t a, std::uint32_t b) {
      if (a != b) problem(field + what + " " + std::to_string(a) + ", declared " + std::to_string(b));
    };
    number("type", h.type, w.type);
    if (h.name != w.name) problem(field + "name " + shown(h.name.data(), h.name.size()));
    number("position", h.position, w.position);
    number("width", h.width, w.width);
    number("digits", h.digits, w.digits);
    number("decimal places", h.decimals, w.decimals);
    number("array", h.array, w.array);
    number("picture", h.picture, w.picture);
  }
}

// Every key descriptor that differs. `sound` is cleared when one differs in what opening the file compares;
// false when the descriptors cannot be followed further (a count of components that differs).
bool check_key_descriptors(DescriptorWalk& d, const FileDecl& decl, bool& sound, const FileLines& problem) {
  for (std::size_t k = 0; k < decl.keys.size(); ++k) {
    const unsigned char* hb = d.have + d.at;
    const unsigned char* wb = d.want + d.at;
    KeyDescriptor h = KeyDescriptor::decode(hb);
    KeyDescriptor w = KeyDescriptor::decode(wb);
    std::string key = "key " + std::to_string(k + 1) + " (" + std::string(decl.keys[k].name) + "): ";
    if (h.components != w.components) {
      problem(key + std::to_string(h.components) + " components, declared " + std::to_string(w.components));
      return false;
    }
    std::size_t length = w.size();
    d.at += length;
    if (std::memcmp(hb, wb, length) == 0) continue;
    if (h.name != w.name) problem(key + "name " + shown(h.name.data(), h.name.size()));
    if (h.attributes != w.attributes) {
      problem(key + "attributes " + hex(h.attributes) + ", declared " + hex(w.attributes));
      if ((h.attributes & key_attr::kCompared) != (w.attributes & key_attr::kCompared)) sound = false;
    }
    if (h.length != w.length) {
      problem(key + "length " + std::to_string(h.length) + ", declared " + std::to_string(w.length));
      sound = false;
    }
    for (std::size_t c = 0; c < w.components; ++c) {
      std::size_t from = kKeyDescriptorSize + kKeyComponentSize * c;
      if (KeyComponentDescriptor::decode(hb + from) != KeyComponentDescriptor::decode(wb + from)) {
        problem(key + "component " + std::to_string(c + 1) + " differs from the declaration");
      }
    }
  }
  return true;
}

// Every picture whose length or text differs; a length that differs ends the table.
void check_picture_table(DescriptorWalk& d, const FileDecl& decl, const FileLines& problem) {
  for (std::size_t p = 0; p < decl.pictures.size(); ++p) {
    const unsigned char* h = d.have + d.at;
    const unsigned char* w = d.want + d.at;
    std::size_t length = layout::decode<PictureHead>(w).length;
    std::size_t have_length = layout::decode<PictureHead>(h).length;
    std::string picture = "picture " + std::to_string(p + 1) + ": ";
    if (have_length != length) {
      problem(picture + "length " + std::to_string(have_length) + ", declared " + std::to_string(length));
      break;
    }
    const unsigned char* have_text = h + kPictureHeadSize;
    const unsigned char* want_text = w + kPictureHeadSize;
    if (std::memcmp(have_text, want_text, length) != 0) {
      // The text, without the zero byte that ends it (when it does).
      std::size_t text = length - (have_text[length - 1] == 0 ? 1 : 0);
      problem(picture + shown(have_text, text) + ", declared " + shown(want_text, length - 1));
    }
    d.at += kPictureHeadSize + length;
  }
}

// Compares the field, key and picture descriptors with the declaration's; false when the key declarations
// differ in what opening the file compares, or the descriptors cannot be followed.
bool check_descriptors(const unsigned char* have, const std::vector<unsigned char>& want,
                       const FileDecl& decl, const FileLines& problem) {
  DescriptorWalk d{have, want.data()};
  check_field_descriptors(d, decl, problem);
  bool sound = true;
  if (!check_key_descriptors(d, decl, sound, problem)) return false;
  check_picture_table(d, decl, problem);
  return sound;
}

// The header and as many bytes after it as the declaration's descriptors take, read straight from the file;
// the number of bytes read, or -1 when the file could not be opened or read (said as a problem).
long read_stored_header(platform::FileSystem& fs, const std::string& full_name, std::vector<unsigned char>& b,
                        const FileLines& problem) {
  int fd = fs.open(full_name, platform::OpenMode::kReadOnly);
  if (fd < 0) {
    problem(fd == -ENOENT ? std::string("missing") : "cannot be opened: " + internal::os_text(-fd));
    return -1;
  }
  long n = fs.pread(fd, b.data(), b.size(), 0);
  fs.close(fd);
  if (n < 0) {
    problem("cannot be read: " + internal::os_text(static_cast<int>(-n)));
    return -1;
  }
  return n;
}

// Every value of the header that the declaration fixes; true when one differs in what opening the file
// compares or relies on.
bool check_header_values(const DataHeader& h, const DataHeader& want, const FileDecl& decl,
                         const FileLines& problem) {
  bool fatal = false;
  auto number = [&](const char* what, std::uint32_t have, std::uint32_t declared, bool stops) {
    if (have == declared) return;
    problem(std::string(what) + " " + std::to_string(have) + ", declared " + std::to_string(declared));
    fatal = fatal || stops;
  };
  auto text = [&](const char* what, const auto& have, const auto& declared) {
    if (have != declared) problem(std::string(what) + " " + shown(have) + ", declared " + shown(declared));
  };
  // The lock bit is a station's state, and the create bit is set right by every open.
  constexpr std::uint16_t kState = file_attr::kLocked | file_attr::kCreatable;
  if (((h.attributes ^ want.attributes) & ~kState) != 0) {
    problem("attributes " + hex(h.attributes) + ", declared " + hex(want.attributes));
    fatal = true;
  }
  if ((h.attributes & file_attr::kLocked) != 0 || h.reserved != 0) {
    problem("is locked by another program");
    fatal = true;
  }
  number("number of keys", h.keys, want.keys, true);
  number("number of fields", h.fields, want.fields, true);
  number("number of pictures", h.pictures, want.pictures, false);
  number("number of arrays", h.arrays, want.arrays, false);
  number("record length", h.record_length, want.record_length, true);
  number("record area offset", h.area_offset, want.area_offset, true);
  number("memo length", h.memo_length, want.memo_length, decl.has_memo());
  number("memo width", h.memo_width, want.memo_width, false);
  number("header checksum", h.checksum, want.checksum, false);
  text("record name", h.record_name, want.record_name);
  text("memo name", h.memo_name, want.memo_name);
  text("prefix", h.prefix, want.prefix);
  text("record prefix", h.record_prefix, want.record_prefix);
  return fatal;
}

}  // namespace

std::vector<std::string> check_declaration(platform::FileSystem& fs, const std::string& full_name,
                                           const FileDecl& decl, bool& openable) {
  openable = false;
  std::vector<std::string> out;
  const FileLines problem(out, full_name);
  const std::vector<unsigned char> descriptors = descriptor_bytes(decl);
  std::vector<unsigned char> b(kHeaderSize + descriptors.size(), 0);
  const long n = read_stored_header(fs, full_name, b, problem);
  if (n < 0) return out;
  if (n < static_cast<long>(kHeaderSize)) {
    problem("holds " + std::to_string(n) + " bytes, fewer than a data file header");
    return out;
  }
  const DataHeader h = DataHeader::decode(b.data());
  const DataHeader want = DataHeader::for_declaration(decl);
  if (h.signature != kDataSignature) {
    problem("signature " + hex(h.signature) + ", not a data file");
    return out;
  }
  bool fatal = check_header_values(h, want, decl, problem);
  // The descriptors are compared only when the header counts the declared ones, and all of them are there.
  if (h.keys != want.keys || h.fields != want.fields || h.pictures != want.pictures) return out;
  if (n < static_cast<long>(b.size())) {
    problem("the descriptors are cut short: " + std::to_string(n) + " bytes of " + std::to_string(b.size()));
    return out;
  }
  if (!check_descriptors(b.data() + kHeaderSize, descriptors, decl, problem)) fatal = true;
  openable = !fatal;
  return out;
}

}  // namespace quillard::storage
