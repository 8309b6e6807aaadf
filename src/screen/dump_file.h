#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_info.h"

namespace quillard::screen {

// The dump file, in the current folder; every run-time halt appends one entry to it.
inline constexpr std::string_view kDumpFileName = "QUILLARD.DMP";

// One open file as the dump file lists it.
struct DumpOpenFile {
  int number = 0;           // its place in the open-file table
  std::uint8_t handle = 0;  // its handle, shown in hexadecimal
  std::string kind;         // "FILE", "KEY", "INDX", "MEMO", "DOS", "RPT" or "OTHR"
  char state[3] = {' ', ' ',
                   ' '};  // a data file: "C", "O" or "S", then "R", then "L"; blank where not applicable
  std::string name;
};

// One entry of the dump file: the halt report, the lines about the machine and its memory, the open files
// (when there are any) and the closing line. Every line ends with a carriage return and a line feed.
std::string format_dump_entry(std::string_view report, const platform::SystemFacts& facts,
                              const std::vector<DumpOpenFile>& open_files);

// Appends `text` to the file at `path` (created when missing). 0, or a negative errno.
int append_to_file(platform::FileSystem& fs, const std::string& path, std::string_view text);

}  // namespace quillard::screen
