// The terminal backend on a real pseudo-terminal: raw mode and its undoing, keys read from the terminal, the
// Esc wait, the signals, a terminal too small, outside programs, and what a flush sends.

#include "platform/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/exit.h"
#include "platform/keys.h"

namespace quillard::platform {
namespace {

// A pseudo-terminal: the console works on the slave side, the test plays the terminal on the master side.
class Pty {
 public:
  // Aborts on failure because gtest's ASSERT macros cannot be used in a constructor. O_NOCTTY
  // keeps the pseudo-terminal from becoming the test's controlling terminal, so the kernel sends
  // this process no signals for it; the tests raise them by hand.
  Pty(int rows, int cols) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) std::abort();
    resize(rows, cols);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  int slave() const { return slave_; }
  void close_master() {
    ::close(master_);
    // Marks the descriptor as gone, so the destructor does not close a number that may have been
    // given out again.
    master_ = -1;
  }

  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Types on the terminal's keyboard.
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the program has sent, until the line has been quiet for `quiet_ms`.
  std::string received(int quiet_ms = 50) {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd pfd{master_, POLLIN, 0};
      // The quiet time starts anew after each read, so output that keeps coming is collected
      // whole. A timeout, an error or a hang-up without data ends the loop.
      if (::poll(&pfd, 1, quiet_ms) <= 0 || !(pfd.revents & POLLIN)) break;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Compares the four flag words and the control characters; the line speeds are not looked at.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

termios modes(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

// A terminal that is not asked anything (as the Linux console): the conventional modes, set and reset.
TerminalConsole::Options options(int esc_wait_ms = 30) {
  TerminalConsole::Options o;
  // A lone Esc can only be told from the start of a sequence by waiting, so a short wait keeps the
  // tests quick.
  o.esc_wait_ms = esc_wait_ms;
  o.caps.answers_queries = false;
  return o;
}

// Derived from the same capabilities as options() and an empty report, so the tests compare
// against the strings for this very terminal instead of spelling them out.
const TerminalSetup& plain_setup() {
  static const TerminalSetup setup = terminal_setup(options().caps, TerminalReport{});
  return setup;
}

// Gives nullopt both when the time runs out and when the wait ended for something other than a
// key, such as a break.
std::optional<int> next_key(TerminalConsole& console, int timeout_ms = 2000) {
  if (!console.wait_input(timeout_ms)) return std::nullopt;
  std::optional<KeyEvent> k = console.take_key();
  if (!k) return std::nullopt;
  return k->code;
}

TEST(TerminalConsole, TakesTheTerminalAndGivesItBackAsItWas) {
  Pty pty(25, 80);
  termios before = modes(pty.slave());
  {
    // The console lives in its own scope so that its destructor has run before the leave string
    // and the modes are checked below.
    TerminalConsole console(pty.slave(), pty.slave(), options());
    termios raw = modes(pty.slave());
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ISIG) << "Ctrl-C must reach the program as a key";
    EXPECT_FALSE(raw.c_iflag & IXON) << "Ctrl-Q and Ctrl-S are keys of the program";
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    EXPECT_EQ(pty.received(), plain_setup().enter);
    console.flush();
    std::string drawn = pty.received();
    // rfind with position 0 tests for a prefix: attributes reset, cursor home, screen cleared.
    EXPECT_EQ(drawn.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "the first flush draws everything";
  }
  EXPECT_EQ(pty.received(), plain_setup().leave);
  EXPECT_TRUE(same_modes(modes(pty.slave()), before));
}

TEST(TerminalConsole, AFlushSendsOnlyWhatChanged) {
  Pty pty(25, 80);
  TerminalConsole console(pty.slave(), pty.slave(), options());
  // The first flush draws the full screen; it is sent and thrown away here so that what follows is
  // the difference alone.
  console.flush();
  pty.received();
  console.cells().at(12, 40) = Cell{'X', 0x07};
  console.flush();
  EXPECT_EQ(pty.received(), "\x1b[12;40HX");
  // The cursor move ESC [ 12;40 H takes 8 bytes and the X one more.
  EXPECT_EQ(console.last_flush_bytes(), 9u);
  console.flush();
  EXPECT_EQ(pty.received(), "");
}

TEST(TerminalConsole, ReadsKeysFromTheTerminal) {
  Pty pty(25, 80);
  TerminalConsole console(pty.slave(), pty.slave(), options());
  pty.received();
  struct Case {
    std::string bytes;
    int code;
  };
  // The Esc and the "a" are separate literals because \x1ba would be read as one longer hex
  // escape. The bytes c3 a9 are é in UTF-8, which is 130 in code page 437. Return and line feed
  // stay apart as Enter and Ctrl-Enter because ICRNL is off.
  const Case cases[] = {
      {"\x1b[13;5u", key::kCtrlEnter},
      {"\x1b[27;5u", key::kCtrlEsc},
      {"\x1b[Z", key::kShiftTab},
      {"\x1b[1;5H", key::kCtrlHome},
      {"\x1bOP", key::f(1)},
      {"\x1bOM", key::kEnter},
      {"\x1b", key::kEsc},
      {"\x1b"
       "a",
       key::kAltA},
      {"\xc3\xa9", 130},
      {"\r", key::kEnter},
      {"\n", key::kCtrlEnter},
      {"\x7f", key::kBackspace},
  };
  // A key is taken before the next one is typed; otherwise the lone Esc would be joined to the
  // bytes after it.
  for (const Case& c : cases) {
    pty.type(c.bytes);
    EXPECT_EQ(next_key(console), c.code);
  }
  pty.type("\x03");
  // The wait reports input for a break too, although no key is queued.
  ASSERT_TRUE(console.wait_input(2000));
  EXPECT_TRUE(console.take_break()) << "Ctrl-C is Ctrl-Break";
  EXPECT_EQ(console.peek_key(), nullptr);
}

TEST(TerminalConsole, TheEscWaitJoinsASequenceThatArrivesInPieces) {
  Pty pty(25, 80);
  // The pause of 40 ms between the pieces is longer than the 30 ms of options() but well within
  // the 500 ms given here.
  TerminalConsole console(pty.slave(), pty.slave(), options(500));
  std::thread terminal([&pty] {
    pty.type("\x1b[1;");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pty.type("5H");
  });
  std::optional<int> code = next_key(console);
  // Joined before the checks: the thread uses `pty`, and destroying a thread that is still
  // joinable ends the process.
  terminal.join();
  EXPECT_EQ(code, key::kCtrlHome);
  EXPECT_EQ(console.peek_key(), nullptr);
}

TEST(TerminalConsole, WaitsNoLongerThanAskedWhenNothingIsTyped) {
  Pty pty(25, 80);
  TerminalConsole console(pty.slave(), pty.slave(), options());
  EXPECT_FALSE(console.wait_input(0));
  EXPECT_FALSE(console.wait_input(20));
}

TEST(TerminalConsole, SigintSetsTheCtrlBreakFlag) {
  Pty pty(25, 80);
  TerminalConsole console(pty.slave(), pty.slave(), options());
  // raise() returns after the handler has run, so the break is already noted when the wait begins.
  // Without the console's handler the signal would end the test process.
  raise(SIGINT);
  EXPECT_TRUE(console.wait_input(2000));
  EXPECT_TRUE(console.take_break());
}

TEST(TerminalConsole, SigtermEndsTheProgramThroughTheExitPathWithTheTerminalRestored) {
  for (int sig : {SIGTERM, SIGHUP}) {
    Pty pty(25, 80);
    termios before = modes(pty.slave());
    TerminalConsole console(pty.slave(), pty.slave(), options());
    pty.received();
    // The handler does not end the program itself; the exit comes as an exception from the next
    // wait_input.
    raise(sig);
    try {
      console.wait_input(2000);
      ADD_FAILURE() << "the signal should end the program";
    } catch (const ProgramExit& e) {
      // The shell's convention for a death by signal: 143 for SIGTERM (15), 129 for SIGHUP (1).
      EXPECT_EQ(e.code, 128 + sig);
    }
    // `console` is still alive here, so these bytes come from the way to the exception and not
    // from the destructor.
    EXPECT_EQ(pty.received(), plain_setup().leave);
    EXPECT_TRUE(same_modes(modes(pty.slave()), before)) << "restored before the exit path unwinds";
  }
}

TEST(TerminalConsole, AHangUpEndsTheProgram) {
  Pty pty(25, 80);
  TerminalConsole console(pty.slave(), pty.slave(), options());
  // Closing the master hangs up the slave. The console has to find this out from the descriptor,
  // and it ends with the same code as for a real SIGHUP.
  pty.close_master();
  try {
    console.wait_input(2000);
    ADD_FAILURE() << "a terminal that is gone should end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 128 + SIGHUP);
  }
}

TEST(TerminalConsole, ATerminalTooSmallGetsAMessageUntilItIsResized) {
  Pty pty(20, 60);
  TerminalConsole console(pty.slave(), pty.slave(), options());
  pty.received();
  EXPECT_TRUE(console.too_small());
  // A marker in the top left cell: it must not show while the message is up, and must appear once
  // the terminal is large enough.
  console.cells().at(1, 1) = Cell{'Q', 0x07};
  console.flush();
  std::string shown = pty.received();
  EXPECT_NE(shown.find("Quillard needs 80x25."), std::string::npos) << shown;
  EXPECT_NE(shown.find("This terminal is 60x20."), std::string::npos);
  EXPECT_EQ(shown.find('Q'), shown.find("Quillard")) << "the screen itself is not drawn";
  console.flush();
  EXPECT_EQ(pty.received(), "") << "the message is not sent again and again";
  pty.type("a");
  EXPECT_FALSE(console.wait_input(100)) << "keys typed blind are dropped";

  pty.resize(25, 80);
  raise(SIGWINCH);  // the pty tells only its foreground process group; this test is not in it
  // The new size is taken up by the flush, so too_small() is asked after it.
  console.flush();
  EXPECT_FALSE(console.too_small());
  std::string drawn = pty.received();
  EXPECT_EQ(drawn.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(drawn.find('Q'), std::string::npos);
  pty.type("b");
  // Getting 'b' first also shows that the 'a' typed earlier was not kept.
  EXPECT_EQ(next_key(console), 'b');
}

TEST(TerminalConsole, GivesTheTerminalBackAroundAnOutsideProgram) {
  Pty pty(25, 80);
  termios before = modes(pty.slave());
  TerminalConsole console(pty.slave(), pty.slave(), options());
  console.set_cursor({.row = 25, .col = 1, .visible = true});
  console.flush();
  pty.received();
  // Suspending sends the leave string, clears the normal screen and puts the terminal modes back;
  // until resume() a flush sends nothing.
  console.suspend();
  EXPECT_EQ(pty.received(), plain_setup().leave + "\x1b[H\x1b[2J\x1b[25;1H")
      << "the outside program starts on a cleared normal screen, the cursor at row 25, column 1";
  EXPECT_TRUE(same_modes(modes(pty.slave()), before));
  console.flush();
  EXPECT_EQ(pty.received(), "") << "nothing is drawn while the outside program runs";
  console.resume();
  EXPECT_EQ(pty.received(), plain_setup().enter);
  EXPECT_FALSE(modes(pty.slave()).c_lflag & ICANON);
  // resume() sends only the enter string. The outside program may have written anywhere, so the
  // next flush cannot rely on what was drawn before.
  console.flush();
  EXPECT_EQ(pty.received().rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "everything is drawn again";
}

TEST(TerminalConsole, InputLeftAtTheEndDoesNotReachTheShell) {
  Pty pty(25, 80);
  {
    TerminalConsole console(pty.slave(), pty.slave(), options());
    pty.received();
    pty.type("typed ahead");
    // Gives the typed bytes time to arrive; the console never reads them, so they are still
    // pending when it is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The file status flags belong to the open terminal and are shared with whoever else holds it. A
  // leftover O_NONBLOCK would make a shell's reads fail with EAGAIN.
  int flags = fcntl(pty.slave(), F_GETFL);
  EXPECT_FALSE(flags & O_NONBLOCK) << "the descriptor's flags are put back";
  pollfd pfd{pty.slave(), POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 50), 0) << "the pending input was drained";
}

}  // namespace
}  // namespace quillard::platform
