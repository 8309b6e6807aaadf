#pragma once

// Key entries (record number, key value) sorted in key order (the value as unsigned bytes, then the record
// number) in bounded memory: collected in a sort area of a given size, which is written as one sorted run to
// a work file whenever it is full; at the end the runs are merged with what is still in memory, taking the
// smallest head each time. The work file is made only when a run must be written, and deleted at the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/handle.h"

namespace quillard::storage {

class EntrySorter {
 public:
  EntrySorter(platform::FileSystem& fs, std::string work_name, std::size_t entry_length,
              std::size_t sort_area);
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  // Adds an entry of the entry length.
  void add(const unsigned char* entry);
  std::uint64_t size() const { return total_; }

  // Ends the collection; then `next` gives the entries in order, and null after the last. An entry given is
  // valid until the next call.
  void finish();
  const unsigned char* next();

  // Entries in key order.
  bool before(const unsigned char* a, const unsigned char* b) const;

 private:
  struct Run {
    std::int64_t offset = 0;  // next unread entry
    std::uint64_t left = 0;   // entries not yet read into the buffer
    std::vector<unsigned char> buffer;
    std::size_t at = 0, filled = 0;
  };
  void sort_area();
  void spill();
  const unsigned char* head(Run& run);

  platform::FileSystem& fs_;
  std::size_t length_;
  std::size_t capacity_;  // entries the sort area takes
  std::vector<unsigned char> area_;
  std::vector<const unsigned char*> sorted_;
  std::size_t sorted_at_ = 0;
  Handle work_;
  std::int64_t work_end_ = 0;
  std::vector<Run> runs_;
  std::uint64_t total_ = 0;
  Run* taken_ = nullptr;  // the run whose head `next` gave last
  bool taken_memory_ = false;
};

}  // namespace quillard::storage
