#pragma once

// Fixtures of the admin command tests: a data folder with the commands run in-process on it.

#include <sstream>
#include <string>
#include <vector>

#include "admin/command.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "storage/helpers.h"

namespace quillard::admin::testing {

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

// A temporary data folder and the admin commands run on it, with a fake clock.
class AdminFolder {
 public:
  Outcome run(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    AdminContext context{fs, clock, dir.path(), in, out, err};
    int code = run_admin(args, context);
    return {code, out.str(), err.str()};
  }
  std::string path(const std::string& name) const { return dir.file(name); }

  storage::testing::TempDir dir;
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace quillard::admin::testing
