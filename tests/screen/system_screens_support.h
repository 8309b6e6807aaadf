#pragma once

// Fixtures of the tests of the help, stop, halt and critical-error screens: a headless display over a fake
// clock, a fresh folder, hand-made help files and the help compiler.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "built_program.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/headless_console.h"
#include "platform/settings.h"
#include "screen/display.h"
#include "temp_folder.h"

namespace quillard::screen::testing {

using TempDir = ::quillard::testing::TempFolder;

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A display on the headless console, sounds on, no blanking.
struct Screen {
  platform::FakeClock clock;
  platform::HeadlessConsole console{clock};
  platform::Settings settings = [] {
    platform::Settings s;
    s.blank_minutes = 0;
    return s;
  }();
  Display display{console, clock, settings};

  // Fills the screen with a recognisable pattern, so that restoring it can be checked cell by cell.
  void fill_pattern() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        console.cells().at(r, c) = platform::Cell{static_cast<std::uint8_t>('A' + (r + c) % 26),
                                                  static_cast<std::uint8_t>(0x10 + (r * 3 + c) % 0x60)};
  }
};

// The folder where the build puts the program, the help file and the tools.
inline std::string binary_dir() {
  return ::quillard::testing::build_folder();
}

// Runs the help compiler on `source` (written to a file in `dir`); its exit status, and its messages in
// `messages`.
inline int compile_help(const TempDir& dir, const std::string& source, const std::string& output,
                        std::string* messages = nullptr) {
  write_file(dir.file("source.txt"), source);
  std::string log = dir.file("compiler.log");
  std::string command = "'" + binary_dir() + "/tools/help_compiler' -o '" + output + "' '" +
                        dir.file("source.txt") + "' 2>'" + log + "'";
  int status = std::system(command.c_str());
  if (messages != nullptr) *messages = read_file(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Little-endian numbers for hand-made files.
inline void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace quillard::screen::testing
