#pragma once

// Key building: a key file made anew from the data file, as a compact tree in which every node but the last
// of each level is full.

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/data_file.h"
#include "storage/key_file.h"

namespace quillard::storage {

// The default size of the in-memory sort area; beyond it sorted runs go to the .KTP work file.
inline constexpr std::size_t kDefaultSortArea = 4u << 20;

// The duplicate report (.BLD) of one BUILD, created when the first duplicate is found.
class DuplicateReport {
 public:
  DuplicateReport(platform::FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
  ~DuplicateReport();
  DuplicateReport(const DuplicateReport&) = delete;
  DuplicateReport& operator=(const DuplicateReport&) = delete;

  // Starts a key: its first duplicate writes the heading with the key file's name.
  void start_key(const std::string& key_file_name);
  // The run of equal values that starts with `first` gets its second record; then further records.
  void duplicate(std::uint32_t first_of_run, std::uint32_t record, bool new_run);
  bool created() const { return handle_.is_open(); }

 private:
  void put(const std::string& text);

  platform::FileSystem& fs_;
  std::string name_;
  Handle handle_;
  std::int64_t end_ = 0;
  std::string key_name_;
  bool key_started_ = false;
  int keys_reported_ = 0;
};

// Writes the key file (open, read/write) anew from every live slot of the data file. `work_name` is the .KTP
// work file, used when the entries do not fit in `sort_area` bytes.
void build_key(const DataFile& data, KeyFile& key, const std::string& work_name, DuplicateReport& report,
               std::size_t sort_area = kDefaultSortArea);

}  // namespace quillard::storage
