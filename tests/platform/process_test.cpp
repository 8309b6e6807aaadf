// The runner of outside programs: the shell command a program command becomes, exit statuses, the console
// given back around the command, the signals a shell's foreground command gets, PATH only, and the helper
// programs whose output is read. On a pseudo-terminal: cooked mode while the command runs, Ctrl-C reaching
// the command and not the program, the terminal taken again afterwards, and CLS clearing the normal screen.

#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless_console.h"
#include "platform/renderer.h"
#include "platform/terminal_console.h"
#include "temp_folder.h"

namespace quillard::platform {
namespace {

using ::quillard::testing::TempFolder;

// Runs the test body in another current folder, and comes back.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShellCommand, TrimsTheBlankPaddedNameAndMapsCls) {
  const std::string clear = "if [ -t 1 ]; then printf '\\033[H\\033[2J'; fi";
  struct Case {
    const char* command;
    std::string line;
  } cases[] = {
      {"BACK.EXE    ", "BACK.EXE"},
      {"REST.EXE    ", "REST.EXE"},
      {"  BACK.EXE", "BACK.EXE"},
      {"CLS         ", clear},
      {"cls", clear},
      {"Cls ", clear},
      {"CLSX", "CLSX"},
      {"            ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell_command(c.command), c.line) << '"' << c.command << '"';
}

TEST(RunCommand, GivesTheExitStatusAsAShellReportsIt) {
  FakeClock clock;
  HeadlessConsole console(clock);
  struct Case {
    const char* command;
    int status;
  } cases[] = {
      {"true", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"quillard-no-such-program-here", 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_command(console, c.command), c.status) << c.command;
    EXPECT_FALSE(console.suspended()) << c.command;
  }
}

// A console that notes when it is given up and taken again, and whether the command had run by then.
class RecordingConsole final : public Console {
 public:
  explicit RecordingConsole(std::string marker) : Console(DecoderOptions{}), marker_(std::move(marker)) {}
  void flush() override {}
  bool wait_input(std::int64_t) override { return false; }
  void tone(int, int) override {}
  void suspend() override { events.push_back(std::string("suspend") + (ran() ? " after" : " before")); }
  void resume() override { events.push_back(std::string("resume") + (ran() ? " after" : " before")); }

  std::vector<std::string> events;

 private:
  bool ran() const { return ::access(marker_.c_str(), F_OK) == 0; }
  std::string marker_;
};

TEST(RunCommand, SuspendsTheConsoleWhileTheCommandRunsInTheCurrentFolder) {
  TempFolder folder;
  InFolder in(folder.path());
  RecordingConsole console(folder.file("ran"));
  EXPECT_EQ(run_command(console, "pwd > ran"), 0);
  EXPECT_EQ(console.events, (std::vector<std::string>{"suspend before", "resume after"}));
  std::string pwd = read_file(folder.file("ran"));
  EXPECT_EQ(std::filesystem::path(pwd.substr(0, pwd.size() - 1)), std::filesystem::canonical(folder.path()));
}

TEST(RunCommand, FindsTheProgramAlongPathNeverInTheDataFolder) {
  TempFolder data;
  TempFolder bin;
  for (const std::string& dir : {data.path(), bin.path()}) {
    std::ofstream(dir + "/BACK.EXE") << "#!/bin/sh\necho \"$0\" > \"$OLDPWD_MARK\"\n";
    ::chmod((dir + "/BACK.EXE").c_str(), 0755);
  }
  std::string old_path = std::getenv("PATH");
  ::setenv("OLDPWD_MARK", data.file("which").c_str(), 1);
  InFolder in(data.path());
  FakeClock clock;
  HeadlessConsole console(clock);

  ::setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(run_command(console, "BACK.EXE    "), 127) << "a BACK.EXE in the data folder is not run";
  ::setenv("PATH", (bin.path() + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(run_command(console, "BACK.EXE    "), 0);
  EXPECT_EQ(read_file(data.file("which")), bin.file("BACK.EXE") + "\n");
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("OLDPWD_MARK");
}

volatile sig_atomic_t g_seen_interrupt = 0;
void note_interrupt(int) {
  g_seen_interrupt = 1;
}

TEST(RunCommand, TheCommandGetsCtrlCWhileTheProgramIgnoresIt) {
  struct sigaction mine {};
  mine.sa_handler = note_interrupt;
  sigemptyset(&mine.sa_mask);
  struct sigaction before_int {};
  struct sigaction before_quit {};
  sigaction(SIGINT, &mine, &before_int);
  sigaction(SIGQUIT, &mine, &before_quit);
  g_seen_interrupt = 0;
  FakeClock clock;
  HeadlessConsole console(clock);

  // What a Ctrl-C or Ctrl-\ on the terminal does: the signal goes to the program and its command alike.
  EXPECT_EQ(run_command(console, "kill -INT $PPID; kill -QUIT $PPID; sleep 0.05; exit 4"), 4);
  EXPECT_EQ(g_seen_interrupt, 0) << "the program ignores them while the command runs";
  EXPECT_EQ(run_command(console, "kill -INT $$; exit 0"), 128 + SIGINT) << "the command gets them";

  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, note_interrupt) << "the program's handling is back afterwards";
  sigaction(SIGQUIT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, note_interrupt);
  sigaction(SIGINT, &before_int, nullptr);
  sigaction(SIGQUIT, &before_quit, nullptr);
}

TEST(ChildOutput, ReadsAHelperProgramsOutputAndStatus) {
  TempFolder folder;
  std::ofstream(folder.file("input")) << "line one\nline two\n";
  int fd = ::open(folder.file("input").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ChildOutput cat;
  std::string error;
  ASSERT_TRUE(cat.start({"cat"}, error, fd)) << error;
  ::close(fd);
  std::string out;
  char buffer[3];  // small reads: the output comes in pieces
  for (long n; (n = cat.read(buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(out, "line one\nline two\n");
  EXPECT_EQ(cat.finish(), 0);

  ChildOutput failing;
  ASSERT_TRUE(failing.start({"sh", "-c", "read x; exit 7"}, error)) << error;
  EXPECT_EQ(failing.read(buffer, sizeof buffer), 0) << "no input: standard input is /dev/null";
  EXPECT_EQ(failing.finish(), 7);

  ChildOutput missing;
  EXPECT_FALSE(missing.start({"quillard-no-such-program-here"}, error));
  EXPECT_NE(error.find("quillard-no-such-program-here"), std::string::npos);
}

TEST(ChildOutput, AHelperStillRunningIsEndedWithIt) {
  std::string error;
  pid_t pid = -1;
  {
    ChildOutput endless;
    ASSERT_TRUE(endless.start({"sh", "-c", "echo $$; exec sleep 30"}, error)) << error;
    char buffer[32] = {};
    ASSERT_GT(endless.read(buffer, sizeof buffer - 1), 0);
    pid = std::atoi(buffer);
  }
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the child is gone (killed and waited for)";
}

// ---- on a pseudo-terminal ----

// A terminal that is not asked for its modes: the console sets and resets the conventional ones.
TerminalConsole::Options plain_terminal() {
  TerminalConsole::Options o;
  o.caps.answers_queries = false;
  return o;
}

struct PtyRun {
  int status = -2;          // run_command's result
  bool break_after = true;  // the console's Ctrl-Break flag afterwards
  bool raw_after = false;   // raw mode taken again
  std::string output;       // what the terminal received
  std::string modes;        // what the command found the terminal's line discipline to be
};

// Runs `command` through run_command in a child process whose controlling terminal is a new pseudo-terminal
// with a TerminalConsole on it, as the program runs; `on_ready` plays the user once the command has printed
// "ready".
template <typename OnReady>
PtyRun run_on_pty(const std::string& command, const std::string& folder, OnReady on_ready) {
  PtyRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  std::string slave_name = ptsname(master);
  int results[2];
  if (::pipe(results) != 0) return run;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(results[0]);
    ::setsid();
    int tty = ::open(slave_name.c_str(), O_RDWR);  // the session's controlling terminal
    if (tty < 0) _exit(90);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    if (::chdir(folder.c_str()) != 0) _exit(91);
    // The console has opens of its own, as it has on /dev/tty.
    int in = ::open(slave_name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    int out = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int status = -3;
    bool brk = true;
    bool raw = false;
    {
      TerminalConsole console(in, out, plain_terminal());
      console.flush();
      status = run_command(console, command);
      console.wait_input(0);
      brk = console.break_pending();
      termios t{};
      tcgetattr(out, &t);
      raw = !(t.c_lflag & ICANON) && !(t.c_lflag & ISIG);
    }
    char line[64];
    int n = std::snprintf(line, sizeof line, "%d %d %d\n", status, brk ? 1 : 0, raw ? 1 : 0);
    if (::write(results[1], line, static_cast<std::size_t>(n)) != n) _exit(92);
    _exit(0);
  }
  ::close(results[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ready = false;
  bool child_done = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {results[0], POLLIN, 0}};
    if (::poll(fds, 2, 50) < 0) break;
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (!ready && run.output.find("ready") != std::string::npos &&
        run.output.find('\n', run.output.find("ready")) != std::string::npos) {
      ready = true;
      on_ready(master);
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[64] = {};
      if (::read(results[0], buffer, sizeof buffer - 1) > 0) {
        int brk = 1;
        int raw = 0;
        std::sscanf(buffer, "%d %d %d", &run.status, &brk, &raw);
        run.break_after = brk != 0;
        run.raw_after = raw != 0;
      }
      child_done = true;
      break;
    }
  }
  if (!child_done) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // What the child wrote to the terminal before it reported may still wait on the master: read it all.
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0 || !(fd.revents & POLLIN)) break;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(results[0]);
  ::close(master);
  return run;
}

TEST(RunCommandOnATerminal, CookedModeForTheCommandAndCtrlCForItAlone) {
  const TerminalSetup term = terminal_setup(plain_terminal().caps, TerminalReport{});
  TempFolder folder;
  PtyRun run = run_on_pty(
      "if stty -a | grep -q -- '-icanon'; then echo raw > modes; else echo cooked > modes; fi; "
      "echo ready $$; exec sleep 10",
      folder.path(), [&run](int master) {
        // The user presses Ctrl-C once the command (the shell become sleep) is running.
        int pid = std::atoi(run.output.c_str() + run.output.find("ready") + 6);
        std::string comm = "/proc/" + std::to_string(pid) + "/comm";
        for (int i = 0; i < 200 && read_file(comm) != "sleep\n"; ++i)
          ::usleep(10'000);
        char ctrl_c = 0x03;
        EXPECT_EQ(::write(master, &ctrl_c, 1), 1);
      });
  EXPECT_EQ(run.status, 128 + SIGINT) << "Ctrl-C ended the command\n" << run.output;
  EXPECT_FALSE(run.break_after) << "and did not reach the program as a Ctrl-Break";
  EXPECT_TRUE(run.raw_after) << "the program has the terminal in raw mode again";
  EXPECT_EQ(read_file(folder.file("modes")), "cooked\n");

  std::size_t leave = run.output.find(term.leave);
  std::size_t ready = run.output.find("ready");
  std::size_t enter = run.output.find(term.enter, ready == std::string::npos ? 0 : ready);
  ASSERT_NE(leave, std::string::npos) << "the alternate screen is left before the command";
  EXPECT_LT(leave, ready);
  EXPECT_NE(enter, std::string::npos) << "and taken again after it";
}

TEST(RunCommandOnATerminal, ClsClearsTheNormalScreen) {
  const TerminalSetup term = terminal_setup(plain_terminal().caps, TerminalReport{});
  TempFolder folder;
  PtyRun run = run_on_pty("CLS", folder.path(), [](int) {});
  EXPECT_EQ(run.status, 0);
  std::size_t leave = run.output.find(term.leave);
  std::size_t clear = run.output.find("\x1b[H\x1b[2J", leave == std::string::npos ? 0 : leave + 1);
  std::size_t enter = run.output.find(term.enter, leave == std::string::npos ? 0 : leave);
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(clear, std::string::npos) << "the clear is sent on the normal screen";
  EXPECT_LT(clear, enter);
}

}  // namespace
}  // namespace quillard::platform
