// The real program on a terminal it has to find out about: what it asks a terminal and what it gives back
// (played on a pseudo-terminal by the test, which answers as an xterm would), keys typed during a pause, the
// size of the terminal, the locale, terminfo, and the settings that could not be read (in tmux). The tmux
// tests skip where tmux is not installed.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tmux_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quillard {
namespace {

using namespace testing;

// Starts the built program on terminals of different abilities and checks what it sends and what
// it leaves behind. PtyProgram runs the key test on a pseudo-terminal where the test plays the
// terminal: it waits for the queries, types the answers, waits for the key test screen, sends
// Ctrl-C and collects the exit status. The bytes received pile up in one string, so checks made
// after the exit see the whole session. The tmux tests look at the drawn screen instead, with tmux
// as the terminal.
bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  // The search goes on one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
    ++n;
  return n;
}

// `quillard --keytest` on a pseudo-terminal of `rows` x `columns`, with TERM set; the test is the terminal.
class PtyProgram {
 public:
  PtyProgram(const std::string& term, int rows, int columns, const std::string& folder) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    std::string binary = quillard_binary();
    // The child gets the slave side as its standard streams and controlling terminal, already at
    // the wanted size; the parent keeps the master. If the fork fails, pid_ is -1 and started() is
    // false.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      // _exit leaves without running the exit handlers or flushing the buffers that the child
      // copied from the test. 126 means the folder could not be entered, 127 that the program
      // could not be started.
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", term.c_str(), 1);
      setenv("LANG", "C.UTF-8", 1);
      // LC_ALL would override LANG, and TMUX would be inherited when the tests themselves are run
      // inside tmux.
      unsetenv("LC_ALL");
      unsetenv("TMUX");
      execl(binary.c_str(), binary.c_str(), "--keytest", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyProgram() {
    // Once waitpid has collected the child its number may belong to another process, so it is not
    // killed again. Otherwise the kill is followed by a wait, which leaves no zombie.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }
  // The negation uses the result of write, which a cast to void alone does not do for GCC's
  // unused-result warning.
  void type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  void resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Reads what the program sends until it has sent `text` (true) or `ms` have passed.
  bool read_until(const std::string& text, int ms = 5000) {
    // The deadline is fixed once and the remaining time worked out anew in each round, so a
    // program that keeps sending cannot stretch it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Looks through everything received since the start, so a text that came earlier is found at
    // once without reading.
    while (!has(output_, text)) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      // On Linux reading the master fails once the program has closed its side, so this is the
      // usual way out when it ends.
      if (n <= 0) return has(output_, text);
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads until the program has ended; its exit status, or -1.
  int wait_exit(int ms = 5000) {
    // A text that is not expected to come makes this read until the program closes the terminal or
    // `ms` have passed. Reading on also keeps the program from blocking on a full terminal buffer
    // while it says goodbye.
    read_until("\x01\x02 never sent", ms);
    // The wait for the process has its own `ms`, so with the default the whole call can take about
    // ten seconds.
    for (int waited = 0; waited < ms; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A death by signal is given as 128 plus its number, so SIGKILL (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  const std::string& output() const { return output_; }
  // What was sent after `mark` last appeared.
  std::string after(const std::string& mark) const {
    // The result begins with the mark itself, and is empty if the mark was never sent.
    std::size_t at = output_.rfind(mark);
    return at == std::string::npos ? std::string() : output_.substr(at);
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

// On a terminal of the test's own (a pseudo-terminal): no tmux needed.
class TerminalSetupTest : public ProgramFolderTest {
 protected:
  explicit TerminalSetupTest(bool needs_tmux = false) : ProgramFolderTest(needs_tmux) {}
};

// The answer to the last query. Terminals answer in order, so once it is there no earlier query
// can still be answered.
const char* const kDa1Answer = "\x1b[?62;22c";

TEST_F(TerminalSetupTest, AnXtermGetsBackExactlyTheModesItHad) {
  PtyProgram p("xterm-256color", 25, 80, dir_.string());
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.read_until("\x1b[c")) << "the queries end with DA1";
  EXPECT_TRUE(has(p.output(), "\x1b[?1049$p") && has(p.output(), "\x1b[?7$p") &&
              has(p.output(), "\x1b[?4m") && has(p.output(), "\x1b[?u"));
  // An xterm started with modifyOtherKeys 1, autowrap already off, an underline cursor and the kitty
  // protocol.
  p.type(
      "\x1b[?1049;2$y\x1b[?7;2$y\x1b[?25;1$y\x1b[?66;2$y\x1b[>4;1m\x1b[?0u\x1bP1$r4 q\x1b\\"
      "\x1b]12;rgb:0000/0000/0000\x1b\\");
  p.type(kDa1Answer);
  ASSERT_TRUE(p.read_until("Quillard key test"));
  p.type("\x03");
  EXPECT_EQ(p.wait_exit(), 0);
  std::string out = p.output();
  EXPECT_TRUE(has(out, "\x1b[>4;2m")) << "modifyOtherKeys 2 while it runs";
  EXPECT_TRUE(has(out, "\x1b[>4;1m")) << "and 1 again at the end";
  EXPECT_FALSE(has(out, "\x1b[>4;0m")) << "never switched off";
  EXPECT_TRUE(has(out, "\x1b[>1u") && has(out, "\x1b[<u")) << "the kitty flags pushed and popped";
  EXPECT_FALSE(has(out, "\x1b[?7l") || has(out, "\x1b[?7h")) << "autowrap was off and is left alone";
  EXPECT_TRUE(has(out, "\x1b[4 q")) << "the cursor style it had";
  EXPECT_TRUE(has(out, "\x1b]112\x07")) << "the cursor colour given back";
  // rfind gives npos when nothing is found, and npos is not below the size, so this checks that
  // the sequence was sent.
  EXPECT_LT(out.rfind("\x1b[?1049l"), out.size()) << "the alternate screen left";
}

TEST_F(TerminalSetupTest, ATerminalThatAnswersNothingButDa1GetsNothingItDidNotSayItKnows) {
  PtyProgram p("xterm-256color", 25, 80, dir_.string());
  ASSERT_TRUE(p.read_until("\x1b[c"));
  // The other queries stay without an answer, and the program has to take that as not supported.
  p.type(kDa1Answer);
  ASSERT_TRUE(p.read_until("Quillard key test"));
  p.type("\x03");
  EXPECT_EQ(p.wait_exit(), 0);
  std::string out = p.output();
  EXPECT_FALSE(has(out, "\x1b[>1u") || has(out, "\x1b[<u")) << "no kitty protocol";
  EXPECT_FALSE(has(out, "\x1b]112") || has(out, "\x1b]12;#")) << "no cursor colour";
  // With no earlier value reported, the sequence at the end carries none (>4m), unlike the >4;1m
  // of the xterm that had answered.
  EXPECT_TRUE(has(out, "\x1b[>4;2m") && has(out, "\x1b[>4m"))
      << "modifyOtherKeys put back to the terminal's own setting";
}

TEST_F(TerminalSetupTest, TheLinuxConsoleIsAskedNothing) {
  PtyProgram p("linux", 25, 80, dir_.string());
  ASSERT_TRUE(p.read_until("Quillard key test"));
  p.type("\x03");
  EXPECT_EQ(p.wait_exit(), 0);
  std::string out = p.output();
  // "$p" stands for any mode request and ESC ] for any OSC sequence, the cursor colour among them.
  EXPECT_FALSE(has(out, "$p") || has(out, "\x1b[c") || has(out, "\x1b[?4m") || has(out, "\x1b]"));
  EXPECT_FALSE(has(out, "\x1b[>") || has(out, " q")) << "no xterm extensions";
}

TEST_F(TerminalSetupTest, An80x24TerminalIsAskedToGrowAndGetsItsSizeBack) {
  PtyProgram p("xterm-256color", 24, 80, dir_.string());
  ASSERT_TRUE(p.read_until("\x1b[c"));
  p.type(kDa1Answer);
  ASSERT_TRUE(p.read_until("\x1b[8;25;80t")) << p.output();
  // Setting the size on the master makes the kernel send SIGWINCH to the program, whose
  // controlling terminal this is.
  p.resize(25, 80);  // the terminal allows it
  ASSERT_TRUE(p.read_until("Quillard key test"));
  EXPECT_FALSE(has(p.output(), "Quillard needs 80x25"));
  p.type("\x03");
  EXPECT_EQ(p.wait_exit(), 0);
  // Looked for only after the last leaving of the alternate screen, since the request to grow at
  // the start would not show that the size was given back.
  EXPECT_TRUE(has(p.after("\x1b[?1049l"), "\x1b[8;24;80t")) << "its own size at the end";
}

TEST_F(TerminalSetupTest, ATerminalThatCannotPlaceTheCursorIsToldBeforeTheScreenIsTaken) {
  PtyProgram p("dumb", 25, 80, dir_.string());
  EXPECT_EQ(p.wait_exit(), 1);
  EXPECT_TRUE(has(p.output(), "cannot place the cursor")) << p.output();
  EXPECT_FALSE(has(p.output(), "\x1b[")) << "nothing sent to the terminal";
}

TEST_F(TerminalSetupTest, Avt100GetsNoColoursAndNoAlternateScreen) {
  PtyProgram p("vt100", 25, 80, dir_.string());
  ASSERT_TRUE(p.read_until("Quillard key test"));
  p.type("\x03");
  EXPECT_EQ(p.wait_exit(), 0);
  std::string out = p.output();
  // Every SGR parameter sent: none of them a colour (30-49, 90-107).
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    // Of the sequences made of numbers and a final letter, only those ending in m set attributes;
    // the rest are cursor moves and the like.
    if (end == std::string::npos || out[end] != 'm') continue;
    std::string params = out.substr(at + 2, end - at - 2);
    for (std::size_t q = 0; q <= params.size();) {
      // Walks the numbers one by one. For "0;7" the first round finds the semicolon at 1 and reads
      // 0; the second starts at 2, finds none, reads 7 and stops. An empty parameter reads as 0.
      std::size_t semi = params.find(';', q);
      int n = std::atoi(params.substr(q, semi - q).c_str());
      EXPECT_FALSE((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) << "a colour sent: " << params;
      if (semi == std::string::npos) break;
      q = semi + 1;
    }
  }
  EXPECT_TRUE(has(out, "7m")) << "the light background of the hint line as reverse video";
  EXPECT_FALSE(has(out, "\x1b[?1049h")) << "vt100 has no alternate screen";
}

// ---- in tmux ----

class TmuxTerminalTest : public TerminalSetupTest {
 protected:
  TmuxTerminalTest() : TerminalSetupTest(true) {}
  std::string command(const std::string& env, const std::string& args) {
    // The semicolon makes the echo run however the program ends. The typed line itself holds
    // EXIT=$?, so waiting for EXIT=0 cannot be satisfied by the echo of the command.
    return "cd " + shell_quote(dir_.string()) + " && PATH=" + shell_quote(build_folder()) + ":$PATH " + env +
           " " + shell_quote(quillard_binary()) + " " + args + "; echo EXIT=$?";
  }
};

TEST_F(TmuxTerminalTest, EscThenEscAndQTypedDuringTheExitHintQuit) {
  Tmux t("env PS1='$ ' sh");
  ASSERT_TRUE(t.wait_for("$"));
  // The folder is still empty, so the program begins with the setup form.
  t.type(command("", ""));
  t.send("Enter");
  ASSERT_TRUE(t.wait_for("Record will be Added")) << t.screen();
  t.fill_station_form();
  ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
  ASSERT_TRUE(t.wait_for("Record will be Added", false)) << t.screen();
  t.send("Escape");
  ASSERT_TRUE(t.wait_for("Hit 'Q' to exit")) << t.screen();
  // Both arrive while the program pauses with the hint on the screen (about a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  t.send("Escape");
  // Keeps the two keys apart: an Esc directly followed by q could be read as Alt-Q.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  t.send("q");
  EXPECT_TRUE(t.wait_for("EXIT=0", true, 8000)) << "Esc and q are two keys, q quits:\n" << t.screen();
}

TEST_F(TmuxTerminalTest, ALargerTerminalShowsTheScreenInItsMiddle) {
  Tmux t(command("", "--keytest"), 100, 30);
  ASSERT_TRUE(t.wait_for("Quillard key test")) << t.screen();
  std::vector<std::string> rows = lines(t.screen());
  ASSERT_GT(rows.size(), 27u);
  // The 80x25 screen leaves 20 columns and 5 rows over: 10 columns go to the left and 2 rows
  // above, so its corner is in rows[2] after 10 blanks. Its last row is then rows[26], which is 2
  // + 24.
  EXPECT_EQ(rows[2].rfind(std::string(10, ' ') + "\u2554", 0), 0u) << "row 3, column 11:\n" << t.screen();
  EXPECT_NE(rows[26].find("Press keys to see their codes."), std::string::npos) << t.screen();
  t.send("C-c");
}

TEST_F(TmuxTerminalTest, An80x24PaneSaysHowToMakeIt80x25AndGoesOnWhenItIs) {
  Tmux t(command("", "--keytest"), 80, 24);
  ASSERT_TRUE(t.wait_for("Quillard needs 80x25.")) << t.screen();
  std::string screen = t.screen();
  EXPECT_TRUE(has(screen, "This terminal is 80x24."));
  EXPECT_TRUE(has(screen, "resize-pane -y 25")) << screen;
  EXPECT_TRUE(has(screen, "-geometry 80x25")) << screen;
  // The window is resized from outside and no key is sent, so the program must notice the new size
  // by itself.
  t.tmux("resize-window -x 80 -y 25");
  EXPECT_TRUE(t.wait_for("Quillard key test")) << t.screen();
  t.send("C-c");
}

TEST_F(TmuxTerminalTest, ALocaleWithoutUnicodeGetsPlainCharacters) {
  Tmux t(command("LANG=C", "--keytest"));
  ASSERT_TRUE(t.wait_for("Quillard key test")) << t.screen();
  std::vector<std::string> rows = lines(t.screen());
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("+=====", 0), 0u) << t.screen();
  EXPECT_EQ(rows[1].rfind("| Characters:", 0), 0u) << "nothing shifted:\n" << t.screen();
  // size() counts bytes, so 80 for a full row also means one byte to a character.
  EXPECT_EQ(rows[1].size(), 80u) << rows[1];
  t.send("C-c");
}

TEST_F(TmuxTerminalTest, ASettingThatCannotBeReadIsShownAtStartAndWrittenAgainAtTheEnd) {
  Tmux t("env PS1='$ ' sh");
  ASSERT_TRUE(t.wait_for("$"));
  t.type("clear; " + command("QUILLARD_SOUNDS=maybe", "--keytest"));
  t.send("Enter");
  const std::string problem = "QUILLARD_SOUNDS: \"maybe\" is not on or off; using on";
  ASSERT_TRUE(t.wait_for(problem)) << t.screen();
  EXPECT_TRUE(has(t.screen(), "Press any key to go on.")) << t.screen();
  // Long enough for the key test to appear if the program did not wait for the key.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(has(t.screen(), "Quillard key test")) << "it stays until a key is pressed";
  t.send("Enter");
  ASSERT_TRUE(t.wait_for("Quillard key test")) << t.screen();
  EXPECT_FALSE(has(t.screen(), "KEY 257")) << "the key that went on is not a key of the key test";
  t.send("C-c");
  ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
  std::string screen = t.screen();
  std::size_t last = screen.rfind("quillard: " + problem);
  ASSERT_NE(last, std::string::npos) << screen;
  // The message from before the full screen is still on the normal screen when the program leaves
  // the alternate one, so both are seen together.
  EXPECT_EQ(count(screen, "quillard: " + problem), 2u) << "once before, once after the full screen:\n"
                                                       << screen;
}

TEST_F(TmuxTerminalTest, TheKeyTestShowsOneCleanLinePerKey) {
  Tmux t(command("QUILLARD_ENHANCED_KEYBOARD=off", "--keytest"));
  ASSERT_TRUE(t.wait_for("Quillard key test")) << t.screen();
  EXPECT_TRUE(has(t.screen(), "F11, F12: enhanced keyboard off")) << t.screen();
  t.send("F12");
  t.send("C-Up");
  // A long sequence that names no key: its bytes are cut before the end of the line.
  std::string hex;
  for (char c : std::string("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14z")) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
    // tmux takes the bytes as two-digit hex numbers, so the text begins " 1b 5b 31". The cast to
    // unsigned keeps a byte above 7f from being widened to more digits.
    hex += std::string(" ") + buf;
  }
  t.tmux("send-keys -H" + hex);
  // F10 comes last as a marker: once its line is shown, the three keys before it have been dealt
  // with.
  t.send("F10");
  ASSERT_TRUE(t.wait_for("KEY 2058")) << t.screen();
  std::vector<std::string> keys;
  for (const std::string& line : lines(t.screen()))
    if (line.rfind("KEY ", 0) == 0) keys.push_back(line);
  // One line each for F12, Ctrl-Up, the long sequence and F10. If the long sequence were taken
  // apart into several keys, there would be more.
  ASSERT_EQ(keys.size(), 4u) << t.screen();
  for (const std::string& line : keys) {
    // Staying below 80 columns keeps a line from reaching the edge of the screen, and the fixed
    // column 36 keeps the byte lists under each other.
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find("bytes: "), 36u) << line;
  }
  EXPECT_EQ(keys[0].rfind("KEY 0     (no code: enhanced off)", 0), 0u) << keys[0];
  EXPECT_EQ(keys[1].rfind("KEY 0     (no code: ignored)", 0), 0u) << keys[1];
  EXPECT_EQ(keys[2].substr(keys[2].size() - 3), "...") << keys[2];
  EXPECT_EQ(keys[3].rfind("KEY 2058  F10", 0), 0u) << keys[3];
  t.send("C-c");
}

}  // namespace
}  // namespace quillard
