#pragma once

// Pieces shared by the check and the repair sources (check.cpp, check_keys.cpp, check_declaration.cpp,
// repair.cpp); not for procedures.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "storage/data_file.h"
#include "storage/declarations.h"
#include "storage/storage.h"

namespace quillard::storage::internal {

// The name of a file without its folder, as every line of a check or a repair names it.
std::string base_name(const std::string& full);

// The system's own reason, as the people who look after the folder need it.
std::string os_text(int err);

// A number as four or more hexadecimal digits: "0x00A0".
std::string hex(std::uint32_t v);

// "1 slot", "3 slots".
std::string count_of(std::uint64_t n, const char* one, const char* many);

// The lines a check or a repair says about one file: each text with the file's name in front.
class FileLines {
 public:
  FileLines(std::vector<std::string>& out, const std::string& full_name)
      : out_(out), name_(base_name(full_name)) {}
  void operator()(const std::string& text) const { out_.push_back(name_ + ": " + text); }

 private:
  std::vector<std::string>& out_;
  std::string name_;
};

// A set of numbers from 0 to n - 1, one bit each.
class Bits {
 public:
  explicit Bits(std::uint64_t n) : words_((n + 63) / 64, 0) {}
  bool test(std::uint64_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
  // Sets the bit; returns whether it was set before.
  bool set(std::uint64_t i) {
    bool was = test(i);
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
    return was;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// A status byte that a station writes: "added", with nothing but the known flags.
bool sound_status(std::uint8_t status);

// The record area of an open data file, walked slot by slot in pieces of about a megabyte, up to `slots` (the
// header's count, or the whole slots of a file cut short).
class SlotArea {
 public:
  using Each = std::function<void(std::uint32_t record, const unsigned char* slot)>;

  SlotArea(const DataFile& data, std::uint32_t slots);
  std::uint32_t slots() const { return slots_; }
  // Calls `each(record, slot bytes)` for every slot in order.
  void each(const Each& each);

 private:
  const DataFile& data_;
  std::uint32_t slots_;
  std::uint32_t per_chunk_;
  std::vector<unsigned char> area_;
};

// The tree of one key file walked level by level, with every problem of its nodes and of its header's
// figures; `sink` is given every leaf entry in chain order.
using EntrySink = std::function<void(std::uint32_t record, const unsigned char* value)>;
void walk_tree(KeyFile& key, std::vector<std::string>& out, const EntrySink& sink);

// The tree of a key, and its entries against the live records of the area.
void check_key(File& file, KeyFile& key, SlotArea& area, std::vector<std::string>& out);

// The header and root node of a key file, read before the key file is opened so that opening it cannot refuse
// the file or stop the program. False when the key cannot be walked.
bool key_header_sound(KeyFile& key, std::vector<std::string>& out);

}  // namespace quillard::storage::internal
