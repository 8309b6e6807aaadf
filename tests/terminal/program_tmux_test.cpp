// The real program in a real terminal: `quillard` started from a shell inside tmux (extended keys on, 80x25)
// in an empty folder, set up, walked through, used for a backup, and quit with q. Skipped where tmux is not
// installed.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillard {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string output_of(const std::string& command) {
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

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A tmux server of its own (a private socket) with one 80x25 window running a shell; killed at the end.
class Terminal {
 public:
  Terminal() {
    static int sessions = 0;
    socket_ = "quillard-program-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    tmux("-f /dev/null new-session -d -x 80 -y 25 " + quoted("env PS1='$ ' sh") +
         " \\; set -s extended-keys on");
  }
  ~Terminal() {
    std::string path = format("#{socket_path}");
    tmux("kill-server");
    if (!path.empty()) fs::remove(path);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::string tmux(const std::string& args) {
    return output_of("tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
  }
  void keys(const std::string& names) { tmux("send-keys " + names); }
  void type(const std::string& text) { tmux("send-keys -l " + quoted(text)); }
  std::string screen() { return tmux("capture-pane -p"); }
  std::string format(const std::string& f) {
    std::string out = tmux("display-message -p " + quoted(f));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
      out.pop_back();
    return out;
  }
  // Waits until the screen shows `text` (or, with `shown` false, no longer shows it).
  bool wait_for(const std::string& text, bool shown = true, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if ((screen().find(text) != std::string::npos) == shown) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The modes tmux keeps for the pane: alternate screen, cursor shown, keypad, cursor keys, autowrap.
  std::string modes() {
    return format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{wrap_flag}");
  }

 private:
  std::string socket_;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

TEST(ProgramInTmux, SetUpWalkedBackedUpAndQuitWithTheTerminalAsItWas) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  const char* build = std::getenv("QUILLARD_TEST_BINARY_DIR");
  ASSERT_NE(build, nullptr) << "QUILLARD_TEST_BINARY_DIR is not set";
  const std::string binary = std::string(build) + "/quillard";
  ASSERT_TRUE(fs::exists(binary)) << binary;
  char tmpl[] = "/tmp/quillard-program-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const bool have_tar = std::system("command -v tar >/dev/null 2>&1 && command -v gzip >/dev/null 2>&1") == 0;

  {
    Terminal t;
    ASSERT_TRUE(t.wait_for("$"));
    const std::string modes_before = t.modes();
    t.type("cd " + quoted(dir.string()) + " && stty -g > .before; PATH=" + quoted(std::string(build)) +
           ":$PATH QUILLARD_TERM_COLOURS=16 " + quoted(binary) + "; echo EXIT=$?; stty -g > .after");
    t.keys("Enter");

    // A new installation: the setup form first.
    ASSERT_TRUE(t.wait_for("Record will be Added")) << t.screen();
    const std::string modes = t.modes();
    EXPECT_EQ(modes.substr(0, 1) + modes.substr(3), "1 1 0 0")
        << modes << ": alternate screen, application keypad, no autowrap";
    t.type("wqld radio");
    t.keys("Enter");
    t.type("wqld");
    t.keys("Enter");
    t.type("wqlf");
    t.keys("Enter Enter Enter");
    t.type("8605550100");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Record will be Added", false)) << t.screen();
    ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
    std::vector<std::string> rows = lines(t.screen());
    ASSERT_GE(rows.size(), 20u);
    EXPECT_NE(rows[7].find("WQLD RADIO"), std::string::npos) << "the station box, row 8:\n" << t.screen();
    EXPECT_NE(rows[10].find("(860) 555-0100"), std::string::npos) << t.screen();
    EXPECT_NE(rows[18].find("Bytes Memory Free"), std::string::npos) << t.screen();
    EXPECT_NE(rows[24].find("Quillard by HVN"), std::string::npos) << t.screen();

    // The pull-downs, walked with Right from Copy round to Copy again.
    t.keys("Enter");
    const char* firsts[] = {"1. Company Name....", "1. Account Exec..",  "1. Single........",
                            "1. Setup..........",  "1. Program Info...", "1. Company Name...."};
    for (std::size_t i = 0; i < std::size(firsts); ++i) {
      ASSERT_TRUE(t.wait_for(firsts[i])) << firsts[i] << "\n" << t.screen();
      if (i + 1 < std::size(firsts)) t.keys("Right");
    }
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("Company Name", false)) << t.screen();

    // A backup: the program gives the terminal to BACK.EXE and takes it back.
    if (have_tar) {
      t.type("U");
      t.keys("Enter Down Enter");
      ASSERT_TRUE(t.wait_for("Press Enter to return to Quillard", true, 15000)) << t.screen();
      EXPECT_EQ(t.modes().substr(0, 1), "0") << "the normal screen while the command runs";
      t.keys("Enter");
      ASSERT_TRUE(t.wait_for("2. Backup Data....")) << t.screen();
      ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
      t.keys("Escape");
      ASSERT_TRUE(t.wait_for("2. Backup Data....", false)) << t.screen();
    }

    // q: the closing effect, the screen cleared, the shell back.
    t.keys("q");
    ASSERT_TRUE(t.wait_for("EXIT=0", true, 10000)) << t.screen();
    for (int waited = 0; waited < 5000 && !fs::exists(dir / ".after"); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(t.modes(), modes_before);
    EXPECT_EQ(slurp(dir / ".after"), slurp(dir / ".before")) << "stty settings restored";
    std::string screen = t.screen();
    EXPECT_EQ(screen.find("WQLD RADIO"), std::string::npos) << screen;
    rows = lines(screen);
    std::size_t exit_row = 0;
    while (exit_row < rows.size() && rows[exit_row].rfind("EXIT=", 0) != 0)
      ++exit_row;
    ASSERT_LT(exit_row + 1, rows.size()) << screen;
    EXPECT_EQ(rows[exit_row + 1], "$") << "nothing typed during the program leaked into the shell";
    EXPECT_EQ(exit_row, 0u) << "CLS cleared the screen before the program ended:\n" << screen;
  }
  EXPECT_TRUE(fs::exists(dir / "STATION.DAT"));
  EXPECT_TRUE(fs::exists(dir / "COPY.MEM"));
  if (have_tar) {
    EXPECT_TRUE(fs::exists(dir / "BACKUP"));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillard
