#pragma once

// Tar archives made by hand, member by member, with whatever names, kinds and damage a test wants (as a
// user's backup folder may hold them).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quillard::admin::testing {

using Bytes = std::vector<unsigned char>;

// A tar archive made member by member, with whatever names and kinds a test wants.
class TarWriter {
 public:
  enum class Form { kPosix, kGnu };
  explicit TarWriter(Form form = Form::kPosix) : form_(form) {}

  TarWriter& file(const std::string& name, const Bytes& data) { return add(name, '0', data, {}); }
  TarWriter& link(const std::string& name, char type, const std::string& target) {
    return add(name, type, {}, target);
  }
  TarWriter& folder(const std::string& name) { return add(name, '5', {}, {}); }
  // Damages the checksum of the last header.
  TarWriter& break_checksum() {
    bytes_[last_header_ + 148] ^= 0x01;
    return *this;
  }
  // Writes `field` over the last header from `offset` on (a size, a name prefix, a kind), its checksum made
  // right again.
  TarWriter& patch(std::size_t offset, const std::string& field) {
    std::memcpy(&bytes_[last_header_ + offset], field.data(), field.size());
    seal(&bytes_[last_header_]);
    return *this;
  }

  // The archive with its end blocks.
  Bytes finish() const {
    Bytes out = bytes_;
    out.resize(out.size() + 1024, 0);
    return out;
  }

 private:
  TarWriter& add(const std::string& name, char type, const Bytes& data, const std::string& target) {
    unsigned char h[512] = {};
    std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 100));
    std::snprintf(reinterpret_cast<char*>(h + 100), 8, "%07o", 0644);
    std::snprintf(reinterpret_cast<char*>(h + 108), 8, "%07o", 0);
    std::snprintf(reinterpret_cast<char*>(h + 116), 8, "%07o", 0);
    std::snprintf(reinterpret_cast<char*>(h + 124), 12, "%011o", static_cast<unsigned>(data.size()));
    std::snprintf(reinterpret_cast<char*>(h + 136), 12, "%011o", 0);
    h[156] = static_cast<unsigned char>(type);
    std::memcpy(h + 157, target.data(), std::min<std::size_t>(target.size(), 100));
    if (form_ == Form::kPosix) {
      std::memcpy(h + 257,
                  "ustar\0"
                  "00",
                  8);
    } else {
      std::memcpy(h + 257, "ustar  \0", 8);
    }
    seal(h);
    last_header_ = bytes_.size();
    bytes_.insert(bytes_.end(), h, h + 512);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    bytes_.resize((bytes_.size() + 511) / 512 * 512, 0);
    return *this;
  }

  // Writes the checksum of a 512-byte header.
  static void seal(unsigned char* h) {
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
      sum += h[i];
    std::snprintf(reinterpret_cast<char*>(h + 148), 8, "%06o", sum);
  }

  Form form_;
  Bytes bytes_;
  std::size_t last_header_ = 0;
};

}  // namespace quillard::admin::testing
