#pragma once

// Key entries (record number, key value) sorted in key order (the value as unsigned bytes, then the record
// number) in bounded memory: collected in a sort area of a given size, which is written as one sorted run to
// a work file whenever it is full; at the end the runs are merged with what is still in memory, taking the
// smallest head each time. The work file is made only when a run must be written, and deleted at the end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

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
  std::uint64_t size() const;

  // Ends the collection; then `next` gives the entries in order, and null after the last. An entry given is
  // valid until the next call.
  void finish();
  const unsigned char* next();

  // The sorting itself, for entries of one length (which it is made for).
  class Sorter;

 private:
  std::unique_ptr<Sorter> sorter_;
};

}  // namespace quillard::storage
