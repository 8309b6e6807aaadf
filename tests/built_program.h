#pragma once

// Where the build put the program, its help file and the tools, for the tests that run them as processes:
// the folder the build names for every test (QUILLARD_TEST_BINARY_DIR), or, for a test program run by hand,
// the build folder two above it (build/tests/<module>/<program>).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quillard::testing {

inline std::string build_folder() {
  if (const char* dir = std::getenv("QUILLARD_TEST_BINARY_DIR"); dir != nullptr && *dir != '\0') return dir;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return (self.parent_path() / ".." / "..").lexically_normal().string();
}

inline std::string quillard_binary() {
  return build_folder() + "/quillard";
}

// True when `program` is found along PATH.
inline bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace quillard::testing
