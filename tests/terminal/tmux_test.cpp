// The real program in a real terminal: `quillard --keytest` run inside tmux (with extended keys on, 80x25),
// fed keys with send-keys and read back with capture-pane. Skipped where tmux is not installed.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tmux_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillard {
namespace {

using namespace testing;

std::vector<int> key_codes(const std::string& screen) {
  std::vector<int> codes;
  for (const std::string& line : lines(screen)) {
    if (line.rfind("KEY ", 0) == 0) codes.push_back(std::atoi(line.c_str() + 4));
  }
  return codes;
}

class KeyTest : public ProgramFolderTest {
 protected:
  // Starts a shell in tmux and, from it, the key test; the shell notes the terminal's settings before and
  // after, and the exit code.
  std::unique_ptr<Tmux> start() {
    auto t = std::make_unique<Tmux>("env PS1='$ ' sh");
    EXPECT_TRUE(t->wait_for("$"));
    t->type("clear; echo BEFORE; stty -g > " + (dir_ / "before").string() + "; QUILLARD_TERM_COLOURS=16 " +
            binary_ + " --keytest; echo EXIT=$?; stty -g > " + (dir_ / "after").string());
    t->send("Enter");
    EXPECT_TRUE(t->wait_for("Quillard key test")) << t->screen();
    return t;
  }

  // After the key test has ended: the shell's screen is back, with every mode as before.
  void expect_terminal_as_it_was(Tmux& t, const std::string& modes_before) {
    for (int waited = 0; waited < 5000 && !fs::exists(dir_ / "after"); waited += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(t.modes(), modes_before);
    EXPECT_EQ(slurp(dir_ / "after"), slurp(dir_ / "before")) << "stty settings restored";
    std::string screen = t.screen();
    EXPECT_NE(screen.find("BEFORE"), std::string::npos) << "the shell's own screen is back:\n" << screen;
    EXPECT_EQ(screen.find("Quillard key test"), std::string::npos) << screen;
    std::vector<std::string> rows = lines(screen);
    std::size_t exit_row = 0;
    while (exit_row < rows.size() && rows[exit_row].rfind("EXIT=", 0) != 0)
      ++exit_row;
    ASSERT_LT(exit_row + 1, rows.size()) << screen;
    EXPECT_EQ(rows[exit_row + 1], "$") << "nothing typed during the program leaked into the shell";
  }
};

TEST_F(KeyTest, KeysArriveAsTheirCodesAndTheBoxCharactersShow) {
  std::unique_ptr<Tmux> t = start();
  std::string modes_before = "0 1 0 0 1";
  EXPECT_EQ(t->modes(), "1 0 1 0 0") << "alternate screen, cursor hidden, application keypad, no autowrap";
  for (const char* k : {"C-Enter", "C-Escape", "BTab", "C-Home", "F1", "KPEnter"})
    t->send(k);
  ASSERT_TRUE(t->wait_for("KEY 257")) << t->screen();
  std::string screen = t->screen();
  EXPECT_EQ(key_codes(screen), (std::vector<int>{280, 279, 276, 283, 2049, 257})) << screen;
  for (const char* box :
       {"\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D", "\u250C\u2500\u252C\u2500\u2510",
        "\u2560\u2550\u256C\u2550\u2563", "\u2591\u2592\u2593\u2588"}) {
    EXPECT_NE(screen.find(box), std::string::npos) << box << " is missing:\n" << screen;
  }
  std::string coloured = t->screen_with_colours();
  EXPECT_TRUE(coloured.find("\x1b[97m\x1b[44m\u2554") != std::string::npos ||
              coloured.find("\x1b[97;44m\u2554") != std::string::npos)
      << "the frame is white (bright 97) on blue (44)";
  t->send("C-c");
  ASSERT_TRUE(t->wait_for("EXIT=0")) << t->screen();
  expect_terminal_as_it_was(*t, modes_before);
}

TEST_F(KeyTest, SigtermEndsItWithTheTerminalRestored) {
  std::unique_ptr<Tmux> t = start();
  std::string shell = t->format("#{pane_pid}");
  std::string children = slurp("/proc/" + shell + "/task/" + shell + "/children");
  pid_t pid = std::atoi(children.c_str());
  ASSERT_GT(pid, 0) << "no key test under the shell " << shell;
  t->type("typed during the key test");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(t->wait_for("EXIT=143")) << t->screen();
  expect_terminal_as_it_was(*t, "0 1 0 0 1");
}

// Not a test: the CPU time of ten seconds of waiting for a key. Run with QUILLARD_MEASURE=1.
TEST_F(KeyTest, MeasureCpuOfAnIdleKeyWait) {
  if (std::getenv("QUILLARD_MEASURE") == nullptr) GTEST_SKIP() << "set QUILLARD_MEASURE=1 to measure";
  Tmux t(binary_ + " --keytest");
  ASSERT_TRUE(t.wait_for("Quillard key test"));
  std::string pid = t.format("#{pane_pid}");
  auto cpu_ticks = [&pid] {
    std::string stat = slurp("/proc/" + pid + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  };
  // The scheduler's own count, in nanoseconds, where the kernel keeps it.
  auto cpu_ns = [&pid] { return std::atoll(slurp("/proc/" + pid + "/schedstat").c_str()); };
  long before = cpu_ticks();
  long long before_ns = cpu_ns();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  long after = cpu_ticks();
  long long after_ns = cpu_ns();
  std::printf("CPU time of 10 s of idle key wait: %.3f s (clock ticks), %.6f s (scheduler)\n",
              static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)),
              static_cast<double>(after_ns - before_ns) / 1e9);
}

}  // namespace
}  // namespace quillard
