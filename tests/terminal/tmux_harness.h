#pragma once

// The real program in a real terminal: a tmux server on a private socket with one 80x25 window (extended keys
// on), fed keys with send-keys and read back with capture-pane. The tests skip where tmux is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "built_program.h"

namespace quillard::testing {

namespace fs = std::filesystem;

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a shell command writes on its standard output.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

inline bool tmux_available() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// A test of the built program in a folder of its own. SetUp skips the test where it needs tmux and tmux is
// not installed, fails it where the program is not built, and makes the folder; TearDown removes the folder.
// A derived SetUp calls this one first and returns when it stopped the test (stopped()).
class ProgramFolderTest : public ::testing::Test {
 protected:
  explicit ProgramFolderTest(bool needs_tmux = true) : needs_tmux_(needs_tmux) {}

  void SetUp() override {
    if (needs_tmux_ && !tmux_available()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
    binary_ = quillard_binary();
    ASSERT_TRUE(fs::exists(binary_)) << binary_ << " is not built";
    char tmpl[] = "/tmp/quillard-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool stopped() const { return IsSkipped() || HasFatalFailure(); }

  std::string binary_;  // the built program
  fs::path dir_;        // the test's own folder

 private:
  bool needs_tmux_;
};

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// One tmux server on a private socket, with one window (80x25 unless told) running `command`; the server is
// killed at the end.
class Tmux {
 public:
  explicit Tmux(const std::string& command, int columns = 80, int rows = 25) {
    static int sessions = 0;
    socket_ = "quillard-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -e LANG=C.UTF-8 -e LC_ALL= " + shell_quote(command) + " \\; set -s extended-keys on");
  }
  ~Tmux() {
    std::string path = format("#{socket_path}");
    tmux("kill-server");
    if (!path.empty()) fs::remove(path);  // the server leaves its socket behind
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string tmux(const std::string& args) {
    return output_of("tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
  }
  // Keys by tmux's names ("Enter", "C-j", "Right").
  void send(const std::string& keys) { tmux("send-keys " + keys); }
  // Text typed as it is.
  void type(const std::string& text) { tmux("send-keys -l " + shell_quote(text)); }
  std::string screen() { return tmux("capture-pane -p"); }
  std::string screen_with_colours() { return tmux("capture-pane -e -p"); }
  std::string format(const std::string& f) {
    std::string out = tmux("display-message -p " + shell_quote(f));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
      out.pop_back();
    return out;
  }
  // Waits until the screen shows `text` (or, with `shown` false, no longer shows it); false after `ms`.
  bool wait_for(const std::string& text, bool shown = true, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if ((screen().find(text) != std::string::npos) == shown) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Types the station setup form of a first start: name, AM and FM call letters, the address lines passed
  // over, the phone.
  void fill_station_form() {
    type("wqld radio");
    send("Enter");
    type("wqld");
    send("Enter");
    type("wqlf");
    send("Enter Enter Enter");
    type("8605550100");
    send("Enter");
  }
  // The modes tmux keeps for the pane: alternate screen, cursor shown, application keypad and cursor keys,
  // autowrap.
  std::string modes() {
    return format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{wrap_flag}");
  }

 private:
  std::string socket_;
};

}  // namespace quillard::testing
